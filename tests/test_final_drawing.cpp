// The final mosaic drawing: tiles fitted, tinted, blended, cut to shape and
// turned; what is left out shows the background. Probed at a few pixels.
#include "Canvas.h"
#include "DrawModes.h"
#include "MosaicFixture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

namespace {

// Opaque grey with every channel at 100. Layout gives it to every cell, and the fourth solid tile
// has it too, so tile 3 in a fresh layout already matches its cell and a tint has nothing to
// shift.
constexpr TAlphaColor Grey100 = 0xFF646464;

// A row of cells of 40 units with 20 between them, drawn at scale 1 over the
// grout colour: cell x covers pixels 60x .. 60x + 40.
class FinalDrawing : public ::testing::Test {
protected:
    // The mosaic, the render options, the main picture and its scale are globals shared by every
    // test, so each test starts from defaults; otherwise one test's tint or blend would leak into
    // the next.
    void SetUp() override
    {
        RenderOption = TRenderOption{};
        DrawFrameFlag = false;
        MainImageBmp = QImage();
        MainImageScale = 0;
        Layout(3, Shape_Rect);
    }
    // Restores the defaults for later suites as well, which use the same global RenderOption.
    void TearDown() override { RenderOption = TRenderOption{}; }

    // Builds one row of cols cells, 40 units wide with 20 between them, then gives every cell the
    // Grey100 colour. Tests that need another target colour set it after this call.
    void Layout(int cols, int32_t shape)
    {
        LayoutGrid(1, cols, 40, 20, shape);
        SetAllCellColors(Grey100);
    }

    // The image is as wide as the whole layout times the scale (truncated) and 40 times the scale
    // high, and it is filled with the background first, so any pixel the drawing leaves alone
    // shows that colour. The report is kept in the fixture for the test to check. SceneDepth must
    // be back at 0, meaning Draw_FinalMosaic closes every scene it opens.
    QImage Draw(TAlphaColor background = Grout, double scale = 1.0, TProgressBar* bar = nullptr)
    {
        QImage img(static_cast<int>(mproject->cfg.FullWidthF * scale), static_cast<int>(40 * scale),
                   QImage::Format_ARGB32);
        img.fill(QColor::fromRgba(background));
        TCanvas canvas(img);
        report = mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, scale, bar);
        EXPECT_EQ(canvas.SceneDepth(), 0);
        return img;
    }

    // The layout has one row only, so row 0 is the whole mosaic.
    TCell& Cell(int x) { return mproject->Cells[0][x]; }

    // Five solid tiles with ids 0 to 4: red, green, blue, Grey100 and yellow. Any id of 5 or more
    // lies beyond the library.
    SolidLibrary library{{Red, Green, Blue, Grey100, 0xFFFFFF00}};
    TTileLoadReport report;
};

// Cell 0 covers pixels 0 to 40 and cell 1 covers 60 to 100, so x 50 falls in the gap. Cell 2, from
// 120 to 160, has no tile and shows only the grout.
TEST_F(FinalDrawing, SolidTileFillsItsCellAndTheGapShowsTheGrout)
{
    Cell(0).TileID = 0;
    Cell(1).TileID = 2;
    const QImage img = Draw();
    EXPECT_TRUE(ColorNear(img, 20, 20, Red));
    EXPECT_TRUE(ColorNear(img, 2, 2, Red)) << "the whole rectangle";
    EXPECT_TRUE(ColorNear(img, 80, 20, Blue));
    EXPECT_TRUE(ColorNear(img, 50, 20, Grout));
    EXPECT_TRUE(ColorNear(img, 140, 20, Grout)) << "a cell without a tile";
    EXPECT_TRUE(report.Complete());
}

