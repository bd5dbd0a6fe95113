// What the wizard's size and option controls write into the project's
// configuration and the options record, and the status line a render leaves.
#include "WizardSettings.h"

#include "EngineState.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "RenderStatus.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Every test here reads its controls into the project pointed to by mproject, so SetUp puts that
// project's configuration, pattern configuration and SizeChanged flag back to their defaults;
// otherwise one test's values would carry into the next. The C locale makes the decimal point and
// group separators in the expected strings independent of the machine.
class SizeSettings : public testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        mproject->cfg = TprojectCFG{};
        mproject->patterncfg = Pattern_Default();
        mproject->SizeChanged = false;
    }
    // Restores the system locale so tests outside this fixture format numbers as the user's
    // machine would.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(SizeSettings, GridFromTheDefaultControls)
{
    // Only the plan area is set; every other control keeps its default-constructed value, which
    // these expectations treat as the wizard's defaults.
    TSizeControls c;
    c.CellPlanWidth = 600;
    c.CellPlanHeight = 400;
    // ReadSizeSettings writes the configuration into the project as a side effect and returns only
    // the texts shown to the user.
    const TSizeTexts texts = ReadSizeSettings(c, *mproject);
    const TprojectCFG& cfg = mproject->cfg;

    EXPECT_EQ(cfg.ProjectPatternType, PatternType_Grid);
    EXPECT_EQ(cfg.Hcc, 48);
    EXPECT_EQ(cfg.Vcc, 48);
    EXPECT_EQ(cfg.CellWdf, 60);
    EXPECT_EQ(cfg.CellWdPx, 60);
    EXPECT_EQ(cfg.CellgapwdF, 2);
    EXPECT_DOUBLE_EQ(cfg.SrcColorEnhance, 1.2);
    EXPECT_EQ(cfg.CanvasUnit, Unit_Pixel);
    EXPECT_EQ(cfg.CanvasPPI, 100);
    EXPECT_EQ(cfg.PreviewBMPsize, 8000);
    // 47 gaps of 2 and 48 cells of 60.
    EXPECT_FLOAT_EQ(cfg.FullWidthF, 2974);
    EXPECT_FLOAT_EQ(cfg.FullHeightF, 2974);
    // WidthPx is the preview bitmap size of 8000, not the 2974 of the mosaic itself, so the pixel
    // width follows PreviewBMPsize.
    EXPECT_FLOAT_EQ(cfg.WidthPx, 8000);
    // The scale is the plan height 400 over the 2974 mosaic, the smaller of the two ratios
    // (600/2974 is larger), so the square mosaic fits the 600 x 400 plan.
    EXPECT_FLOAT_EQ(cfg.CellPlanScale, 400.0 / 2974);
    EXPECT_TRUE(mproject->SizeChanged);
    EXPECT_EQ(mproject->SizeUnitStr, QStringLiteral("pixel"));

    EXPECT_EQ(texts.MosaicSize, QStringLiteral("Mosaic Size 8000 x 8000pixel"));
    // The tile count 2304 is 48 x 48; the memo prints sizes with two decimals, while the
    // MosaicSize line above uses the 8000 pixel preview size with none.
    const QStringList memo = {
        QStringLiteral("Tile Size 60.00 x 60.00pixel"),
        QStringLiteral("Gap Size 2.00 x 2.00pixel"),
        QStringLiteral("Tile Count 2304"),
        QStringLiteral("Mosaic Size 2974.00 x 2974.00pixel"),
        QStringLiteral("-------"),
        QStringLiteral("Full Image Size 2974 x 2974Pixels"),
        QStringLiteral("Max Pixel Size is limited to 8192; // According DirectX 10 specification. "),
    };
    EXPECT_EQ(texts.Memo, memo);
}

TEST_F(SizeSettings, NumbersFollowTheUsersLocale)
{
    // Set after SetUp, so only this test runs in German, where the comma is the decimal separator;
    // TearDown restores the system locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TSizeControls c;
    c.HorzGap = 0;
    c.TileWidth = 1500; // no group separator in 1500,00
    const TSizeTexts texts = ReadSizeSettings(c, *mproject);
    // Only the width and the horizontal gap were changed, so the height keeps its default 60 and
    // the vertical gap its default 2.
    EXPECT_EQ(texts.Memo[0], QStringLiteral("Tile Size 1500,00 x 60,00pixel"));
    EXPECT_EQ(texts.Memo[1], QStringLiteral("Gap Size 0,00 x 2,00pixel"));
}

