// Work plan pages: the page options from the settings, which page "One Page"
// shows, the file names, the cells sorted to pages, the pages drawn as the
// engine's range drawing draws them, and the writing of every page.
#include "Canvas.h"
#include "DrawModes.h"
#include "DrawingSupport.h"
#include "MosaicFixture.h"
#include "WorkPlan.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr TAlphaColor Orange = 0xFFE08020;
constexpr TAlphaColor Teal = 0xFF208080;
constexpr TAlphaColor Plum = 0xFF803070;

Tpageoption Options(int h, int v, int px, double fullW, double fullH, float font = 18)
{
    TWorkPlanSettings s;
    s.PgcountH = h;
    s.PgcountV = v;
    s.PageSizePx = px;
    s.FontSize = font;
    return WorkPlan_PageOptions(s, fullW, fullH, Tpageoption{});
}

// A grid of rows x cols cells of 30 units with 6 between them (so cells
// cross page borders at 100, 200, ...), tile ids cycling through three
// solid tiles, and ring cells of several shapes strewn over it, some across
// page borders.
class WorkPlanPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayoutGrid(6, 9, 30, 6);
        for (int y = 0; y < mproject->cfg.Vcc; ++y)
            for (int x = 0; x < mproject->cfg.Hcc; ++x) {
                TCell& cell = mproject->Cells[y][x];
                cell.TileID = (x + 2 * y) % 3;
                SetColor(cell.ICinfo.ci1, (x + y) % 2 ? 0xFF202020 : 0xFFE0E0E0);
            }
        struct Ring {
            float x, y, w, h;
            int32_t shape;
            double turn;
            int32_t tile;
        } rings[] = {
            {95, 40, 24, 16, Shape_Ellipse, 0.6, 2},      // across the first column border
            {150, 98, 20, 20, Shape_HexagonPointed, 0.3, 1}, // across the first row border
            {199, 101, 26, 14, Shape_Rhombus, 1.0, 0},     // near a corner of four pages
            {40, 150, 18, 18, Shape_Rect, 0.0, -1},        // without a tile
            {260, 20, 30, 12, Shape_Ellipse, 1.2, 2},
            {-12, 60, 30, 30, Shape_Rect, 0.4, 1},         // partly outside the mosaic
        };
        int i = 0;
        for (const Ring& r : rings) {
            TCell& cell = mproject->AddonTiles[i++];
            cell = TCell{};
            cell.CellShape = r.shape;
            cell.CellRectReal = TRectF{r.x - r.w / 2, r.y - r.h / 2, r.x + r.w / 2, r.y + r.h / 2};
            cell.CellPolyReal = Shape_MakePoly(r.shape, TPointF{r.x, r.y}, r.w, r.h, r.turn);
            cell.Rotate = r.turn;
            cell.TileID = r.tile;
            cell.enable = true;
            SetColor(cell.ICinfo.ci1, 0xFF404040);
        }
        mproject->cfg.AddonTilesCount = i;
        PageOption.FontSize = 20;
    }
    void TearDown() override { mproject->cfg.AddonTilesCount = 0; }

    // The page as the engine's range drawing makes it.
    static QImage Reference(const Tpageoption& o, int c, int r, bool fill)
    {
        QImage img(o.pgWdpx, o.pgHtpx, QImage::Format_RGB32);
        img.fill(White);
        TCanvas canvas(img);
        mproject->Draw_CellsByRange(canvas, WorkPlan_PageRect(o, c, r), fill ? DrawMode_TileID : DrawMode_TileIDNoFill,
                                    o.pgscale);
        return img;
    }

    SolidLibrary library{{Orange, Teal, Plum}};
};

} // namespace