TEST_F(FinalDrawing, RoundCellsShowTheBackgroundAtTheirCorners)
{
    // The ellipse fills the 40 by 40 cell, so the points (2, 2) and (37, 37) lie outside it.
    Layout(3, Shape_Ellipse);
    Cell(0).TileID = 0;
    const QImage grout = Draw();
    EXPECT_TRUE(ColorNear(grout, 20, 20, Red));
    EXPECT_TRUE(ColorNear(grout, 2, 2, Grout));
    EXPECT_TRUE(ColorNear(grout, 37, 37, Grout));
    // Over a transparent background the corners keep alpha 0. The cut leaves those pixels
    // untouched rather than painting them.
    const QImage clear = Draw(0x00000000);
    EXPECT_EQ(qAlpha(clear.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(clear.pixel(20, 20)), 255);
}

TEST_F(FinalDrawing, TintMovesTheTileTowardTheCellAboveTheThreshold)
{
    // The cell's target colour is (200, 100, 0) and the tile's is (100, 100, 100), so a full tint
    // shifts the tile by (+100, 0, -100).
    SetColor(Cell(0).ICinfo.ci1, 0xFFC86400); // (200, 100, 0) against the tile's (100, 100, 100)
    Cell(0).TileID = 3;
    struct Case {
        double amount;
        TAlphaColor expected;
    } cases[] = {
        {0.05, Grey100},    // no tint
        {0.051, 0xFF69645F}, // Trunc(0.051 x 100) = 5
        {0.5, 0xFF966432},
        {1.0, 0xFFC86400},
    };
    // At 0.05 nothing changes, so the tint applies only above that amount. At 0.5 the shift is
    // (+50, 0, -50), which gives (150, 100, 50), that is 0xFF966432. At 0.051 the five-percent
    // step gives (105, 100, 95).
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount);
        RenderOption.Draw_ColorAdj = c.amount;
        EXPECT_TRUE(ColorNear(Draw(), 20, 20, c.expected, 1));
    }
}

TEST_F(FinalDrawing, BlendLaysTheCellsRegionOfTheMainPictureOverTheTile)
{
    // The main picture is 100 by 20 and all blue. The scale maps project pixels onto it, so every
    // cell's region is blue.
    MainImageBmp = SolidImage(100, 20, Blue);
    MainImageScale = 100.0 / mproject->cfg.WidthPx;
    Cell(0).TileID = 0;
    struct Case {
        double alpha;
        TAlphaColor expected;
    } cases[] = {{0.05, Red}, {0.5, 0xFF800080}, {1.0, Blue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha);
        // An alpha of 0.5 lands halfway between red and blue, about 0x80 in each channel. At 0.05
        // no blend is applied.
        RenderOption.Draw_alphaLevel = c.alpha;
        EXPECT_TRUE(ColorNear(Draw(), 20, 20, c.expected, 2));
    }
}

TEST_F(FinalDrawing, GreyTilesAreStillTinted)
{
    // The grey value 225 (0xE1) is what the expected colour of a mono cell is built from.
    Cell(0).TileID = 4; // (255, 255, 0) greys to 225
    RenderOption.Draw_MonoCellImage = true;
    EXPECT_TRUE(ColorNear(Draw(), 20, 20, 0xFFE1E1E1, 1));
    // The shift comes from the tile's statistics, (255, 255, 0): toward a
    // cell of (127, 127, 0) it is (-128, -128, 0), applied to the grey.
    RenderOption.Draw_ColorAdj = 1.0;
    // The shift is taken from the tile's own colour, not from its grey. The cell (127, 127, 0)
    // minus the tile (255, 255, 0) is (-128, -128, 0). Added to the grey 225 this gives (97, 97,
    // 225), that is 0xFF6161E1.
    SetColor(Cell(0).ICinfo.ci1, 0xFF7F7F00);
    EXPECT_TRUE(ColorNear(Draw(), 20, 20, 0xFF6161E1, 1));
}

TEST_F(FinalDrawing, CellsLeftOutShowTheBackground)
{
    struct Case {
        const char* what;
        int32_t tile;
        bool enable;
    } cases[] = {
        {"no tile", -1, true},
        {"disabled", 0, false},
        {"tile id beyond the library", 5000, true},
        {"tile id just beyond the library", 5, true},
        {"negative tile id", -7, true},
    };
    // Each case leaves cell 0 out and must neither stop cell 1 from drawing nor show up in the
    // report as missing. The ids 5 and 5000 lie beyond the five-tile library.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cell(0).TileID = c.tile;
        Cell(0).enable = c.enable;
        Cell(1).TileID = 1;
        const QImage img = Draw();
        EXPECT_TRUE(ColorNear(img, 20, 20, Grout));
        EXPECT_TRUE(ColorNear(img, 80, 20, Green));
        EXPECT_TRUE(report.Complete());
    }
}

