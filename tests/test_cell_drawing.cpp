// Cell drawing in every draw mode, page ranges and block boxes, probed at a
// few pixels with a tolerance.
#include "Canvas.h"
#include "DrawModes.h"
#include "MosaicFixture.h"

#include <gtest/gtest.h>

namespace {

// Cell colours: dark and light give numbers of opposite ink.
constexpr TAlphaColor DarkCell = 0xFF2040A0;
constexpr TAlphaColor LightCell = 0xFFE0E8F0;
constexpr TAlphaColor TileColor = 0xFFC08020;

// Blends c over under at the given opacity, channel by channel. Over(DarkCell, 0.75, White) gives
// red 32·0.75 + 255·0.25 = 87.75 → 88, green 112 and blue 184: 0xFF5870B8.
TAlphaColor Over(TAlphaColor c, float opacity, TAlphaColor under)
{
    auto mix = [&](int shift) {
        const float v = ((c >> shift) & 0xFF) * opacity + ((under >> shift) & 0xFF) * (1 - opacity);
        // Adding 0.5 before truncation rounds to the nearest value, since v is never negative.
        return static_cast<TAlphaColor>(v + 0.5f) << shift;
    };
    return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

// One row of two 40-unit cells with a 10-unit gap, drawn at scale 2: cell 0
// covers pixels 0..80, the gap 80..100, cell 1 100..180.
class CellDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One row of two 40-unit columns with a 10-unit gap. At scale 2 this fills the 180 × 80
        // picture.
        LayoutGrid(1, 2, 40, 10);
        SetAllCellColors(DarkCell);
        // Only cell 0 gets a tile. With a one-tile library, 0 is the only valid id.
        mproject->Cells[0][0].TileID = 0;
        PageOption.FontSize = 20;
    }

    // A fresh picture each call. The report of that draw is kept for the test to check.
    QImage Draw(int32_t mode, TAlphaColor background = White)
    {
        QImage img(180, 80, QImage::Format_ARGB32);
        img.fill(QColor::fromRgba(background));
        TCanvas canvas(img);
        report = mproject->Draw_Allcell(canvas, mode, 2.0);
        return img;
    }

    int PixelsInCell0(const QImage& img, bool (*pred)(QRgb))
    {
        // Probes around pixel (40, 40), the middle of cell 0's 0..80 span.
        return CountPixels(img, 40, 40, 39, pred);
    }

    SolidLibrary library{{TileColor}};
    TTileLoadReport report;
};

bool NotWhite(QRgb c)
{
    return !IsWhitish(c);
}

