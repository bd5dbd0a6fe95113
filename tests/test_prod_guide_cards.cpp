// Position guide cards: which tiles get a card, the card's map, photo and
// circles probed at a few pixels, the cells of each tile, replacing and
// removing old cards, and the checks before a run.
#include "EngineRandom.h"
#include "GuideCards.h"
#include "MosaicFixture.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace {

constexpr TAlphaColor Yellow = 0xFFFFFF00;
constexpr TAlphaColor Magenta = 0xFFFF00FF;
constexpr TAlphaColor Backdrop = 0xFFFAFAFA;

// A JPEG pixel is within this of what was drawn.
constexpr int JpegTolerance = 14;

// Four tiles: tile 0 and tile 3 unused, tile 1 on one cell, tile 2 on three,
// on a grid of 3 x 4 cells of 40 with 8 between them.
class GuideCardTest : public testing::Test {
protected:
    void SetUp() override
    {
        RenderOption = TRenderOption{};
        RenderOption.Draw_BGcolor = Grout;
        DrawFrameFlag = false;
        MainImageBmp = QImage();
        LayoutGrid(3, 4, 40, 8);
        SetAllCellColors(Grout);
        Place(1, {{0, 0}});
        Place(2, {{1, 1}, {3, 0}, {2, 2}});
        RandSeed(7);
        options.IndicatorColor = Magenta;
        options.IndicatorRadius = 40;
        options.IndicatorLine = 8;
    }
    void TearDown() override { RenderOption = TRenderOption{}; }

    static void Place(int32_t tile, const std::vector<QPoint>& cells)
    {
        for (const QPoint& c : cells)
            mproject->Cells[c.y()][c.x()].TileID = tile;
        MainTilelib->items[tile].usecount = static_cast<int32_t>(cells.size());
    }

    QString CardFolder() const { return GuideCard_Folder(project.path()); }
    QImage Card(int32_t tile) const
    {
        QImageReader reader(PathCombine(CardFolder(), GuideCard_FileName(tile)));
        return reader.read();
    }
    QStringList CardFiles() const { return QDir(CardFolder()).entryList(QDir::Files, QDir::Name); }

    // The card pixel of the centre of grid cell (x, y).
    static QPoint OnCard(const TGuideMap& map, int x, int y)
    {
        const TPointF c = mproject->Cells[y][x].CellRect.CenterPoint();
        return (QPointF(c.X, c.Y) * map.Scale + map.Offset).toPoint();
    }
    // True when the circle round a cell shows on the card: magenta over the
    // tile at three of the four points where the ring crosses the axes.
    bool Marked(const QImage& card, QPoint c) const
    {
        const int r = options.IndicatorRadius;
        int hits = 0;
        for (const QPoint d : {QPoint(r, 0), QPoint(-r, 0), QPoint(0, r), QPoint(0, -r)}) {
            const QRgb p = card.pixel(c + d);
            hits += qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) > 150 ? 1 : 0;
        }
        return hits >= 3;
    }

    SolidLibrary library{{Red, Green, Blue, Yellow}};
    QTemporaryDir project;
    TGuideCardOptions options;
};

} // namespace

TEST_F(GuideCardTest, UsedTilesGetACardWithMapPhotoAndCircles)
{
    options.IndicatorCount = 5;
    RecordingBar bar;
    const TGuideCardResult r = GuideCards_Write(CardFolder(), options, &bar);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Written, 2);
    EXPECT_EQ(CardFiles(), QStringList({"TileCard 1.jpg", "TileCard 2.jpg"}));
    EXPECT_EQ(bar.Max, 2);
    EXPECT_EQ(bar.Values.back(), 2);

    const TGuideMap map = GuideCard_DrawMap();
    struct Expect {
        int32_t tile;
        TAlphaColor photo;
        std::vector<QPoint> cells;
    } expects[] = {{1, Green, {{0, 0}}}, {2, Blue, {{1, 1}, {3, 0}, {2, 2}}}};
    for (const Expect& e : expects) {
        SCOPED_TRACE(testing::Message() << "tile " << e.tile);
        const QImage card = Card(e.tile);
        ASSERT_EQ(card.size(), QSize(1800, 1200));
        EXPECT_TRUE(ColorNear(card, 1500, 500, e.photo, JpegTolerance)) << "the tile's photo";
        EXPECT_TRUE(ColorNear(card, 1255, 255, e.photo, JpegTolerance)) << "the photo fills its area";
        EXPECT_TRUE(ColorNear(card, 1230, 500, White, JpegTolerance)) << "the card between map and photo";
        EXPECT_TRUE(ColorNear(card, 1500, 1000, White, JpegTolerance));
        // The mosaic is wider than high: backdrop above it in the map area.
        EXPECT_TRUE(ColorNear(card, 600, 20, Backdrop, JpegTolerance));
        // Five circles asked for: every cell of the tile gets one, no other cell.
        for (const QPoint& c : e.cells)
            EXPECT_TRUE(Marked(card, OnCard(map, c.x(), c.y()))) << "cell " << c.x() << ", " << c.y();
        EXPECT_FALSE(Marked(card, OnCard(map, 1, 0)));
        // The ring is drawn at 0.8 opacity: the tile shows through.
        const QRgb ring = card.pixel(OnCard(map, e.cells[0].x(), e.cells[0].y()) + QPoint(options.IndicatorRadius, 0));
        EXPECT_LT(qGreen(ring), 90);
        EXPECT_LT(std::min(qRed(ring), qBlue(ring)), 240);
    }
}

