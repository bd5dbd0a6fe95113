// The tile usage list: counts from grid and ring cells, the order by count
// with its ties, the row texts, the pages' sizes and names, and the pages
// written with thumbnails and texts.
#include "MosaicFixture.h"
#include "TileUsage.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the ids in list order and drops the counts, so a sorted order can be compared with a plain
// vector of ids.
std::vector<int32_t> Ids(const std::vector<TTileUsage>& list)
{
    std::vector<int32_t> ids;
    for (const TTileUsage& u : list)
        ids.push_back(u.id);
    return ids;
}

} // namespace

TEST(TileUsageCounts, GridAndRingCellsCountOutOfRangeIdsDoNot)
{
    // Lays out 2 rows of 3 cells; only those six grid cells and the first AddonTilesCount ring
    // cells feed the counts.
    LayoutGrid(2, 3, 10, 0);
    const int32_t grid[2][3] = {{0, 2, 2}, {-1, 2, 7}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            mproject->Cells[y][x].TileID = grid[y][x];
    // A cell beyond the laid-out grid is not counted.
    mproject->Cells[0][3].TileID = 1;
    mproject->Cells[2][0].TileID = 1;
    const int32_t rings[] = {1, 0, -1, 3, 1};
    for (int i = 0; i < 5; ++i)
        mproject->AddonTiles[i].TileID = rings[i];
    mproject->AddonTiles[5].TileID = 3; // beyond the ring cells in use
    mproject->cfg.AddonTilesCount = 5;

    // Worked: the grid gives tile 0 one use and tile 2 three, and drops -1 and 7; the rings add
    // two to tile 1, one to tile 0 and one to tile 3, giving {2, 2, 3, 1}. Had the stray
    // Cells[0][3] and Cells[2][0] counted, tile 1 would be 4.
    EXPECT_EQ(TileUsage_Counts(*mproject, 4), (std::vector<int32_t>{2, 2, 3, 1}));
    // With no tiles every id is out of range, and the result is an empty vector rather than a
    // failure.
    EXPECT_EQ(TileUsage_Counts(*mproject, 0), std::vector<int32_t>{});
    // mproject is shared by the tests, so the ring cell count goes back to zero for the next one.
    mproject->cfg.AddonTilesCount = 0;
}

TEST(TileUsageOrder, ByCountDescendingWithTheTiesOfTheExchangeSort)
{
    // Each case gives counts by id and the ids expected after sorting by count; in the first, ids
    // 1 and 2 both count 3 and come out as 2, 1, so ties do not keep id order there.
    struct Case {
        const char* name;
        std::vector<int32_t> counts;
        std::vector<int32_t> byCount;
    } cases[] = {
        {"the equal threes change their order", {5, 3, 3, 7}, {3, 0, 2, 1}},
        {"unused tiles come last", {0, 4, 0, 1}, {1, 3, 2, 0}},
        {"all equal keep their order", {2, 2, 2}, {0, 1, 2}},
        {"already descending", {9, 5, 1}, {0, 1, 2}},
        {"ascending", {1, 2, 3, 4}, {3, 2, 1, 0}},
        {"one tile", {6}, {0}},
        {"no tile", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unsorted, the list has one entry per id in id order, each paired with its count.
        const std::vector<TTileUsage> byId = TileUsage_List(c.counts, false);
        ASSERT_EQ(byId.size(), c.counts.size());
        for (size_t i = 0; i < byId.size(); ++i)
            EXPECT_EQ(byId[i], (TTileUsage{int32_t(i), c.counts[i]}));
        const std::vector<TTileUsage> byCount = TileUsage_List(c.counts, true);
        EXPECT_EQ(Ids(byCount), c.byCount);
        for (const TTileUsage& u : byCount)
            EXPECT_EQ(u.count, c.counts[u.id]);
    }
}

TEST(TileUsageTexts, ListRowsAndPageRows)
{
    // The id is padded to four characters and the count to six, so 2048 and 123456 fill their
    // fields with no leading spaces.
    EXPECT_EQ(TileUsage_ItemText(3, 7, QStringLiteral("tile3.png")),
              QStringLiteral("ID:   3   Count:     7   <File:tile3.png>"));
    EXPECT_EQ(TileUsage_ItemText(2048, 123456, QStringLiteral("a b.jpg")),
              QStringLiteral("ID:2048   Count:123456   <File:a b.jpg>"));
    // The page row has no padding and no colon after Count.
    EXPECT_EQ(TileUsage_PageRowText(3, 7, QStringLiteral("tile3.png")), QStringLiteral("ID:3 Count7 File:tile3.png"));
}

TEST(TileUsagePages, CountsSizesAndNames)
{
    struct Case {
        int32_t tiles;
        int pages;
        QSize size;
    } cases[] = {
        {131, 3, {512, 1600}}, {20, 1, {512, 640}}, {50, 1, {512, 1600}}, {51, 2, {512, 1600}},
        {1, 1, {512, 32}},     {0, 0, {512, 0}},    {-3, 0, {512, 0}},
    };
    // A page is 512 wide and holds 50 rows of 32 pixels: 131 tiles need 3 pages, a single page is
    // as tall as its rows (20 tiles give 640), more than 50 tiles give 1600, and zero or negative
    // counts give no page and height 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tiles << " tiles");
        EXPECT_EQ(TileUsage_PageCount(c.tiles), c.pages);
        EXPECT_EQ(TileUsage_PageSize(c.tiles), c.size);
        // PageFiles returns one name per page, so its size follows the page count.
        EXPECT_EQ(TileUsage_PageFiles(QStringLiteral("/x/L"), c.tiles).size(), c.pages);
    }

    struct Name {
        const char* chosen;
        const char* page2;
    } names[] = {
        {"/out/TileCountList.jpg", "/out/TileCountList2.jpg"},
        {"/out/TileCountList.JPG", "/out/TileCountList2.jpg"},
        {"/out/list.jpeg", "/out/list2.jpg"},
        {"/out/list", "/out/list2.jpg"},
        {"/out/list.png", "/out/list.png2.jpg"},
        {"/out.jpg/list.jpg.jpg", "/out.jpg/list.jpg2.jpg"},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.chosen);
        // PageBase strips a final .jpg, .JPG or .jpeg, and PageFile appends the page number and
        // .jpg; another extension such as .png stays in the base, and only the last .jpg of the
        // file name goes, never one in the folder.
        EXPECT_EQ(TileUsage_PageFile(TileUsage_PageBase(QString::fromUtf8(n.chosen)), 2), QString::fromUtf8(n.page2));
    }
}

