// The cell layout of grids and rings, sizes, scales and hit tests.
#include "EngineRandom.h"
#include "EngineState.h"
#include "MosaicProject.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

// Points the shared project at a plain grid of rows by cols cells of w by h units with the given
// gaps, with the pattern back at its default and a canvas scale of 1. Cells take these positions
// only once Cell_Reset runs.
void SetGrid(int rows, int cols, double w, double h, double gapW = 0, double gapH = 0)
{
    TMosaicProject& p = *mproject;
    p.patterncfg = Pattern_Default();
    p.cfg.ProjectPatternType = PatternType_Grid;
    p.cfg.Vcc = rows;
    p.cfg.Hcc = cols;
    p.cfg.CellWdf = w;
    p.cfg.CellHtf = h;
    p.cfg.CellgapwdF = gapW;
    p.cfg.CellgaphtF = gapH;
    p.cfg.CanvasScale = 1;
}

// Switches to a ring layout on a 1000 by 1000 canvas with 20 unit cells and no rotation offset, so
// the tests measure ring angles around (500, 500). Vcc and Hcc are zeroed, and patterncfg is left
// as it was.
void SetRings(int rings, double rStart, double rInc, double space, int divisor)
{
    TMosaicProject& p = *mproject;
    p.cfg.ProjectPatternType = PatternType_Circles;
    p.cfg.Vcc = 0;
    p.cfg.Hcc = 0;
    p.cfg.CircleCount = rings;
    p.cfg.Rstart = rStart;
    p.cfg.Rinc = rInc;
    p.cfg.CellSpace = space;
    p.cfg.Commondivisor = divisor;
    p.cfg.CellWdf = 20;
    p.cfg.CellHtf = 20;
    p.cfg.BaseTileShape = 20;
    p.cfg.FullWidthF = 1000;
    p.cfg.FullHeightF = 1000;
    p.cfg.CanvasScale = 1;
    p.cfg.RotateStart = 0;
    p.cfg.RotateStep = 0;
}

} // namespace

TEST(ProjectLayout, GridCellsGetPositionsAndDefaults)
{
    // A row left from an earlier, taller layout keeps its content.
    SetGrid(5, 4, 10, 10);
    mproject->Cell_Reset();
    mproject->Cells[3][1].TileID = 42;
    mproject->Cells[3][1].PriLevel = 2;

    // The second layout has fewer rows. The value put in row 1 before Cell_Reset must give way to
    // the defaults, while row 3 lies outside the new layout.
    SetGrid(3, 4, 10, 5, 1, 1);
    mproject->Cells[1][2].TileID = 7;
    mproject->Cells[1][2].PriLevel = 3;
    mproject->Cell_Reset();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const TCell& c = mproject->Cells[y][x];
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(c.CellX, x);
            EXPECT_EQ(c.CellY, y);
            EXPECT_EQ(c.TileID, -1);
            EXPECT_EQ(c.PriLevel, 1);
            EXPECT_TRUE(c.enable);
            // Each cell steps by its size plus the gap, 11 across and 6 down, so cell (2, 1) spans
            // {22, 6, 32, 11}.
            EXPECT_EQ(c.CellRectReal, (TRectF{x * 11.0f, y * 6.0f, x * 11.0f + 10, y * 6.0f + 5}));
            EXPECT_EQ(c.CellPolyReal.Count, 4);
        }
    // A grid layout records no ring cells.
    EXPECT_EQ(mproject->cfg.AddonTilesCount, 0);
    EXPECT_EQ(mproject->Cells[3][1].TileID, 42);
    EXPECT_EQ(mproject->Cells[3][1].PriLevel, 2);
}

TEST(ProjectLayout, GridRectanglesFollowThePatternAndCanvasScale)
{
    SetGrid(2, 2, 10, 5, 1, 1);
    TpatternCfg brick = Pattern_Default();
    // With two vertical groups, row 1 takes the settings of CellGroup[1][0]. Its Hoffset of 0.5
    // moves that row half a cell width, 5 units, to the right, as the expected rectangles show.
    brick.VertGroupCount = 2;
    brick.CellGroup[1][0].Hoffset = 0.5;
    mproject->patterncfg = brick;
    mproject->cfg.CanvasScale = 2;
    mproject->Cell_Reset();
    EXPECT_EQ(mproject->Cells[1][0].CellRectReal, (TRectF{5, 6, 15, 11}));
    EXPECT_EQ(mproject->Cells[1][1].CellRectReal, (TRectF{16, 6, 26, 11}));
    // CellRect is CellRectReal times the canvas scale of 2, so {16, 6, 26, 11} becomes {32, 12,
    // 52, 22}, and the centre is the midpoint (21, 8.5).
    EXPECT_EQ(mproject->Cells[1][1].CellRect, (TRectF{32, 12, 52, 22}));
    EXPECT_EQ(mproject->Cells[1][1].CellCenterReal, (TPointF{21, 8.5f}));
    // The project size reaches the farthest cell edge: 26 across because of the shifted row, and
    // 11 down with no trailing gap.
    const TPointF size = mproject->GetProjectSize();
    EXPECT_FLOAT_EQ(size.X, 26);
    EXPECT_FLOAT_EQ(size.Y, 11);
}