TEST_F(FinalDrawing, MissingPhotoLeavesOnlyItsCellsEmptyAndIsReportedOnce)
{
    // Cells 0 and 2 both use tile 1, yet the report lists it once, and only those two cells stay
    // empty.
    Cell(0).TileID = 1;
    Cell(1).TileID = 0;
    Cell(2).TileID = 1;
    library.RemovePhoto(1);
    library.RemovePhoto(4); // no cell uses tile 4: not loaded, not reported
    const QImage img = Draw();
    EXPECT_EQ(report.MissingTiles, QList<int32_t>{1});
    EXPECT_TRUE(report.FirstError.contains(QStringLiteral("tile1.png")));
    EXPECT_TRUE(ColorNear(img, 20, 20, Grout));
    EXPECT_TRUE(ColorNear(img, 80, 20, Red));
    EXPECT_TRUE(ColorNear(img, 140, 20, Grout));
}

TEST_F(FinalDrawing, UnreadablePhotoIsReportedLikeAMissingOne)
{
    Cell(0).TileID = 2;
    // Overwrites tile 2's photo file with bytes that are not a picture.
    QFile f(MainTilelib->GetFullName(2));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a picture");
    f.close();
    const QImage img = Draw();
    EXPECT_EQ(report.MissingTiles, QList<int32_t>{2});
    EXPECT_TRUE(ColorNear(img, 20, 20, Grout));
}

TEST_F(FinalDrawing, TurnedGridCellsAreDrawnCentredAtTheirWidth)
{
    struct Case {
        double rotate;
        bool turned;
    } cases[] = {{0.005, false}, {-0.005, false}, {std::numbers::pi / 4, true}, {-0.5, true}};
    // Turns of ±0.005 still count as unturned. At pi/4 or -0.5 the square tile, drawn centred at
    // the cell's width, uncovers the corner at (62, 2) and reaches past the left edge at x 60 to
    // cover x 58. The tolerance of 8 allows for smoothed edges.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotate " << c.rotate);
        Cell(1).TileID = 0;
        Cell(1).Rotate = c.rotate;
        const QImage img = Draw();
        EXPECT_TRUE(ColorNear(img, 80, 20, Red));
        EXPECT_EQ(ColorNear(img, 62, 2, Red, 8), !c.turned) << "the cell's corner";
        EXPECT_EQ(ColorNear(img, 58, 20, Grout, 8), !c.turned) << "beyond the cell's left edge";
    }
}

TEST_F(FinalDrawing, RingCellsOfAGridProjectTurnWithClearCorners)
{
    // An extra ring cell in a grid project, copied from cell 2 so it takes that cell's place and
    // size. The count is set back to 0 at the end because mproject is shared with later tests.
    mproject->cfg.AddonTilesCount = 1;
    TCell& ring = mproject->AddonTiles[0];
    ring = Cell(2);
    ring.TileID = 2;
    ring.Rotate = std::numbers::pi / 4;
    const QImage img = Draw();
    EXPECT_TRUE(ColorNear(img, 140, 20, Blue));
    EXPECT_TRUE(ColorNear(img, 122, 2, Grout)) << "the turned-away corner shows the grout, not black";
    EXPECT_TRUE(ColorNear(img, 158, 38, Grout));
    mproject->cfg.AddonTilesCount = 0;
}