TEST(WorkPlanOptions, PageSizesAndScaleFromTheSettings)
{
    struct Case {
        const char* name;
        int h, v, px;
        double fullW, fullH;
        int wantH, wantV, wantPx;
        double pgwd, pght, scale;
    } cases[] = {
        {"30 x 30 at 3 x 3 of 1000", 3, 3, 1000, 30, 30, 3, 3, 1000, 10, 10, 100},
        {"40 x 20 at 2 x 2 of 2000: the lower half stays white", 2, 2, 2000, 40, 20, 2, 2, 2000, 20, 10, 100},
        {"20 x 40 at 1 x 1 of 4000: white at the right", 1, 1, 4000, 20, 40, 1, 1, 4000, 20, 40, 100},
        {"no page across is one page", 0, 3, 1000, 30, 30, 1, 3, 1000, 30, 10, 1000.0 / 30},
        {"a negative count is one page", -4, -1, 1000, 30, 30, 1, 1, 1000, 30, 30, 1000.0 / 30},
        {"at most 100 pages each way", 250, 100, 1000, 300, 300, 100, 100, 1000, 3, 3, 1000.0 / 3},
        {"a mosaic without a size draws nothing", 3, 3, 1000, 0, 0, 3, 3, 1000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tpageoption o = Options(c.h, c.v, c.px, c.fullW, c.fullH, 12.5f);
        EXPECT_EQ(o.PgcountH, c.wantH);
        EXPECT_EQ(o.PgcountV, c.wantV);
        EXPECT_EQ(o.pgWdpx, c.wantPx);
        EXPECT_EQ(o.pgHtpx, c.wantPx);
        EXPECT_DOUBLE_EQ(o.pgwd, c.pgwd);
        EXPECT_DOUBLE_EQ(o.pght, c.pght);
        EXPECT_DOUBLE_EQ(o.pgscale, c.scale);
        EXPECT_EQ(o.FontSize, 12.5f);
    }
}

TEST(WorkPlanOptions, APageSizeNotOnOfferKeepsThePreviousOne)
{
    TWorkPlanSettings s;
    s.PageSizePx = 2000;
    const Tpageoption first = WorkPlan_PageOptions(s, 60, 60, Tpageoption{});
    s.PageSizePx = 0;
    s.ColorCount = 7;
    const Tpageoption second = WorkPlan_PageOptions(s, 60, 60, first);
    EXPECT_EQ(second.pgWdpx, 2000);
    EXPECT_EQ(second.pgHtpx, 2000);
    EXPECT_DOUBLE_EQ(second.pgscale, 100);
    EXPECT_EQ(second.ColorCount, 7);
}

TEST(WorkPlanOptions, UpdatePageOptionsWritesThePageOptionFromTheProject)
{
    LayoutGrid(2, 3, 10, 0); // 30 x 20
    TWorkPlanSettings s;
    s.PgcountH = 3;
    s.PgcountV = 2;
    s.FontSize = 9;
    UpdatePageOptions(s);
    EXPECT_EQ(PageOption.PgcountH, 3);
    EXPECT_EQ(PageOption.PgcountV, 2);
    EXPECT_DOUBLE_EQ(PageOption.pgwd, 10);
    EXPECT_DOUBLE_EQ(PageOption.pght, 10);
    EXPECT_DOUBLE_EQ(PageOption.pgscale, 100);
    EXPECT_EQ(PageOption.FontSize, 9.0f);
}

TEST(WorkPlanOptions, OnePageShowsTheRequestedPageLoweredToTheLast)
{
    const Tpageoption o = Options(3, 2, 1000, 30, 20);
    struct Case {
        int x, y;
        QPoint page;
    } cases[] = {
        {0, 0, {0, 0}}, {1, 1, {1, 1}}, {5, 0, {2, 0}}, {2, 9, {2, 1}}, {-1, 0, {-1, 0}}, {0, -3, {0, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "X " << c.x << ", Y " << c.y);
        EXPECT_EQ(WorkPlan_PageToShow(o, c.x, c.y), c.page);
    }
}

TEST(WorkPlanOptions, FileNamesRowByRowRowBeforeColumn)
{
    const QStringList expected = {
        "WorkPlan_Page Y0X0.jpg", "WorkPlan_Page Y0X1.jpg", "WorkPlan_Page Y0X2.jpg",
        "WorkPlan_Page Y1X0.jpg", "WorkPlan_Page Y1X1.jpg", "WorkPlan_Page Y1X2.jpg",
        "WorkPlan_Page Y2X0.jpg", "WorkPlan_Page Y2X1.jpg", "WorkPlan_Page Y2X2.jpg",
    };
    EXPECT_EQ(WorkPlan_PageFileNames(Options(3, 3, 1000, 30, 30)), expected);
    EXPECT_EQ(WorkPlan_PageFileName(12, 3), QStringLiteral("WorkPlan_Page Y12X3.jpg"));
}

TEST_F(WorkPlanPages, EachPageListsExactlyTheGridCellsThatOverlapIt)
{
    const TprojectCFG& cfg = mproject->cfg;
    // Page sizes that do and do not fall on cell borders, with fractional
    // page corners.
    for (int h = 1; h <= 7; ++h)
        for (int v = 1; v <= 5; ++v) {
            SCOPED_TRACE(testing::Message() << h << " x " << v << " pages");
            const Tpageoption o = Options(h, v, 1000, cfg.FullWidthF, cfg.FullHeightF);
            const TWorkPlanPages pages(*mproject, o);
            for (int r = 0; r < v; ++r)
                for (int c = 0; c < h; ++c) {
                    std::vector<int32_t> expected;
                    for (int y = 0; y < cfg.Vcc; ++y)
                        for (int x = 0; x < cfg.Hcc; ++x)
                            if (Drawing_Overlaps(mproject->Cells[y][x].CellRectReal, WorkPlan_PageRect(o, c, r)))
                                expected.push_back(y * GridColCapacity + x);
                    ASSERT_EQ(pages.GridCells(c, r), expected) << "page " << c << ", " << r;
                }
        }
}

TEST_F(WorkPlanPages, PagesMatchTheEngineRangeDrawing)
{
    // 300 x 200 in 3 x 2 square pages of 1000 pixels: the page fills its
    // bitmap, and a page must equal what the range drawing makes of it.
    const Tpageoption o = Options(3, 2, 1000, 300, 200);
    ASSERT_DOUBLE_EQ(o.pgscale, 10);
    PageOption = o;
    PageOption.FontSize = 20;
    const TWorkPlanPages pages(*mproject, PageOption);
    QImage mine(1000, 1000, QImage::Format_RGB32);
    for (const bool fill : {true, false})
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "page " << c << ", " << r << (fill ? " filled" : " outlined"));
                pages.DrawPage(mine, c, r, fill);
                const QImage ref = Reference(PageOption, c, r, fill);
                int differ = 0;
                for (int y = 0; y < ref.height(); ++y)
                    for (int x = 0; x < ref.width(); ++x)
                        differ += mine.pixel(x, y) != ref.pixel(x, y) ? 1 : 0;
                EXPECT_EQ(differ, 0);
            }
    // Every page holds ring cells, so the comparison covers their sorting.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FALSE(pages.RingCells(c, r).empty()) << "page " << c << ", " << r;
}

