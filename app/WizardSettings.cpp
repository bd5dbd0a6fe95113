/*
 * Turns the wizard's control values into engine configuration, and that configuration back into
 * display texts. SizeSettingsCfg copies the current configuration, overwrites the fields the size
 * controls own, then lets Project_Size and Project_MainSizeUpdate work out the derived sizes.
 * ReadSizeSettings stores that result in the project and formats it with SizeSettingsTexts.
 * ReadRenderOptions follows the same copy-and-overwrite pattern for render options, and the ring
 * shape table maps list entries to shape codes and their turns.
 */
#include "WizardSettings.h"

#include "LocaleNumbers.h"
#include "MosaicProject.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace {

int32_t TruncCount(double v, int32_t lo, int32_t hi)
{
    // Casting NaN or infinity to int would be undefined, so they become lo; finite values are
    // truncated toward zero and then clamped, so 47.9 gives 47 and -3.5 with lo 0 gives 0.
    if (!std::isfinite(v))
        return lo;
    return static_cast<int32_t>(std::clamp(std::trunc(v), double(lo), double(hi)));
}

double Radians(double degrees)
{
    return std::numbers::pi * degrees / 180;
}

} // namespace

TRingTurns RingTileTurns(int32_t shape)
{
    // Each count times its step is a full turn (4 x 90, 12 x 30, 3 x 120); shapes not listed get
    // one turn of 0 degrees, meaning the tile is matched unturned.
    switch (shape) {
    case Shape_Rect10:
        return {4, 90};
    case Shape_Ellipse:
        return {12, 30};
    case Shape_TriangleUp:
        return {3, 120};
    case Shape_Rhombus:
        return {4, 90};
    default:
        return {1, 0};
    }
}

namespace {

// This order is the order of the ring shape list; both lookups below index this array, so they are
// inverses for the listed shapes.
const int32_t RingItemShapes[] = {Shape_Ellipse, Shape_Rect10, Shape_TriangleUp, Shape_Rhombus};
constexpr int RingItemCount = static_cast<int>(std::size(RingItemShapes));

} // namespace

int32_t RingShapeOfItem(int index)
{
    return index >= 0 && index < RingItemCount ? RingItemShapes[index] : Shape_Rect0;
}

int RingItemOfShape(int32_t shape)
{
    for (int i = 0; i < RingItemCount; ++i)
        if (RingItemShapes[i] == shape)
            return i;
    return -1;
}

namespace {

// "%4.2f" in the user's locale.
QString Length(double v)
{
    return FormatLocaleFloat(v, 4, 2);
}

} // namespace

TprojectCFG SizeSettingsCfg(const TSizeControls& c, const TprojectCFG& current, const TpatternCfg& pattern)
{
    // Starting from current keeps every field the controls do not own; width and height go into
    // both the pixel and the float cell fields.
    TprojectCFG cfg = current;
    cfg.CellWdPx = c.TileWidth;
    cfg.CellWdf = c.TileWidth;
    cfg.CellHtPx = c.TileHeight;
    cfg.CellHtf = c.TileHeight;
    cfg.CellgapwdF = c.HorzGap;
    cfg.CellgaphtF = c.VertGap;
    const bool rings = c.LayoutTab == LayoutTab_Circles;
    cfg.ProjectPatternType = rings ? PatternType_Circles : PatternType_Grid;
    if (!rings) {
        cfg.Hcc = TruncCount(c.HorzCount, 0, MaxGridCols);
        cfg.Vcc = TruncCount(c.VertCount, 0, MaxGridRows);
        // Round ring tiles make the search try every tile turned; a grid
        // chosen after them would get turned tiles in its cells.
        cfg.BaseTileShape = Shape_Rect0;
    } else {
        // Rings have no grid counts, so these are zeroed rather than kept from an earlier grid.
        cfg.Hcc = 0;
        cfg.Vcc = 0;
        cfg.BaseTileShape = c.CircleTileShape;
        const TRingTurns turns = RingTileTurns(c.CircleTileShape);
        cfg.BaseTileRotateCount = turns.Count;
        cfg.BaseTileRotateAngle = turns.AngleDeg;
        cfg.CircleCount = TruncCount(c.CircleCount, 0, INT32_MAX);
        cfg.Commondivisor = TruncCount(c.StepDivisor, 0, INT32_MAX);
        cfg.Rstart = c.RadiusStart;
        cfg.Rinc = c.RadiusInc;
        cfg.CellSpace = c.TangentSpace;
        // Angles are entered in degrees but stored in radians: 90 becomes pi/2.
        cfg.RotateStart = Radians(c.TangentRotateDeg);
        cfg.RotateStep = Radians(c.RotateStepDeg);
    }
    cfg.SrcColorEnhance = c.Enhance;
    // Project_Size reads the layout, gap and ring fields written above, so it must come after
    // them; Project_MainSizeUpdate runs last and sees every field this function set.
    const TPointF size = Project_Size(cfg, pattern);
    cfg.FullWidthF = size.X;
    cfg.FullHeightF = size.Y;
    cfg.CanvasUnit = c.UnitIndex;
    cfg.CanvasPPI = c.PPI;
    // The preview size is fixed and does not come from any control.
    cfg.PreviewBMPsize = 8000;
    cfg.CellPlanBMPsizeWD = c.CellPlanWidth;
    cfg.CellPlanBMPsizeHT = c.CellPlanHeight;
    Project_MainSizeUpdate(cfg);
    return cfg;
}