TEST_F(FinalDrawing, RingLayoutCutsEveryCellToTheBaseShape)
{
    TprojectCFG& cfg = mproject->cfg;
    // In the circle layout, every ring cell is cut to BaseTileShape. The second cell is also
    // turned by 0.3 and must still show green at its centre.
    cfg.ProjectPatternType = PatternType_Circles;
    cfg.BaseTileShape = Shape_Ellipse;
    cfg.AddonTilesCount = 2;
    const float centres[] = {20, 140};
    for (int i = 0; i < 2; ++i) {
        TCell& c = mproject->AddonTiles[i];
        c = Cell(0);
        c.CellShape = Shape_Rect; // the cell's own shape is not consulted
        c.CellCenterReal = {centres[i], 20};
        c.CellRectReal = TRectF{centres[i] - 20, 0, centres[i] + 20, 40};
        c.TileID = i;
        c.Rotate = i == 0 ? 0.0 : 0.3;
    }
    const QImage img = Draw();
    EXPECT_TRUE(ColorNear(img, 20, 20, Red));
    EXPECT_TRUE(ColorNear(img, 2, 2, Grout));
    EXPECT_TRUE(ColorNear(img, 140, 20, Green));
    EXPECT_TRUE(ColorNear(img, 80, 20, Grout)) << "grid cells are not drawn in a ring layout";
}

TEST_F(FinalDrawing, OtherLayoutTypesDrawNoTilesAndLoadNoPhotos)
{
    Cell(0).TileID = 0;
    // A layout type with no drawing. Tile 0's photo is removed, and the report still comes back
    // complete, which shows that no photo was even loaded.
    mproject->cfg.ProjectPatternType = 5;
    library.RemovePhoto(0);
    const QImage img = Draw();
    EXPECT_TRUE(ColorNear(img, 20, 20, Grout));
    EXPECT_TRUE(report.Complete());
}

TEST_F(FinalDrawing, CellsOfShapesOutsideThePatternStayEmpty)
{
    // Two groups share the rectangle; one cell has a shape no group has.
    mproject->patterncfg.HorzGroupCount = 2;
    // The second horizontal group copies the first group's definition, and the masks are rebuilt
    // after the change so the drawing sees it. A rhombus cell then matches neither group.
    mproject->patterncfg.CellGroup[0][1] = mproject->patterncfg.CellGroup[0][0];
    Pattern_BuildGroupMasks(mproject->patterncfg);
    for (int x = 0; x < 3; ++x)
        Cell(x).TileID = x;
    Cell(1).CellShape = Shape_Rhombus;
    const QImage img = Draw();
    EXPECT_TRUE(ColorNear(img, 20, 20, Red));
    EXPECT_TRUE(ColorNear(img, 80, 20, Grout));
    EXPECT_TRUE(ColorNear(img, 140, 20, Blue));
}

TEST_F(FinalDrawing, ZeroSizedCellsDrawNothing)
{
    Cell(0).TileID = 0;
    // 0 and 0.5 both leave the cell less than one whole pixel wide, so nothing is drawn and
    // nothing is reported.
    mproject->cfg.CellWdPx = 0;
    EXPECT_TRUE(ColorNear(Draw(), 20, 20, Grout));
    mproject->cfg.CellWdPx = 0.5; // truncates to no pixels
    EXPECT_TRUE(ColorNear(Draw(), 20, 20, Grout));
    EXPECT_TRUE(report.Complete());

    // Cells without a real width: turned tiles are drawn at no size.
    mproject->cfg.CellWdPx = 40;
    // With the pixel width restored but no real width, only the turned path is exercised, since
    // the cell is rotated by 0.3.
    mproject->cfg.CellWdf = 0;
    Cell(0).Rotate = 0.3;
    EXPECT_TRUE(ColorNear(Draw(), 20, 20, Grout));
}

TEST_F(FinalDrawing, ProgressBarMovesWithTheCellsDrawnAndEndsAtZero)
{
    Cell(0).TileID = 0;
    // The bar must reach 100, end at 0, and let pending events run during the drawing.
    RecordingBar bar;
    Draw(Grout, 1.0, &bar);
    ASSERT_FALSE(bar.Values.empty());
    EXPECT_EQ(*std::max_element(bar.Values.begin(), bar.Values.end()), 100);
    EXPECT_EQ(bar.Values.back(), 0);
    EXPECT_GT(bar.Events, 0) << "pending events run while it draws";
}