TEST_F(GuideCardTest, CirclesMarkDistinctCellsOfTheTile)
{
    const TGuideMap map = GuideCard_DrawMap();
    const std::vector<QPoint> cells{{1, 1}, {3, 0}, {2, 2}};
    for (int32_t count : {1, 2, 3, 5}) {
        SCOPED_TRACE(testing::Message() << count << " circles");
        options.IndicatorCount = count;
        ASSERT_TRUE(GuideCards_Write(CardFolder(), options).Ok);
        const QImage card = Card(2);
        int marked = 0;
        for (const QPoint& c : cells)
            marked += Marked(card, OnCard(map, c.x(), c.y())) ? 1 : 0;
        EXPECT_EQ(marked, std::min(count, 3));
    }
}

TEST_F(GuideCardTest, MapFitsTheMosaicIntoTheSquareAndCentresIt)
{
    // 2 rows of 4 cells of 40 without gaps: twice as wide as high.
    LayoutGrid(2, 4, 40, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            mproject->Cells[y][x].TileID = 0;
    const TGuideMap map = GuideCard_DrawMap();
    ASSERT_TRUE(map.Ok) << map.Error.toStdString();
    EXPECT_EQ(map.Picture.size(), QSize(1200, 1200));
    EXPECT_EQ(map.Offset, QPointF(0, 300));
    EXPECT_DOUBLE_EQ(map.Scale, 1200 / mproject->cfg.WidthPx);
    struct Probe {
        int x, y;
        TAlphaColor color;
    } probes[] = {{600, 290, Backdrop}, {600, 310, Red}, {600, 890, Red}, {600, 910, Backdrop}, {5, 600, Red}};
    for (const Probe& p : probes)
        EXPECT_TRUE(ColorNear(map.Picture, p.x, p.y, p.color)) << p.x << ", " << p.y;
    // The grid's last cell ends at the map's right edge.
    const TPointF c = mproject->Cells[1][3].CellRect.CenterPoint();
    EXPECT_NEAR(c.X * map.Scale + map.Offset.x(), 1200 - 150, 0.01);
    EXPECT_NEAR(c.Y * map.Scale + map.Offset.y(), 300 + 450, 0.01);
}

TEST_F(GuideCardTest, CellsOfEachTileInOnePassWithRingCells)
{
    mproject->Cells[2][3].enable = false; // a split cell: not drawn, not marked
    mproject->Cells[2][3].TileID = 1;
    mproject->Cells[0][2].TileID = 9; // not a tile of the library
    mproject->cfg.AddonTilesCount = 3;
    auto ring = [](int i, int32_t tile, TRectF rect, bool enable = true) {
        TCell& c = mproject->AddonTiles[i];
        c.TileID = tile;
        c.CellRect = rect;
        c.enable = enable;
    };
    ring(0, 1, {100, 100, 110, 120});
    ring(1, 3, {0, 0, 4, 4});
    ring(2, 1, {0, 0, 4, 4}, false);
    const TTileCells cells = GuideCard_TileCells();
    mproject->cfg.AddonTilesCount = 0;

    ASSERT_EQ(cells.Tiles(), 4);
    EXPECT_EQ(cells.Start, (std::vector<int32_t>{0, 0, 2, 5, 6}));
    auto centre = [](int x, int y) {
        const TPointF c = mproject->Cells[y][x].CellRect.CenterPoint();
        return QPointF(c.X, c.Y);
    };
    // Grid cells row by row, then the ring cells.
    EXPECT_EQ(cells.Centres[0], centre(0, 0));
    EXPECT_EQ(cells.Centres[1], QPointF(105, 110));
    EXPECT_EQ(cells.Centres[2], centre(3, 0));
    EXPECT_EQ(cells.Centres[3], centre(1, 1));
    EXPECT_EQ(cells.Centres[4], centre(2, 2));
    EXPECT_EQ(cells.Centres[5], QPointF(2, 2));
    EXPECT_EQ(GuideCard_UsedTiles(cells), QList<int32_t>({1, 2, 3}));
}

TEST_F(GuideCardTest, OldCardsAreReplacedAndCardsOfUnusedTilesRemoved)
{
    ASSERT_TRUE(QDir().mkpath(CardFolder()));
    auto touch = [this](const QString& name) {
        QFile f(PathCombine(CardFolder(), name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    };
    for (const char* name : {"TileCard 0.jpg", "TileCard 2.jpg", "TileCard 7.jpg", "TileCard 02.jpg", "notes.txt"})
        touch(QString::fromLatin1(name));
    EXPECT_EQ(GuideCard_ExistingCards(CardFolder()), QList<int32_t>({0, 2, 7}));

    const TGuideCardResult r = GuideCards_Write(CardFolder(), options);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Removed, 2);
    EXPECT_EQ(CardFiles(), QStringList({"TileCard 02.jpg", "TileCard 1.jpg", "TileCard 2.jpg", "notes.txt"}));
    EXPECT_EQ(Card(2).size(), QSize(1800, 1200)) << "replaced";
}

TEST_F(GuideCardTest, FailuresNameTheFileAndKeepOldCards)
{
    // A missing tile photo stops the run before any card: the map cannot show it.
    ASSERT_TRUE(QDir().mkpath(CardFolder()));
    QFile old(PathCombine(CardFolder(), GuideCard_FileName(3)));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    library.RemovePhoto(2);
    TGuideCardResult r = GuideCards_Write(CardFolder(), options);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("tile 2"))) << r.Error.toStdString();
    EXPECT_TRUE(old.exists()) << "old cards stay after a failure";

    // A card folder that cannot be made.
    QFile blocker(PathCombine(project.path(), QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = PathCombine(blocker.fileName(), QString::fromLatin1(GuideCard_FolderName));
    r = GuideCards_Write(folder, options);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(folder)) << r.Error.toStdString();
}

TEST_F(GuideCardTest, ACardFolderThatIsALinkIsRefusedAndWhatItPointsAtIsKept)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString stranger = PathCombine(outside.path(), GuideCard_FileName(3));
    QFile f(stranger);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not ours");
    f.close();
    ASSERT_TRUE(QFile::link(outside.path(), CardFolder()));

    const TGuideCardResult r = GuideCards_Write(CardFolder(), options);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("link"))) << r.Error.toStdString();
    EXPECT_TRUE(QFile::exists(stranger)) << "the card of an unused tile outside the project is kept";
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList({GuideCard_FileName(3)}));
}

TEST_F(GuideCardTest, ChecksBeforeARun)
{
    const TTileCells cells = GuideCard_TileCells();
    struct Case {
        const char* name;
        QString folder;
        TGuideCardCheck check;
    } cases[] = {
        {"saved", project.path(), TGuideCardCheck::Ready},
        {"never saved", QString(), TGuideCardCheck::NotSaved},
        {"folder gone", PathCombine(project.path(), QStringLiteral("gone")), TGuideCardCheck::NotSaved},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuideCard_Check(c.folder, cells), c.check) << c.name;

    for (int y = 0; y < mproject->cfg.Vcc; ++y)
        for (int x = 0; x < mproject->cfg.Hcc; ++x)
            mproject->Cells[y][x].TileID = -1;
    EXPECT_EQ(GuideCard_Check(project.path(), GuideCard_TileCells()), TGuideCardCheck::NoUsedTile);
    const int32_t count = MainTilelib->Count;
    MainTilelib->Count = 0;
    EXPECT_EQ(GuideCard_Check(project.path(), GuideCard_TileCells()), TGuideCardCheck::NoTiles);
    MainTilelib->Count = count;
    EXPECT_FALSE(QFileInfo::exists(CardFolder())) << "checks write nothing";
}