TEST(TileUsagePages, WrittenPagesShowEveryTileInIdOrder)
{
    // 60 tiles: page 0 with 50 rows, page 1 with 10 rows and white below.
    std::vector<TAlphaColor> colors;
    // Even tiles blue, odd ones red, so a thumbnail in the wrong row shows the wrong colour.
    for (int i = 0; i < 60; ++i)
        colors.push_back(i % 2 ? Red : Blue);
    SolidLibrary library(colors);
    // Tile 57 loses its photo, so it must be reported unreadable and drawn white.
    library.RemovePhoto(57);
    LayoutGrid(1, 3, 10, 0);
    // Tile 57 is used twice in the grid; tile 2 once in the grid and once in the ring cell below.
    mproject->Cells[0][0].TileID = 57;
    mproject->Cells[0][1].TileID = 57;
    mproject->Cells[0][2].TileID = 2;
    mproject->AddonTiles[0].TileID = 2;
    mproject->cfg.AddonTilesCount = 1;

    const TTileUsageTiles tiles = TileUsage_Tiles(*MainTilelib);
    ASSERT_EQ(tiles.Names.size(), 60);
    EXPECT_EQ(tiles.Names[7], QStringLiteral("tile7.png"));
    EXPECT_EQ(tiles.Unreadable, std::vector<int32_t>{57});
    const std::vector<int32_t> counts = TileUsage_Counts(*mproject, MainTilelib->Count);
    EXPECT_EQ(counts[2], 2) << "the ring cell counts on the pages as in the list";

    QTemporaryDir dir;
    // The base drops .jpg and pages are numbered from 0, giving TileCountList0.jpg and
    // TileCountList1.jpg.
    const QString base = TileUsage_PageBase(dir.filePath(QStringLiteral("TileCountList.jpg")));
    RecordingBar bar;
    const TPageWriteResult r = TileUsage_WritePages(base, counts, tiles, &bar);
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    EXPECT_EQ(r.Written, 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"TileCountList0.jpg", "TileCountList1.jpg"}));

    const QImage page0(dir.filePath(QStringLiteral("TileCountList0.jpg")));
    const QImage page1(dir.filePath(QStringLiteral("TileCountList1.jpg")));
    ASSERT_EQ(page0.size(), QSize(512, 1600));
    // Page 1 keeps the full 50-row height though it holds only 10 rows.
    ASSERT_EQ(page1.size(), QSize(512, 1600));
    // Thumbnails in id order: even tiles blue, odd ones red; tile 57 (page
    // 1, row 7) could not be read and shows white.
    EXPECT_TRUE(ColorNear(page0, 16, 16, Blue, 24));
    // Row 49 of page 0 is tile 49, odd and so red; page 1 starts at tile 50, so its row 6 is tile
    // 56 and row 9 is tile 59.
    EXPECT_TRUE(ColorNear(page0, 16, 32 * 49 + 16, Red, 24));
    EXPECT_TRUE(ColorNear(page1, 16, 32 * 6 + 16, Blue, 24));
    EXPECT_TRUE(ColorNear(page1, 16, 32 * 7 + 16, White, 24));
    EXPECT_TRUE(ColorNear(page1, 16, 32 * 9 + 16, Red, 24));
    // Text right-aligned in the band that ends at 448, nothing between the
    // thumbnail and the band, and the rows past the last tile white.
    auto darkIn = [](const QImage& img, int x0, int x1, int y0, int y1) {
        // Counts pixels darker than mid grey in the half-open box [x0, x1) by [y0, y1).
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
        return n;
    };
    // The first row's text must put more than ten dark pixels just left of x 448.
    EXPECT_GT(darkIn(page0, 380, 448, 0, 32), 10);
    EXPECT_EQ(darkIn(page0, 34, 62, 0, 1600), 0);
    EXPECT_EQ(darkIn(page0, 450, 512, 0, 1600), 0);
    // From y 322, two pixels below the tenth row, page 1 has nothing dark.
    EXPECT_EQ(darkIn(page1, 0, 512, 32 * 10 + 2, 1600), 0);
    // Resets the shared ring cell count for the next test.
    mproject->cfg.AddonTilesCount = 0;
}

TEST(TileUsagePages, ALongFileNameStaysInItsBand)
{
    // A light tile, its grey above 100, so its thumbnail adds no dark pixels to the area checked
    // below.
    SolidLibrary library({0xFFFFE080});
    MainTilelib->items[0].filename.assign(QStringLiteral("a-very-long-tile-file-name-that-would-never-fit-"
                                                         "into-the-band-of-the-page.png"));
    TTileUsageTiles tiles = TileUsage_Tiles(*MainTilelib);
    // A page sized for one tile: 512 by 32, a single row.
    QImage page(TileUsage_PageSize(1), QImage::Format_RGB32);
    TileUsage_DrawPage(page, 0, {3}, tiles);
    // Any pixel darker than grey 100 in the first 63 columns of the row can only be text spilling
    // left over the thumbnail.
    int darkLeft = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 63; ++x)
            darkLeft += qGray(page.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_EQ(darkLeft, 0) << "the text runs over the thumbnail";
}