// Cells so large that a tile four times their size would pass the limit of
// a prepared tile: the tiles are prepared smaller, down to the cell's own
// size, so that every cell still gets its tile, in the whole drawing and in
// the one-cell redraw. Beyond even that the tiles are reported, not drawn.
TEST_F(FinalDrawing, VeryLargeCellsStillGetTheirTiles)
{
    struct Case {
        double cell;
        bool drawn;
    } cases[] = {
        {2100, true},  // four times is too large, three times fits
        {4100, true},  // only the cell's own size fits
        {9000, false}, // not even the cell's own size fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cells of " << c.cell << " pixels");
        // With the gap at a tenth of the cell and scale 100 / cell, every cell is drawn 100 pixels
        // wide with 10 between: cell 0 covers 0 to 100 and cell 1 covers 110 to 210, so (160, 50)
        // is cell 1's centre.
        LayoutGrid(1, 2, c.cell, c.cell / 10);
        SetAllCellColors(Grey100);
        Cell(0).TileID = 0;
        Cell(1).TileID = 2;
        // Drawn with cells of 100 pixels: cell 1 covers pixels 110 .. 210.
        const double scale = 100 / c.cell;
        QImage img(static_cast<int>(mproject->cfg.FullWidthF * scale), 100, QImage::Format_ARGB32);
        img.fill(QColor::fromRgba(Grout));
        TCanvas canvas(img);
        // The whole drawing comes first. The one-cell redraw then puts tile 1 into cell 1 on the
        // same canvas.
        const TTileLoadReport whole = mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, scale, nullptr);
        Cell(1).TileID = 1;
        const TTileLoadReport one = mproject->Draw_FinalMosaic_OneCell(canvas, Cell(1), scale, TPointF{});
        if (c.drawn) {
            EXPECT_TRUE(whole.Complete()) << whole.FirstError.toStdString();
            EXPECT_TRUE(one.Complete()) << one.FirstError.toStdString();
            EXPECT_TRUE(ColorNear(img, 50, 50, Red));
            EXPECT_TRUE(ColorNear(img, 160, 50, Green)) << "the one-cell redraw";
        } else {
            // When even the cell's own size is too large, both tiles in use, 0 and 2, are
            // reported, and the error text names the size.
            EXPECT_EQ(whole.MissingTiles, (QList<int32_t>{0, 2}));
            EXPECT_TRUE(whole.FirstError.contains(QStringLiteral("too large"))) << whole.FirstError.toStdString();
            EXPECT_EQ(one.MissingTiles, QList<int32_t>{1}) << "the one-cell redraw reports it too";
            EXPECT_TRUE(ColorNear(img, 50, 50, Grout));
        }
    }
}

TEST_F(FinalDrawing, ScaledDrawingFillsTheScaledCell)
{
    Cell(1).TileID = 2;
    // At scale 2.5, cell 1 runs from 60 × 2.5 = 150 to 100 × 2.5 = 250, and the height is 100. The
    // probes sit just inside and just outside those edges.
    const QImage img = Draw(Grout, 2.5);
    EXPECT_TRUE(ColorNear(img, 151, 1, Blue)); // cell 1 covers pixels 150 .. 250
    EXPECT_TRUE(ColorNear(img, 248, 98, Blue));
    EXPECT_TRUE(ColorNear(img, 147, 50, Grout));
    EXPECT_TRUE(ColorNear(img, 253, 50, Grout));
}

TEST_F(FinalDrawing, OneCellRedrawReplacesTheTileInPlace)
{
    Cell(0).TileID = 0;
    QImage img = Draw();
    Cell(0).TileID = 2;
    // A quarter turn maps a square onto itself, so even the corner pixel (3, 3) must become blue.
    Cell(0).Rotate = std::numbers::pi / 2;
    {
        TCanvas canvas(img);
        EXPECT_TRUE(mproject->Draw_FinalMosaic_OneCell(canvas, Cell(0), 1.0, TPointF{}).Complete());
    }
    EXPECT_TRUE(ColorNear(img, 20, 20, Blue));
    EXPECT_TRUE(ColorNear(img, 3, 3, Blue));
    EXPECT_TRUE(ColorNear(img, 80, 20, Grout)) << "no other cell drawn";

    library.RemovePhoto(1);
    Cell(0).TileID = 1;
    // This canvas stays open until the end of the test, so both later redraws paint into the same
    // image.
    TCanvas canvas(img);
    const TTileLoadReport missing = mproject->Draw_FinalMosaic_OneCell(canvas, Cell(0), 1.0, TPointF{});
    EXPECT_EQ(missing.MissingTiles, QList<int32_t>{1});
    Cell(0).TileID = 5000;
    // An id beyond the library is skipped silently and is not reported as missing.
    EXPECT_TRUE(mproject->Draw_FinalMosaic_OneCell(canvas, Cell(0), 1.0, TPointF{}).Complete());
}