TEST_F(WorkPlanPages, ACellAcrossABorderShowsOnBothPagesAndWhiteSpaceStaysWhite)
{
    // Cells of 3 units from 0: row 3 spans 9 to 12 and crosses the border
    // between the page rows at 10. 40 x 20 in 2 x 2 pages of 2000 pixels:
    // scale 100, each page's content is 2000 x 1000.
    LayoutGrid(7, 14, 3, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 14; ++x) {
            mproject->Cells[y][x].TileID = 1;
            SetColor(mproject->Cells[y][x].ICinfo.ci1, 0xFF202020);
        }
    mproject->cfg.AddonTilesCount = 0;
    PageOption = Options(2, 2, 2000, 40, 20);
    ASSERT_DOUBLE_EQ(PageOption.pgscale, 100);
    const TWorkPlanPages pages(*mproject, PageOption);
    QImage top(2000, 2000, QImage::Format_RGB32);
    QImage bottom(2000, 2000, QImage::Format_RGB32);
    pages.DrawPage(top, 0, 0, true);
    pages.DrawPage(bottom, 0, 1, true);

    // Cell (column 0, row 3): 0..300 across, 900..1000 on the top page and
    // 0..200 on the bottom one; probed away from its number.
    EXPECT_TRUE(ColorNear(top, 40, 950, Teal));
    EXPECT_TRUE(ColorNear(bottom, 40, 100, Teal));
    EXPECT_TRUE(ColorNear(bottom, 40, 250, Teal)) << "row 4 of the mosaic";
    // Below the content of the top page nothing is drawn, the crossing cell
    // included.
    int dark = 0;
    for (int y = 1002; y < 2000; y += 7)
        for (int x = 0; x < 2000; x += 5)
            dark += IsWhitish(top.pixel(x, y)) ? 0 : 1;
    EXPECT_EQ(dark, 0);

    // Without the fill the cells show their outline and black numbers on white.
    pages.DrawPage(top, 0, 0, false);
    EXPECT_TRUE(ColorNear(top, 40, 950, White));
    EXPECT_FALSE(IsWhitish(top.pixel(1010, 1000))) << "the frame round the page's content";
    EXPECT_TRUE(IsWhitish(top.pixel(1010, 1003)));
}