TEST(ProjectLayout, RingsAreEquallySpacedWithWholeDegreeStart)
{
    // Three rings of radius 100, 164 and 228. Their counts, 9, 15 and 21, are all multiples of the
    // divisor 3 and add up to 45.
    SetRings(3, 100, 64, 64, 3);
    // The seed makes the run repeatable. The loop reads each ring's start angle back from its
    // first cell rather than assuming one.
    RandSeed(3);
    mproject->Cell_Reset();
    ASSERT_EQ(mproject->cfg.AddonTilesCount, 45);
    EXPECT_EQ(mproject->GetProjectCellCount(), 45);
    const int counts[3] = {9, 15, 21};
    int k = 0;
    for (int ring = 0; ring < 3; ++ring) {
        const double r = 100 + 64.0 * ring;
        const TCell& first = mproject->AddonTiles[k];
        const double measured = std::atan2(first.CellCenterReal.Y - 500.0, first.CellCenterReal.X - 500.0);
        // atan2 answers in -pi .. pi, so adding 360 degrees before fmod maps a result such as -30
        // to 330.
        const double deg = std::fmod(measured * 180 / std::numbers::pi + 360, 360);
        EXPECT_NEAR(deg, std::round(deg), 1e-3);
        EXPECT_LT(std::round(deg), 180);
        const double a0 = std::round(deg) * std::numbers::pi / 180;
        for (int j = 0; j < counts[ring]; ++j, ++k) {
            const TCell& c = mproject->AddonTiles[k];
            SCOPED_TRACE(testing::Message() << "ring " << ring << " cell " << j);
            EXPECT_EQ(c.CellAID, k);
            EXPECT_TRUE(c.enable);
            EXPECT_EQ(c.TileID, -1);
            EXPECT_EQ(c.CellShape, 20);
            const double angle = a0 + j * 2 * std::numbers::pi / counts[ring];
            EXPECT_NEAR(c.CellCenterReal.X, 500 + r * std::cos(angle), 1e-3);
            EXPECT_NEAR(c.CellCenterReal.Y, 500 + r * std::sin(angle), 1e-3);
            // remainder folds the difference into -pi .. pi, so a rotation a full turn away from
            // the tangent direction, angle plus pi/2, still passes.
            EXPECT_NEAR(std::remainder(c.Rotate - (std::numbers::pi / 2 + angle), 2 * std::numbers::pi), 0, 1e-9);
            EXPECT_FLOAT_EQ(c.CellRectReal.Width(), 20);
        }
    }
    // The slot just past the last laid-out cell stays disabled.
    EXPECT_FALSE(mproject->AddonTiles[45].enable);
}

TEST(ProjectLayout, RingLayoutStopsAt5001Cells)
{
    SetRings(60, 100, 20, 5, 0);
    // The count is taken before Cell_Reset and checked again after it. GetProjectCellCount
    // therefore reports the whole layout, not the 5001 cells stored.
    const int full = mproject->GetProjectCellCount();
    mproject->Cell_Reset();
    EXPECT_GT(full, 5001);
    EXPECT_EQ(mproject->cfg.AddonTilesCount, 5001);
    EXPECT_EQ(mproject->AddonTiles[5000].CellAID, 5000);
    EXPECT_EQ(mproject->GetProjectCellCount(), full);
}

TEST(ProjectLayout, MainSizeUpdateConvertsUnitsAndFitsThePreview)
{
    TprojectCFG& c = mproject->cfg;
    // 100 mm at 254 pixels per inch is 100 / 25.4 * 254 = 1000 pixels, and the 2.54 mm cell is
    // 25.4 pixels.
    c.CanvasUnit = Unit_Millimetre;
    c.CanvasPPI = 254;
    c.FullWidthF = 100;
    c.FullHeightF = 50;
    c.CellWdf = 2.54;
    c.CellHtf = 2.54;
    c.PreviewBMPsize = 8000;
    c.CellPlanBMPsizeWD = 500;
    c.CellPlanBMPsizeHT = 500;
    mproject->MainSize_Update();
    EXPECT_DOUBLE_EQ(c.FullWidthPX, 1000);
    EXPECT_DOUBLE_EQ(c.CellWdPx, 25.4);
    // The 1000 by 500 picture is fitted to the preview size of 8000, giving 8000 by 4000 and a
    // canvas scale of 8000 / 100 = 80 per millimetre. The cell plan's 500 over the 100 mm width
    // gives 5.
    EXPECT_DOUBLE_EQ(c.WidthPx, 8000);
    EXPECT_DOUBLE_EQ(c.HeightPx, 4000);
    EXPECT_DOUBLE_EQ(c.CanvasScale, 80);
    EXPECT_DOUBLE_EQ(c.CellPlanScale, 5);

    c.CanvasUnit = Unit_Pixel;
    c.FullWidthF = 4000;
    c.FullHeightF = 2000;
    // In pixels, the 4000 wide canvas needs a scale of 2 to reach the same 8000.
    mproject->MainSize_Update();
    EXPECT_DOUBLE_EQ(c.WidthPx, 8000);
    EXPECT_DOUBLE_EQ(c.HeightPx, 4000);
    EXPECT_DOUBLE_EQ(c.CanvasScale, 2.0);
    EXPECT_DOUBLE_EQ(c.PreviewScale, 1.0);

    c.CanvasUnit = Unit_Inch;
    c.CanvasPPI = 300;
    c.FullWidthF = 0; // no width: no scale, and no division by zero
    mproject->MainSize_Update();
    EXPECT_DOUBLE_EQ(c.CanvasScale, 0);
}

