// Colour range histograms: counting library and project colours into bins,
// and the wheel and ring charts drawn from them.
#include "ColorRange.h"

#include "Colors.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

int Total(const TColorRange& range)
{
    return std::accumulate(&range.HUE[0], &range.HUE[0] + 61, 0);
}

int TotalRgb(const TColorRange& range)
{
    return std::accumulate(&range.RGB[0][0][0], &range.RGB[0][0][0] + 6 * 6 * 6, 0);
}

int TotalHsb(const TColorRange& range)
{
    return std::accumulate(&range.HSB[0][0][0], &range.HSB[0][0][0] + 61 * 3 * 3, 0);
}

bool SameCounts(const TColorRange& a, const TColorRange& b)
{
    return std::memcmp(&a, &b, sizeof(TColorRange)) == 0;
}

void ExpectPixelNear(const QImage& img, int x, int y, Rgb want, int tolerance = 3)
{
    SCOPED_TRACE(testing::Message() << "pixel (" << x << ", " << y << ")");
    ASSERT_TRUE(img.valid(x, y));
    const Rgb got = ChannelsOf(img.pixel(x, y));
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

constexpr Rgb White{255, 255, 255};

// Every test starts from empty libraries and a project without cells, and
// leaves them so.
class ColorRangeTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        MainTilelib->Count = 0;
        EditTilelib->Count = 0;
        mproject->cfg.Vcc = 0;
        mproject->cfg.Hcc = 0;
        mproject->cfg.AddonTilesCount = 0;
        mproject->SizeChanged = false;
    }

    static void SetTiles(TTilelib& lib, std::initializer_list<TAlphaColor> colors)
    {
        lib.Count = 0;
        for (TAlphaColor c : colors) {
            lib.items[lib.Count].ICinfo.ci1.rgb = c;
            lib.ItemEnable[lib.Count] = false; // disabled tiles count as well
            ++lib.Count;
        }
    }

    static TColorRange RangeOfOneColour(int r, int g, int b)
    {
        SetTiles(*MainTilelib, {ARGB_Make(r, g, b, 255)});
        return ColorRange_FromTilelib(ColorRangeLib_Main);
    }
};

} // namespace