TEST_F(WorkPlanPages, APageOutsideTheMosaicShowsNoGridCell)
{
    PageOption = Options(3, 2, 1000, 300, 200);
    const TWorkPlanPages pages(*mproject, PageOption);
    EXPECT_TRUE(pages.GridCells(-1, 0).empty());
    EXPECT_TRUE(pages.GridCells(0, 5).empty());
    // The ring cell partly left of the mosaic reaches into the page left of it.
    EXPECT_EQ(pages.RingCells(-1, 0), std::vector<int32_t>{5});
}

TEST_F(WorkPlanPages, WriteAllWritesEveryPageUnderItsName)
{
    PageOption = Options(3, 3, 1000, 300, 300);
    const TWorkPlanPages pages(*mproject, PageOption);
    QTemporaryDir dir;
    RecordingBar bar;
    const TPageWriteResult r = pages.WriteAll(dir.path(), true, &bar);
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    EXPECT_EQ(r.Written, 9);
    QStringList written = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, WorkPlan_PageFileNames(PageOption));
    ASSERT_FALSE(bar.Values.empty());
    EXPECT_EQ(bar.Values.back(), 0);

    // A page read back is the page drawn, give or take the JPEG's losses.
    QImage drawn(1000, 1000, QImage::Format_RGB32);
    pages.DrawPage(drawn, 1, 0, true);
    QImageReader reader(QDir(dir.path()).filePath(QStringLiteral("WorkPlan_Page Y0X1.jpg")));
    EXPECT_EQ(QString::fromLatin1(reader.format()), QStringLiteral("jpeg"));
    const QImage read = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(read.size(), QSize(1000, 1000));
    double difference = 0;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x) {
            const QRgb a = read.pixel(x, y), b = drawn.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(difference / (3.0 * 1000 * 1000), 3.0);
    EXPECT_TRUE(ColorNear(read, 500, 500, drawn.pixel(500, 500), 24));
}

TEST_F(WorkPlanPages, APageThatCannotBeWrittenIsReportedByName)
{
    PageOption = Options(3, 3, 1000, 300, 300);
    const TWorkPlanPages pages(*mproject, PageOption);
    QTemporaryDir dir;
    // A folder where a page file should go.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("WorkPlan_Page Y1X1.jpg")));
    const TPageWriteResult r = pages.WriteAll(dir.path(), false, nullptr);
    EXPECT_FALSE(r.Ok());
    EXPECT_TRUE(r.Error.contains(QStringLiteral("WorkPlan_Page Y1X1.jpg"))) << r.Error.toStdString();
    EXPECT_LT(r.Written, 9);
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).filePath(QStringLiteral("WorkPlan_Page Y1X1.jpg"))).isDir());

    const TPageWriteResult missing = pages.WriteAll(QDir(dir.path()).filePath(QStringLiteral("no such folder")), true, nullptr);
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Written, 0);
    EXPECT_TRUE(missing.Error.contains(QStringLiteral("WorkPlan_Page Y0X0.jpg"))) << missing.Error.toStdString();
}