TEST(ProjectLayout, GridHitTestHonoursEdgesAndGaps)
{
    // Columns start at 0, 12 and 24 and rows at 0 and 12. Each cell covers ten units from its
    // start, so points 10 and 11 fall outside.
    SetGrid(2, 3, 10, 10, 2, 2);
    mproject->Cell_Reset();
    struct Case {
        float x, y;
        TPoint expected;
    } cases[] = {
        {5, 5, {0, 0}},      {0, 0, {0, 0}},       {10, 5, {-1, -1}}, // right edge is outside
        {11, 5, {-1, -1}},   {12, 5, {1, 0}},      {5, 10, {-1, -1}},
        {25, 13, {2, 1}},    {-1, 5, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(mproject->Cell_GetIdByMouse(c.x, c.y, 1.0f), c.expected);
    }
    // The scale divides the point first.
    EXPECT_EQ(mproject->Cell_GetIdByMouse(50, 26, 2.0f), (TPoint{2, 1}));
    // A disabled cell is not hit.
    mproject->Cells[0][0].enable = false;
    // With cell (0, 0) disabled, both calls miss, whatever scale is passed.
    EXPECT_EQ(mproject->Cell_GetIdByMouse(5, 5, 1.0f), (TPoint{-1, -1}));
    EXPECT_EQ(mproject->Cell_GetIdByMouse(5, 5, 0.0f), (TPoint{-1, -1}));
}

TEST(ProjectLayout, RingHitTestFindsNearestCell)
{
    // Two rings with no divisor. Cell 3 is probed one unit off its centre.
    SetRings(2, 100, 64, 64, 0);
    mproject->Cell_Reset();
    const TCell& c = mproject->AddonTiles[3];
    // The general hit test reports a ring cell by its index in X, with -1 in Y.
    EXPECT_EQ(mproject->Cell_GetIdByMouse(c.CellCenterReal.X + 1, c.CellCenterReal.Y, 1.0f), (TPoint{3, -1}));
    EXPECT_EQ(mproject->Cell_GetAddonIdByMouse(c.CellCenterReal.X + 1, c.CellCenterReal.Y, 1.0f), 3);
    // Far away: the nearest ring cell still answers the general hit test.
    EXPECT_GE(mproject->Cell_GetIdByMouse(100000, 100000, 1.0f).X, 0);
    // The far point that the general test still maps to a ring cell is refused here. The two calls
    // therefore differ on how far from a cell a point may lie.
    EXPECT_EQ(mproject->Cell_GetAddonIdByMouse(100000, 100000, 1.0f), -1);
}

TEST(ProjectLayout, ClearTileIdTouchesOnlyLaidOutCells)
{
    SetGrid(2, 2, 10, 10);
    mproject->Cell_Reset();
    mproject->Cells[0][0].TileID = 5;
    mproject->Cells[1][1].TileID = 6;
    mproject->Cells[2][0].TileID = 9; // outside the layout
    // Only the Vcc by Hcc cells, here 2 by 2, are cleared.
    mproject->cell_ClearTileID();
    EXPECT_EQ(mproject->Cells[0][0].TileID, -1);
    EXPECT_EQ(mproject->Cells[1][1].TileID, -1);
    EXPECT_EQ(mproject->Cells[2][0].TileID, 9);
}

TEST(ProjectLayout, CountsBeyondCapacityNeverReachTheArrays)
{
    SetGrid(500, 500, 1, 1);
    mproject->Cell_Reset(); // must not write outside the grid
    // The cell at row 99, column 100 is still laid out, with its column as CellX.
    EXPECT_EQ(mproject->Cells[99][100].CellX, 100);
    // The counts go back to zero so later tests do not start from this oversized layout.
    mproject->cfg.Vcc = 0;
    mproject->cfg.Hcc = 0;
}