TEST_F(FinalDrawing, GuideCellsShowColourOrWhiteWithTheNumber)
{
    // One 80-unit ellipse with no gap. Drawn at offset (10, 10) it covers pixels 10 to 90 of the
    // 100 by 100 grey image.
    LayoutGrid(1, 1, 80, 0, Shape_Ellipse);
    struct Case {
        int32_t tile;
        bool fill;
        TAlphaColor face;
        bool (*ink)(QRgb);
    } cases[] = {
        {2, true, Blue, IsWhitish},        // dark tile: white number
        {4, true, 0xFFFFFF00, IsBlackish}, // light tile: black number
        {2, false, 0xFFFFFFFF, IsBlackish},
        {-1, true, 0xFFFFFFFF, IsBlackish}, // no tile to take a colour from
        {5000, true, 0xFFFFFFFF, IsBlackish},
    };
    // With fill false, or with no usable tile, the face is white. The number's ink has to show on
    // the face, so more than five pixels near the centre must be of the ink colour the case
    // expects.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tile << (c.fill ? " filled" : ""));
        Cell(0).TileID = c.tile;
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(Qt::gray);
        TCanvas canvas(img);
        mproject->Draw_FinalMosaic_OneCell_Guide(canvas, Cell(0), 1.0, TPointF{10, 10}, 24, c.fill);
        EXPECT_TRUE(ColorNear(img, 50, 20, c.face)) << "above the number";
        EXPECT_TRUE(ColorNear(img, 12, 12, QColor(Qt::gray).rgba())) << "the shape's corner is cut away";
        EXPECT_GT(CountPixels(img, 50, 50, 14, c.ink), 5);
    }
}

// Without tint and blend, cells of one tile share one picture, and opaque
// pictures on whole pixels are copied rather than painted, out of the
// drawing order where no other cell reaches into them. Neither changes a
// pixel: the same mosaic drawn with a tint that shifts nothing (so every cell
// makes its own picture) and through a clipping painter (so every picture is
// painted) comes out the same.
TEST(FinalDrawingPhotos, SharedAndCopiedPicturesChangeNoPixel)
{
    struct Case {
        int32_t shape;
        bool turned;
        double cell;
        double gap;
    };
    const Case cases[] = {
        {Shape_Rect, false, 30, 0}, {Shape_Rect, false, 23.5, 1.25}, {Shape_HexagonPointed, true, 30, 2},
        {Shape_Ellipse, false, 17, 3},
        {Shape_Rect, true, 30, 0}}; // turned cells reach over their neighbours, drawn before or after them
    // Twelve real photos.
    RealPhotoLibrary library(12);
    const QImage main = QImage(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png")))
                            .convertToFormat(QImage::Format_ARGB32);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", cell " << c.cell << ", gap " << c.gap);
        LayoutGrid(9, 11, c.cell, c.gap, c.shape);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 11; ++x) {
                TCell& cell = mproject->Cells[y][x];
                // The formula spreads the 12 tiles so that many cells share each one.
                cell.TileID = (x * 5 + y * 3) % 12;
                // Every third diagonal is turned by 0.3, so in the turned cases those cells reach
                // over unturned neighbours.
                cell.Rotate = c.turned && (x + y) % 3 == 0 ? 0.3 : 0;
                SetColor(cell.ICinfo.ci1, 0xFF808080);
            }
        MainImageBmp = main;
        // Maps the project's width onto the main picture's width, so blending has real content to
        // use.
        MainImageScale = MainImageBmp.width() / mproject->cfg.WidthPx;

        // A tint of 0.4 toward the grey 0x808080 each cell is given goes with the test's claim of
        // a tint that shifts nothing, so every cell makes its own picture. A clip rectangle
        // covering the whole image removes no pixel, yet it makes every picture be painted.
        auto render = [](double tint, bool clip) {
            RenderOption = TRenderOption{};
            RenderOption.Draw_ColorAdj = tint;
            QImage img(static_cast<int>(mproject->cfg.FullWidthF), static_cast<int>(mproject->cfg.FullHeightF),
                       QImage::Format_ARGB32);
            img.fill(QColor::fromRgba(Grout));
            TCanvas canvas(img);
            // The scene is begun here, so Draw_FinalMosaic runs inside a scene that is already
            // open, and the clip set below applies to its painting.
            EXPECT_TRUE(canvas.BeginScene());
            if (clip)
                canvas.Painter().setClipRect(img.rect());
            EXPECT_TRUE(mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, 1.0).Complete());
            canvas.EndScene();
            return img;
        };
        // The result from shared and copied pictures must match both other paths pixel for pixel.
        const QImage shared = render(0, false);
        EXPECT_EQ(shared, render(0.4, false));
        EXPECT_EQ(shared, render(0, true));
    }
    // Clears the globals that this test changed.
    RenderOption = TRenderOption{};
    MainImageBmp = QImage();
}