// One colour lands in exactly one bin of each histogram; the cases sit on the
// edges of the bands and bins.
TEST_F(ColorRangeTest, OneColourFillsOneBinOfEachHistogram)
{
    struct Case {
        const char* name;
        int r, g, b;
        int rgb[3];
        int hsb[3];
        int hue;
    } cases[] = {
        {"red", 255, 0, 0, {5, 0, 0}, {0, 2, 2}, 0},
        {"grey", 128, 128, 128, {2, 2, 2}, {0, 0, 1}, 0},
        {"black", 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0},
        {"white, brightness 100", 255, 255, 255, {5, 5, 5}, {0, 0, 2}, 0},
        {"blue", 0, 0, 255, {0, 0, 5}, {40, 2, 2}, 40},
        {"green", 0, 255, 0, {0, 5, 0}, {20, 2, 2}, 20},
        {"hue 359.76", 255, 0, 1, {5, 0, 0}, {59, 2, 2}, 59},
        {"saturation 33.7", 255, 169, 169, {5, 3, 3}, {0, 0, 2}, 0},
        {"saturation 34.1", 255, 168, 168, {5, 3, 3}, {0, 1, 2}, 0},
        {"brightness 67.8", 173, 173, 173, {4, 4, 4}, {0, 0, 1}, 0},
        {"brightness 68.2", 174, 174, 174, {4, 4, 4}, {0, 0, 2}, 0},
        {"channel band edges 42/43, hue 239.65", 42, 43, 215, {0, 1, 5}, {39, 2, 2}, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TColorRange range = RangeOfOneColour(c.r, c.g, c.b);
        EXPECT_EQ(range.RGB[c.rgb[0]][c.rgb[1]][c.rgb[2]], 1);
        EXPECT_EQ(range.HSB[c.hsb[0]][c.hsb[1]][c.hsb[2]], 1);
        EXPECT_EQ(range.HUE[c.hue], 1);
        EXPECT_EQ(TotalRgb(range), 1);
        EXPECT_EQ(TotalHsb(range), 1);
        EXPECT_EQ(Total(range), 1);
    }
}

TEST_F(ColorRangeTest, CountsEveryTileOfTheSelectedLibraryAndStartsFromZero)
{
    const TAlphaColor red = ARGB_Make(255, 0, 0, 255);
    const TAlphaColor grey = ARGB_Make(128, 128, 128, 255);
    const TAlphaColor blue = ARGB_Make(0, 0, 255, 255);
    SetTiles(*MainTilelib, {red, red, grey, red});
    SetTiles(*EditTilelib, {blue});

    const TColorRange first = ColorRange_FromTilelib(ColorRangeLib_Main);
    EXPECT_EQ(first.RGB[5][0][0], 3);
    EXPECT_EQ(first.RGB[2][2][2], 1);
    EXPECT_EQ(first.HSB[0][2][2], 3);
    EXPECT_EQ(first.HSB[0][0][1], 1);
    EXPECT_EQ(first.HUE[0], 4);
    EXPECT_EQ(Total(first), 4);

    EXPECT_TRUE(SameCounts(ColorRange_FromTilelib(ColorRangeLib_Main), first)) << "a second count adds nothing";
    EXPECT_TRUE(SameCounts(ColorRange_FromTilelib(0), first)) << "selector 0 is the main library too";

    const TColorRange edit = ColorRange_FromTilelib(ColorRangeLib_Edit);
    EXPECT_EQ(edit.HUE[40], 1);
    EXPECT_EQ(Total(edit), 1);

    for (int selector : {-1, 5, 11, 30}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(Total(ColorRange_FromTilelib(selector)), 0);
        EXPECT_EQ(TotalRgb(ColorRange_FromTilelib(selector)), 0);
    }
}

// Counts come from files and callers; a count beyond the fixed arrays must
// not read past them.
TEST_F(ColorRangeTest, CountsOutsideTheCapacitiesAreCut)
{
    MainTilelib->Count = 100000;
    EXPECT_EQ(Total(ColorRange_FromTilelib(ColorRangeLib_Main)), TileCapacity);
    MainTilelib->Count = -7;
    EXPECT_EQ(Total(ColorRange_FromTilelib(ColorRangeLib_Main)), 0);

    mproject->cfg.Vcc = 1000;
    mproject->cfg.Hcc = 1000;
    mproject->cfg.AddonTilesCount = 1000000;
    EXPECT_EQ(Total(ColorRange_FromProject()), MaxGridRows * MaxGridCols + AddonCapacity);
    mproject->cfg.Vcc = -1;
    mproject->cfg.Hcc = 4;
    mproject->cfg.AddonTilesCount = -3;
    EXPECT_EQ(Total(ColorRange_FromProject()), 0);
}

TEST_F(ColorRangeTest, ProjectCountsItsGridAndRingCellsOwnColours)
{
    const TAlphaColor red = ARGB_Make(255, 0, 0, 255);
    const TAlphaColor green = ARGB_Make(0, 255, 0, 255);
    const TAlphaColor blue = ARGB_Make(0, 0, 255, 255);
    const TAlphaColor yellow = ARGB_Make(255, 255, 0, 255); // hue 60, bin 10

    TMosaicProject& p = *mproject;
    p.cfg.Vcc = 2;
    p.cfg.Hcc = 3;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            TCell& cell = p.Cells[y][x];
            const bool inLayout = y < 2 && x < 3;
            cell.ICinfo.ci1.rgb = inLayout ? red : blue; // cells outside Vcc x Hcc must not count
            cell.enable = true;
            cell.TileID = -1;
        }
    p.Cells[1][2].enable = false;        // disabled cells count
    p.Cells[0][1].ICinfo.ci1.rgb = green;
    p.Cells[0][1].TileID = 0;            // its own colour counts, not the tile's
    SetTiles(*MainTilelib, {blue});

    p.cfg.AddonTilesCount = 2;
    p.AddonTiles[0].ICinfo.ci1.rgb = yellow;
    p.AddonTiles[1].ICinfo.ci1.rgb = yellow;
    p.AddonTiles[1].enable = false;
    p.AddonTiles[2].ICinfo.ci1.rgb = blue; // beyond AddonTilesCount

    const TColorRange range = ColorRange_FromProject();
    EXPECT_EQ(range.HUE[0], 5);  // red grid cells, the disabled one included
    EXPECT_EQ(range.HUE[20], 1); // green
    EXPECT_EQ(range.HUE[10], 2); // yellow ring cells
    EXPECT_EQ(range.HUE[40], 0); // no blue at all
    EXPECT_EQ(Total(range), 8);
    EXPECT_TRUE(SameCounts(ColorRange_FromProject(), range));
}