TEST_F(SizeSettings, RingsByTileShape)
{
    // Each shape code comes with the rotate count and angle it should produce; count times angle
    // is a full turn (12 x 30, 4 x 90, 3 x 120), except the hexagon, which is not turned at all.
    struct Case {
        const char* name;
        int32_t shape;
        int32_t rotateCount, rotateAngle;
    } cases[] = {
        {"Caps", 20, 12, 30}, {"Rect", 10, 4, 90}, {"T", 30, 3, 120}, {"R", 40, 4, 90}, {"hexagon", 60, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TSizeControls c;
        c.LayoutTab = LayoutTab_Circles;
        c.CircleTileShape = k.shape;
        c.CircleCount = 3;
        c.TangentRotateDeg = 90;
        c.RotateStepDeg = 45;
        // The grid counts are ignored in ring layout, which is why Hcc and Vcc come out 0.
        c.HorzCount = 20; // not read for rings
        const TSizeTexts texts = ReadSizeSettings(c, *mproject);
        const TprojectCFG& cfg = mproject->cfg;
        EXPECT_EQ(cfg.ProjectPatternType, PatternType_Circles);
        EXPECT_EQ(cfg.Hcc, 0);
        EXPECT_EQ(cfg.Vcc, 0);
        EXPECT_EQ(cfg.BaseTileShape, k.shape);
        EXPECT_EQ(cfg.BaseTileRotateCount, k.rotateCount);
        EXPECT_EQ(cfg.BaseTileRotateAngle, k.rotateAngle);
        EXPECT_EQ(cfg.CircleCount, 3);
        EXPECT_EQ(cfg.Commondivisor, 3);
        // Ring radii start at Rstart and grow by Rinc: 100, 164 and 228 for three rings, the last
        // being the outer radius.
        EXPECT_EQ(cfg.Rstart, 100);
        EXPECT_EQ(cfg.Rinc, 64);
        EXPECT_EQ(cfg.CellSpace, 64);
        // The degree controls are converted to radians: 90 becomes pi/2 and 45 becomes pi/4.
        EXPECT_DOUBLE_EQ(cfg.RotateStart, std::numbers::pi / 2);
        EXPECT_DOUBLE_EQ(cfg.RotateStep, std::numbers::pi / 4);
        // Outer radius 228, plus one cell: 2 x 228 + 60.
        EXPECT_FLOAT_EQ(cfg.FullWidthF, 516);
        // Rings of 9, 15 and 21 cells.
        EXPECT_EQ(texts.Memo[2], QStringLiteral("Tile Count 45"));
        EXPECT_TRUE(mproject->SizeChanged);
    }
}

// A grid read after a ring read resets the tile shape to 0, but leaves the ring fields alone; the
// 20 checked below is the ring count control's default, stored by the first read.
TEST_F(SizeSettings, GridAfterRoundRingTilesMatchesUnturned)
{
    TSizeControls c;
    c.LayoutTab = LayoutTab_Circles;
    c.CircleTileShape = 20;
    ReadSizeSettings(c, *mproject);
    ASSERT_EQ(mproject->cfg.BaseTileShape, 20);
    c.LayoutTab = LayoutTab_Grid;
    ReadSizeSettings(c, *mproject);
    EXPECT_EQ(mproject->cfg.BaseTileShape, 0);
    EXPECT_EQ(mproject->cfg.CircleCount, 20) << "the ring fields keep their values";
}

TEST(RenderSettings, DefaultsAreTheWizardDefaults)
{
    TRenderOption current;
    // Shows that a field with no control is copied from the current record rather than reset.
    current.Draw_MonoCellImage = true; // no control: kept from the project
    const TRenderOption o = ReadRenderOptions(TRenderControls{}, current);
    TRenderOption want;
    want.Rpt_useall = false;
    want.Rpt_LimitMin = false;
    want.Rpt_LimitMax = true;
    want.Rpt_LimitRadius = true;
    want.Rpt_min = 1;
    want.Rpt_max = 50;
    want.Rpt_radius = 1;
    want.Random_level = 15;
    // The same float value appears for both weights because the default controls give both weights
    // the same value.
    want.R_WeightofL = 0.7950819730758667f;
    want.R_WeightofC = 0.7950819730758667f;
    want.R_EnableDither = true;
    want.R_ditherLevel = 1.0f;
    want.R_Scanline = false;
    want.R_RGBmatch = false;
    want.Draw_BG_Mainbackground = false;
    want.Draw_BGcolor = 0xFFFFF8DC;
    want.Draw_alphaLevel = 0.25;
    // The colour adjustment is a double that holds 0.4 rounded to float, so the exact comparison
    // holds.
    want.Draw_ColorAdj = static_cast<double>(0.4f);
    want.Draw_MonoCellImage = true;
    // The records are compared as a whole, so a field that is not listed here must still equal its
    // default.
    EXPECT_TRUE(o == want);
}

TEST(RenderSettings, ControlsToOptions)
{
    TRenderControls c;
    c.ScanLine = true;
    c.RGBMatch = true;
    // Dithering stays enabled even though its level is 0, so level and switch are read
    // independently.
    c.DitherLevel = 0; // on at level 0
    // 1.9 becomes a Random_level of 1, so the fraction is dropped rather than rounded.
    c.RandomLevel = 1.9f;
    c.RepeatMinOn = true;
    c.RepeatMin = 3;
    c.RepeatMaxOn = false;
    c.RepeatRadius = 0;
    c.WeightL = 5;
    c.WeightC = 0.5;
    c.MainImageBackground = true;
    c.BackgroundColor = 0xFF102030;
    TRenderOption o = ReadRenderOptions(c, TRenderOption{});
    EXPECT_TRUE(o.R_Scanline);
    EXPECT_TRUE(o.R_RGBmatch);
    EXPECT_TRUE(o.R_EnableDither);
    EXPECT_EQ(o.R_ditherLevel, 0.0f);
    EXPECT_EQ(o.Random_level, 1);
    EXPECT_TRUE(o.Rpt_LimitMin);
    EXPECT_EQ(o.Rpt_min, 3);
    EXPECT_FALSE(o.Rpt_LimitMax);
    EXPECT_EQ(o.Rpt_radius, 0);
    EXPECT_EQ(o.R_WeightofL, 5.0f);
    EXPECT_EQ(o.R_WeightofC, 0.5f);
    EXPECT_TRUE(o.Draw_BG_Mainbackground);
    EXPECT_EQ(o.Draw_BGcolor, 0xFF102030u);

    // Unchecking "Enable Color Enhance" or "Enable Alpha Blend" turns the step off.
    c.ColorEnhanceOn = false;
    c.AlphaBlendOn = false;
    // A fresh record is passed each time, so nothing from the earlier read can leak into this one.
    o = ReadRenderOptions(c, TRenderOption{});
    EXPECT_EQ(o.Draw_ColorAdj, 0.0);
    EXPECT_EQ(o.Draw_alphaLevel, 0.0);

    // A minimum lowered by the search is read afresh.
    TRenderOption lowered = o;
    lowered.Rpt_min = 2;
    // The minimum comes from the control (3), not from the record passed in, which holds 2.
    EXPECT_EQ(ReadRenderOptions(c, lowered).Rpt_min, 3);
}

TEST(RenderSettings, ValueLabels)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(DitherLevelText(100), QStringLiteral("100%"));
    // 49.9 shows as 49%, so the fraction is truncated rather than rounded.
    EXPECT_EQ(DitherLevelText(49.9f), QStringLiteral("49%"));
    EXPECT_EQ(TrackValueText(15), QStringLiteral("15.00"));
    EXPECT_EQ(TrackValueText(0.4f), QStringLiteral("0.40"));
    QLocale::setDefault(QLocale::system());
}

} // namespace