// Real photos, tinted, blended and some turned: the result does not depend
// on how the work is spread over threads.
TEST(FinalDrawingPhotos, RendersOfRealPhotosAreRepeatable)
{
    const QStringList names =
        QDir(TestDataPath(QStringLiteral("tiles"))).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    // At least 20 photos are needed, since tile ids run from 0 to 19.
    ASSERT_GE(names.size(), 20);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("ready"));
    // The root ends in a slash, and each photo is copied into the ready folder under it with its
    // file name recorded in the library item.
    MainTilelib->cfg.Rootpath.assign(dir.path() + QLatin1Char('/'));
    MainTilelib->Count = 20;
    for (int i = 0; i < 20; ++i) {
        QFile::copy(TestDataPath(QStringLiteral("tiles/") + names[i]), dir.path() + QStringLiteral("/ready/") + names[i]);
        MainTilelib->items[i].filename.assign(names[i]);
        SetColor(MainTilelib->items[i].ICinfo.ci1, 0xFF808080);
    }
    LayoutGrid(10, 10, 30, 2, Shape_HexagonPointed);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            TCell& c = mproject->Cells[y][x];
            // Ids repeat across the grid, and every fourth diagonal is turned by 0.4.
            c.TileID = (x * 7 + y * 3) % 20;
            c.Rotate = (x + y) % 4 == 0 ? 0.4 : 0;
            // The cell colours change across the grid, so every cell gets a different tint.
            SetColor(c.ICinfo.ci1, qRgb(25 * x, 25 * y, 128));
        }
    MainImageBmp = QImage(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png"))).convertToFormat(QImage::Format_ARGB32);
    MainImageScale = MainImageBmp.width() / mproject->cfg.WidthPx;
    RenderOption = TRenderOption{};
    RenderOption.Draw_ColorAdj = 0.4;
    RenderOption.Draw_alphaLevel = 0.25;

    auto render = [] {
        // 318 = 10 cells of 30 plus 9 gaps of 2.
        QImage img(318, 318, QImage::Format_ARGB32);
        img.fill(QColor::fromRgba(Grout));
        TCanvas canvas(img);
        EXPECT_TRUE(mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, 1.0).Complete());
        return img;
    };
    const QImage first = render();
    // A second render must be identical, however the work was spread the first time.
    EXPECT_EQ(first, render());
    // Alpha is forced to opaque before the comparison with the grout. More than 250 × 250 pixels
    // near the centre must have been covered by tiles.
    EXPECT_GT(CountPixels(first, 159, 159, 150, [](QRgb p) { return (p | 0xFF000000u) != Grout; }), 250 * 250);
    RenderOption = TRenderOption{};
    MainImageBmp = QImage();
    // Empties the library again for later tests.
    MainTilelib->Count = 0;
}

} // namespace