bool SameCellLayout(const TprojectCFG& a, const TpatternCfg& pa, const TprojectCFG& b, const TpatternCfg& pb)
{
    // Copies a and takes b's values for the four fields allowed to differ, so the full equality
    // below fails on any other field.
    TprojectCFG layout = a;
    layout.SrcColorEnhance = b.SrcColorEnhance;
    layout.CellPlanBMPsizeWD = b.CellPlanBMPsizeWD;
    layout.CellPlanBMPsizeHT = b.CellPlanBMPsizeHT;
    layout.CellPlanScale = b.CellPlanScale;
    return layout == b && pa == pb;
}

TSizeTexts SizeSettingsTexts(const TprojectCFG& cfg, const QString& unit)
{
    TSizeTexts texts;
    // Pixel sizes are truncated for display, so 2880.7 shows as 2880.
    texts.MosaicSize = QStringLiteral("Mosaic Size %1 x %2%3")
                           .arg(TruncCount(cfg.WidthPx, INT32_MIN, INT32_MAX))
                           .arg(TruncCount(cfg.HeightPx, INT32_MIN, INT32_MAX))
                           .arg(unit);
    texts.Memo << QStringLiteral("Tile Size ") + Length(cfg.CellWdf) + QStringLiteral(" x ") +
                      Length(cfg.CellHtf) + unit
               << QStringLiteral("Gap Size ") + Length(cfg.CellgapwdF) + QStringLiteral(" x ") +
                      Length(cfg.CellgaphtF) + unit
               << QStringLiteral("Tile Count %1").arg(Project_CellCount(cfg))
               << QStringLiteral("Mosaic Size ") + Length(cfg.FullWidthF) + QStringLiteral(" x ") +
                      Length(cfg.FullHeightF) + unit
               << QStringLiteral("-------")
               << QStringLiteral("Full Image Size %1 x %2Pixels")
                      .arg(TruncCount(cfg.FullWidthPX, INT32_MIN, INT32_MAX))
                      .arg(TruncCount(cfg.FullHeightpx, INT32_MIN, INT32_MAX))
               << QStringLiteral("Max Pixel Size is limited to 8192; // According DirectX 10 specification. ");
    return texts;
}

TSizeTexts ReadSizeSettings(const TSizeControls& c, TMosaicProject& project)
{
    // The texts are formatted from the stored configuration, so they show exactly what the project
    // now holds.
    project.cfg = SizeSettingsCfg(c, project.cfg, project.patterncfg);
    project.SizeUnitStr = c.UnitText;
    project.SizeChanged = true;
    return SizeSettingsTexts(project.cfg, project.SizeUnitStr);
}

TRenderOption ReadRenderOptions(const TRenderControls& c, const TRenderOption& current)
{
    TRenderOption o = current;
    o.R_Scanline = c.ScanLine;
    o.R_EnableDither = c.Dither;
    // The control's percent becomes a fraction: 75 gives 0.75.
    o.R_ditherLevel = c.DitherLevel / 100;
    o.R_RGBmatch = c.RGBMatch;
    o.R_WeightofL = c.WeightL;
    o.R_WeightofC = c.WeightC;
    o.Random_level = TruncCount(c.RandomLevel, INT32_MIN, INT32_MAX);
    o.Rpt_useall = c.UseAll;
    o.Rpt_LimitMin = c.RepeatMinOn;
    o.Rpt_min = TruncCount(c.RepeatMin, INT32_MIN, INT32_MAX);
    o.Rpt_LimitMax = c.RepeatMaxOn;
    o.Rpt_max = TruncCount(c.RepeatMax, INT32_MIN, INT32_MAX);
    o.Rpt_LimitRadius = c.RepeatRadiusOn;
    o.Rpt_radius = TruncCount(c.RepeatRadius, INT32_MIN, INT32_MAX);
    // An unchecked box writes 0.0 while the slider keeps its value, so checking the box again
    // brings back the earlier level.
    o.Draw_ColorAdj = c.ColorEnhanceOn ? static_cast<double>(c.ColorAdj) : 0.0;
    o.Draw_alphaLevel = c.AlphaBlendOn ? static_cast<double>(c.AlphaLevel) : 0.0;
    o.Draw_BG_Mainbackground = c.MainImageBackground;
    o.Draw_BGcolor = c.BackgroundColor;
    return o;
}

QString DitherLevelText(float value)
{
    // Truncated, not rounded: 99.9 shows as "99%".
    return QString::number(TruncCount(value, INT32_MIN, INT32_MAX)) + QLatin1Char('%');
}

QString TrackValueText(float value)
{
    return FormatLocaleFloat(value, 2, 2);
}