// Where the large dot of one colour falls on each chart, and in which colour.
TEST_F(ColorRangeTest, DotsSitAtTheirHueSaturationAndBrightness)
{
    struct Case {
        const char* name;
        int r, g, b;
        int mode;
        int x, y;
        Rgb dot;
    } cases[] = {
        // Brightest band: left wheel, full saturation on radius 160.
        {"red on wheels", 255, 0, 0, ColorRangeChart_Wheels, 340, 180, {252, 2, 2}},
        {"red on ring", 255, 0, 0, ColorRangeChart_HueRing, 340, 180, {252, 2, 2}},
        // Middle brightness band: middle wheel.
        {"dark red on wheels", 128, 0, 0, ColorRangeChart_Wheels, 700, 180, {168, 1, 1}},
        // Darkest band: right wheel.
        {"very dark red on wheels", 60, 0, 0, ColorRangeChart_Wheels, 1060, 180, {84, 0, 0}},
        // Low saturation: inner radius 120.
        {"pale red on wheels", 255, 200, 200, ColorRangeChart_Wheels, 300, 180, {252, 169, 169}},
        // Hue 60 sits at 60 degrees clockwise on screen (below the centre).
        {"yellow on ring", 255, 255, 0, ColorRangeChart_HueRing, 260, 319, {252, 252, 2}},
        {"blue on ring", 0, 0, 255, ColorRangeChart_HueRing, 100, 41, {2, 2, 252}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TColorRange range = RangeOfOneColour(c.r, c.g, c.b);
        QImage bmp;
        Draw_ColorRange(bmp, range, c.mode);
        ExpectPixelNear(bmp, c.x, c.y, c.dot);

        // Without the colour the same place is plain background.
        QImage empty;
        Draw_ColorRange(empty, TColorRange{}, c.mode);
        ExpectPixelNear(empty, c.x, c.y, White);
    }
}

TEST_F(ColorRangeTest, ChartsHaveTheirSizeCirclesAndHueScale)
{
    QImage wheels(10, 10, QImage::Format_ARGB32);
    Draw_ColorRange(wheels, TColorRange{}, ColorRangeChart_Wheels);
    EXPECT_EQ(wheels.size(), QSize(1080, 360));
    QImage ring;
    Draw_ColorRange(ring, TColorRange{}, ColorRangeChart_HueRing);
    EXPECT_EQ(ring.size(), QSize(360, 360));

    // The hue scale: hue 0 (right) and hue 120 on radius 175 of every wheel.
    for (int cx : {180, 540, 900}) {
        SCOPED_TRACE(cx);
        ExpectPixelNear(wheels, cx + 175, 180, {252, 2, 2});
        ExpectPixelNear(wheels, cx - 87, 180 + 151, {2, 252, 2}, 6);
        ExpectPixelNear(wheels, cx, 180, White); // the centre stays empty
    }
    ExpectPixelNear(ring, 355, 180, {252, 2, 2});
    ExpectPixelNear(ring, 180, 180, White);

    // The circles are thin dark outlines: the innermost wheel circle (110)
    // crosses the column above each centre, the ring's circle 150 likewise.
    auto darkestAbove = [](const QImage& img, int x, int y0, int y1) {
        int darkest = 255;
        for (int y = y0; y <= y1; ++y)
            darkest = std::min(darkest, ChannelsOf(img.pixel(x, y)).r);
        return darkest;
    };
    EXPECT_LT(darkestAbove(wheels, 540, 68, 72), 140);
    EXPECT_LT(darkestAbove(ring, 180, 28, 32), 140);
    EXPECT_GT(darkestAbove(ring, 180, 34, 36), 240) << "nothing between the circles";
}

TEST_F(ColorRangeTest, OtherModesLeaveTheBitmapAsItWas)
{
    QImage bmp(50, 50, QImage::Format_ARGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            bmp.setPixel(x, y, ARGB_Make(x * 5, y * 5, 77, 200));
    const QImage before = bmp.copy();
    const TColorRange range = RangeOfOneColour(255, 0, 0);
    for (int mode : {0, 11, 30, -10}) {
        SCOPED_TRACE(mode);
        Draw_ColorRange(bmp, range, mode);
        EXPECT_EQ(bmp.size(), QSize(50, 50));
        EXPECT_TRUE(bmp == before);
    }
}

TEST_F(ColorRangeTest, CheckChartsRedrawTheProjectOnlyWhileItsSizeIsUnchanged)
{
    SetTiles(*MainTilelib, {ARGB_Make(0, 0, 255, 255)});
    mproject->cfg.Vcc = 1;
    mproject->cfg.Hcc = 1;
    mproject->Cells[0][0].ICinfo.ci1.rgb = ARGB_Make(255, 0, 0, 255);

    TColorRangeCharts charts;
    const QImage stale = SolidImage(50, 50, 0xFF336699);
    charts.ProjectWheels = stale;
    charts.ProjectRing = stale;

    mproject->SizeChanged = true;
    EXPECT_FALSE(ColorRange_DrawCheckCharts(charts));
    EXPECT_TRUE(charts.ProjectWheels == stale);
    EXPECT_TRUE(charts.ProjectRing == stale);
    EXPECT_EQ(charts.LibraryWheels.size(), QSize(1080, 360));
    ASSERT_EQ(charts.LibraryRing.size(), QSize(360, 360));
    ExpectPixelNear(charts.LibraryRing, 100, 41, {2, 2, 252}); // the library's blue

    mproject->SizeChanged = false;
    EXPECT_TRUE(ColorRange_DrawCheckCharts(charts));
    EXPECT_EQ(charts.ProjectWheels.size(), QSize(1080, 360));
    ASSERT_EQ(charts.ProjectRing.size(), QSize(360, 360));
    ExpectPixelNear(charts.ProjectRing, 340, 180, {252, 2, 2}); // the project's red
    ExpectPixelNear(charts.ProjectWheels, 340, 180, {252, 2, 2});
    ExpectPixelNear(charts.LibraryRing, 340, 180, White);
}