TEST_F(CellDrawing, EachModeFillsTheCellAsItsTableSays)
{
    // Priority 1 gives the 0.75 shade in the table below. Priority 3 gives 0.25 and a cross.
    mproject->Cells[0][0].PriLevel = 1;
    struct Case {
        int32_t mode;
        TAlphaColor inside; // away from the centre, where numbers are written
    } cases[] = {
        {DrawMode_Edge, White},
        {DrawMode_CellColor, DarkCell},
        {DrawMode_TileColor, TileColor},
        {DrawMode_TileID, TileColor},
        {DrawMode_TileIDNoFill, White},
        {DrawMode_TilePhoto, TileColor},
        {DrawMode_PriorityNumber, DarkCell},
        {DrawMode_PriorityShade, Over(DarkCell, 0.75f, White)},
        {DrawMode_FinalMosaic, White},
        {77, White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        const QImage img = Draw(c.mode);
        // (12, 12) is inside cell 0 but clear of anything written at its centre.
        EXPECT_TRUE(ColorNear(img, 12, 12, c.inside));
        // x 90 lies in the gap, pixels 80..100.
        EXPECT_TRUE(ColorNear(img, 90, 40, White)) << "the gap stays empty";
        EXPECT_TRUE(report.Complete());
    }
}

TEST_F(CellDrawing, OutlinesAreDrawnInEveryModeThatDrawsShapes)
{
    for (int32_t mode : {DrawMode_Edge, DrawMode_TileColor, DrawMode_TileIDNoFill}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        const QImage img = Draw(mode);
        // Red below 200 on a white picture means an outline pixel: (40, 0) is on cell 0's top edge
        // and (140, 79) on cell 1's bottom edge.
        EXPECT_LT(qRed(img.pixel(40, 0)), 200) << "top edge of cell 0";
        EXPECT_LT(qRed(img.pixel(140, 79)), 200) << "bottom edge of cell 1";
    }
}

TEST_F(CellDrawing, DisabledCellsShowOnlyInTheModesThatIgnoreTheFlag)
{
    mproject->Cells[0][0].enable = false;
    struct Case {
        int32_t mode;
        bool shows;
    } cases[] = {
        {DrawMode_Edge, true},          {DrawMode_CellColor, false},      {DrawMode_TileColor, true},
        {DrawMode_TileID, true},        {DrawMode_TileIDNoFill, true},    {DrawMode_TilePhoto, true},
        {DrawMode_PriorityNumber, false}, {DrawMode_PriorityShade, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        const QImage img = Draw(c.mode);
        // Any non-white pixel in the probe counts as the cell showing.
        EXPECT_EQ(PixelsInCell0(img, NotWhite) > 0, c.shows);
    }
}

TEST_F(CellDrawing, RoundCellLeavesItsCornersAlone)
{
    LayoutGrid(1, 2, 40, 10, Shape_Ellipse);
    SetAllCellColors(DarkCell);
    // On a fully transparent picture, the corners outside the ellipse keep alpha 0, as at (3, 3)
    // and (76, 76).
    const QImage clear = Draw(DrawMode_CellColor, 0x00000000);
    EXPECT_EQ(qAlpha(clear.pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(clear.pixel(76, 76)), 0);
    EXPECT_TRUE(ColorNear(clear, 40, 40, DarkCell));
    // On an opaque background, the corner shows that background instead.
    const QImage grout = Draw(DrawMode_CellColor, 0xFFFFF8DC);
    EXPECT_TRUE(ColorNear(grout, 3, 3, 0xFFFFF8DC));
}

TEST_F(CellDrawing, NumbersTakeTheContrastOfTheCellsOwnColour)
{
    struct Case {
        int32_t mode;
        TAlphaColor cell;
        bool (*ink)(QRgb);
    } cases[] = {
        {DrawMode_TileID, DarkCell, IsWhitish},
        {DrawMode_TileID, LightCell, IsBlackish},
        {DrawMode_TileIDNoFill, DarkCell, IsBlackish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " cell " << std::hex << c.cell);
        SetAllCellColors(c.cell);
        const QImage img = Draw(c.mode);
        // More than 5 pixels of the expected ink near cell 0's centre count as a number being
        // written.
        EXPECT_GT(CountPixels(img, 40, 40, 12, c.ink), 5);
    }
}

TEST_F(CellDrawing, CellWithoutTileShowsMinusOne)
{
    // -1 marks a cell without a tile: no fill, only the outline and the number.
    mproject->Cells[0][0].TileID = -1;
    SetAllCellColors(LightCell); // the text colour follows the cell: black here
    const QImage img = Draw(DrawMode_TileID);
    EXPECT_TRUE(ColorNear(img, 12, 12, White)) << "outline only";
    EXPECT_GT(CountPixels(img, 40, 40, 12, IsBlackish), 5) << "'-1' written on the white cell";
}

TEST_F(CellDrawing, PriorityThreeIsLeftOutOrCrossed)
{
    mproject->Cells[0][0].PriLevel = 3;
    const QImage number = Draw(DrawMode_PriorityNumber);
    // At priority 3 the number mode leaves cell 0 blank.
    EXPECT_EQ(PixelsInCell0(number, NotWhite), 0);

    const QImage shade = Draw(DrawMode_PriorityShade);
    // (12, 40) is away from both diagonals. It shows the 0.25 shade: red 32·0.25 + 255·0.75 =
    // 199.25 → 199.
    EXPECT_TRUE(ColorNear(shade, 12, 40, Over(DarkCell, 0.25f, White)));
    // The cross runs along cell 0's diagonals: (20, 20) lies on one and (60, 19) next to the
    // other, where x + y = 80.
    EXPECT_TRUE(IsWhitish(shade.pixel(20, 20))) << "a white cross on a dark cell";

    SetAllCellColors(LightCell);
    const QImage light = Draw(DrawMode_PriorityShade);
    EXPECT_LT(qRed(light.pixel(20, 20)), 160) << "a black cross on a light cell";
    EXPECT_LT(qRed(light.pixel(60, 19)), 160);
}

TEST_F(CellDrawing, TileIdsOutsideTheLibraryDrawAsCellsWithoutTile)
{
    // With one tile in the library, id 1 is out of range as well as 5000 and -7.
    for (int32_t id : {5000, 1, -7}) {
        SCOPED_TRACE(testing::Message() << "tile " << id);
        mproject->Cells[0][0].TileID = id;
        EXPECT_TRUE(ColorNear(Draw(DrawMode_TileColor), 12, 12, White));
        EXPECT_TRUE(ColorNear(Draw(DrawMode_TileID), 12, 12, White));
        // The photo mode falls back to the cell colour, while the colour and number modes show no
        // fill.
        EXPECT_TRUE(ColorNear(Draw(DrawMode_TilePhoto), 12, 12, DarkCell)) << "as a cell without tile";
        EXPECT_TRUE(report.Complete());
    }
}

TEST(CellPhotos, MissingPhotoLeavesOnlyItsCellsEmptyAndIsReportedOnce)
{
    // Four cells at 0..40, 50..90, 100..140 and 150..190 at scale 1, probed at their centres 20,
    // 70, 120 and 170.
    LayoutGrid(1, 4, 40, 10);
    SetAllCellColors(DarkCell);
    SolidLibrary library({0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    const int32_t tiles[] = {0, 1, 1, 2};
    for (int x = 0; x < 4; ++x)
        mproject->Cells[0][x].TileID = tiles[x];
    // Tile 1 keeps its colour but loses its photo. Cells 1 and 2 both use it.
    library.RemovePhoto(1);

    QImage img(190, 40, QImage::Format_ARGB32);
    img.fill(Qt::white);
    TCanvas canvas(img);
    const TTileLoadReport report = mproject->Draw_Allcell(canvas, DrawMode_TilePhoto, 1.0);
    // Two cells use the missing tile, but it appears only once in MissingTiles.
    EXPECT_EQ(report.MissingTiles, QList<int32_t>{1});
    EXPECT_TRUE(report.FirstError.contains(QStringLiteral("tile1.png"))) << report.FirstError.toStdString();
    EXPECT_TRUE(ColorNear(img, 20, 20, 0xFFFF0000));
    EXPECT_TRUE(ColorNear(img, 70, 20, White));
    EXPECT_TRUE(ColorNear(img, 120, 20, White));
    EXPECT_TRUE(ColorNear(img, 170, 20, 0xFF0000FF));
}

// Two rows of three cells: columns at 0..40, 50..90, 100..140, rows at
// 0..40 and 50..90, each cell its own colour.
class CellRange : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayoutGrid(2, 3, 40, 10);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                SetColor(mproject->Cells[y][x].ICinfo.ci1, ColorOf(x, y));
    }
    // Each cell gets a distinct colour: red 40 + 60x, green 40 + 100y. For example, (2, 1) gives
    // 0xFFA08C30.
    static TAlphaColor ColorOf(int x, int y) { return 0xFF000000u | (40u + 60u * x) << 16 | (40u + 100u * y) << 8 | 0x30u; }

    QImage DrawRange(const TRectF& range)
    {
        QImage img(150, 100, QImage::Format_ARGB32);
        img.fill(Qt::white);
        TCanvas canvas(img);
        mproject->Draw_CellsByRange(canvas, range, DrawMode_CellColor, 1.0);
        return img;
    }
};

TEST_F(CellRange, DrawsOnlyCellsThatOverlapTheRangeWithArea)
{
    // Overlaps (1,0) and (2,0) partly; touches (1,1) and (2,1) along y = 50.
    const QImage img = DrawRange(TRectF{60, 0, 110, 50});
    // The range is given as left, top, right, bottom. The range's cells are drawn offset, so cell
    // (1, 0) shows near the picture's left edge.
    EXPECT_TRUE(ColorNear(img, 15, 20, ColorOf(1, 0)));
    EXPECT_TRUE(ColorNear(img, 60, 20, ColorOf(2, 0)));
    // Row 1 touches the range's bottom, y = 50, only along a line, so nothing of it is drawn
    // below.
    EXPECT_TRUE(ColorNear(img, 15, 70, White));
    EXPECT_TRUE(ColorNear(img, 60, 70, White));
    EXPECT_LT(qRed(img.pixel(50, 45)), 220) << "the range's frame";
    EXPECT_TRUE(ColorNear(img, 52, 45, White)) << "nothing beyond the frame";
}

TEST_F(CellRange, EmptyRangeDrawsNoCell)
{
    // Zero width at x 45, inside the 40..50 gap, so the range has no area.
    const QImage img = DrawRange(TRectF{45, 0, 45, 100});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const TAlphaColor c = ColorOf(x, y);
            // Alpha is forced opaque before comparing with each of the six cell colours, so no
            // pixel of any cell may appear.
            EXPECT_EQ(CountPixels(img, 75, 50, 75, [&](QRgb p) { return (p | 0xFF000000u) == c; }), 0);
        }
}

TEST_F(CellRange, BlockBoxConsultsOnlyTheBorderCells)
{
    LayoutGrid(3, 3, 40, 10);
    mproject->Cells[1][1].CellRectReal = TRectF{-100, -100, 500, 500}; // an inner cell reaching far out
    mproject->Cells[0][1].CellRectReal.Top = -5;                        // a border cell reaching up
    // The inner cell's huge rectangle is ignored. The border cell (1, 0) lowers the top to -5, and
    // three 40-unit columns with 10-unit gaps end at 140.
    EXPECT_EQ(mproject->Cells_boundary_PX(0, 0, 2, 2), (TRectF{0, -5, 140, 140}));
    // A one-cell block gives that cell's own rectangle, including its raised top.
    EXPECT_EQ(mproject->Cells_boundary_PX(1, 0, 1, 0), (TRectF{50, -5, 90, 40}));
}

TEST(CellProgress, RowsAndRingStepsReportProgress)
{
    struct Case {
        int addons;
        int addonSteps;
    } cases[] = {{0, 0}, {50, 50}, {250, 125}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.addons << " ring cells");
        LayoutGrid(3, 2, 10, 0);
        mproject->cfg.AddonTilesCount = c.addons;
        QImage img(20, 30, QImage::Format_ARGB32);
        TCanvas canvas(img);
        RecordingBar bar;
        mproject->Draw_Allcell(canvas, DrawMode_FinalMosaic, 1.0, &bar); // draws nothing, still reports
        // One value per row (3 rows), one per ring step, and a final 0.
        ASSERT_EQ(bar.Values.size(), size_t(3 + c.addonSteps + 1));
        EXPECT_DOUBLE_EQ(bar.Values[1], 100.0 / 3);
        EXPECT_DOUBLE_EQ(bar.Values[2], 200.0 / 3);
        if (c.addonSteps > 1) {
            // 50 ring cells step 100/50 = 2 percent each. 250 ring cells go two at a time: 2 ·
            // 100/250 = 0.8.
            EXPECT_DOUBLE_EQ(bar.Values[4], (c.addons / 100 > 1 ? 2 : 1) * 100.0 / c.addons);
        }
        EXPECT_EQ(bar.Values.back(), 0);
        // The final reset to 0 is not counted among the events.
        EXPECT_EQ(bar.Events, 3 + c.addonSteps);
        // Depth 0 means every scene the draw began was ended.
        EXPECT_EQ(canvas.SceneDepth(), 0);
    }
    // The project is shared across tests, so the ring count goes back to 0.
    mproject->cfg.AddonTilesCount = 0;
}

} // namespace