TEST(RenderStatus, SaysHowManyCellsHaveNoTileAndWhy)
{
    // Worked cases: with 60 tiles of at most 50 uses each, 3000 cells can be filled, leaving 7100
    // of 10100 empty, and any extra empty cells are put down to the radius. In the painted case,
    // 20 painted cells leave 110 of the 130; 2 tiles fill 100 of those, so 10 stay empty, which
    // gives 30 with the painted ones. The radius is off there, so no radius clause appears. With 4
    // tiles there are 200 uses for 120 cells, so the max clause is left out.
    struct Case {
        const char* what;
        TEmptyCells cells; // cells, empty, marked, enabled tiles
        bool limitMax;
        bool limitRadius;
        const char* text;
    } cases[] = {
        {"all filled", {120, 0, 0, 30}, true, true, ""},
        {"the largest grid, 60 tiles of at most 50 uses", {10100, 7100, 0, 60}, true, true,
         "7100 cells without a tile: 60 tiles at most 50 times each (\"Limit Max tile count\") fill only 3000 cells."},
        {"the radius leaves some more", {10100, 7102, 0, 60}, true, true,
         "7102 cells without a tile: 60 tiles at most 50 times each (\"Limit Max tile count\") fill only 3000 cells; "
         "the repeat radius of 1 left no tile for 2 more."},
        {"enough uses, the radius alone", {120, 1, 0, 4}, true, true,
         "1 cell without a tile: the repeat radius of 1 left no tile for 1."},
        {"painted cells only", {120, 5, 5, 30}, true, true, "5 cells without a tile: 5 painted \"Do Not Fill Me!\"."},
        {"painted cells are not counted as room", {130, 30, 20, 2}, true, false,
         "30 cells without a tile: 20 painted \"Do Not Fill Me!\"; 2 tiles at most 50 times each (\"Limit Max tile "
         "count\") fill only 100 cells."},
        {"no tile enabled", {120, 120, 0, 0}, true, true, "120 cells without a tile: no tile of the library is enabled."},
        {"no limits at all", {120, 2, 0, 30}, false, false, "2 cells without a tile: the search found no tile for 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All other option fields keep their defaults; only the two limits and their values differ
        // between cases.
        TRenderOption o;
        o.Rpt_LimitMax = c.limitMax;
        o.Rpt_max = 50;
        o.Rpt_LimitRadius = c.limitRadius;
        o.Rpt_radius = 1;
        EXPECT_EQ(EmptyCells_Text(c.cells, o).toStdString(), c.text);
    }
}
