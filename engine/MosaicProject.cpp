/*
 * Lays out the project's cells and works out their geometry: converts real sizes to pixels, counts
 * cells and measures the project for grid or ring layouts, places cells in Cells or AddonTiles,
 * clears tile ids, and finds the cell under the mouse. Grid loops take their bounds from Grid_Rows
 * and Grid_Cols, and ring loops from AddonCount, so counts in cfg beyond the arrays' capacity are
 * never used as indexes. Cell_Reset reads CanvasScale, which MainSize_Update computes, so CellRect
 * follows whatever scale was last computed.
 */
#include "MosaicProject.h"

#include "EngineRandom.h"
#include "EngineState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TMosaicProject::TMosaicProject()
{
    // The pattern is set before clear, which touches only cell tile ids and the search flag.
    patterncfg = Pattern_Default();
    clear();
}

void TMosaicProject::clear()
{
    // Every slot of the grid array is cleared, not just the laid-out rows; ring cells keep their
    // tile ids.
    for (auto& row : Cells)
        for (auto& cell : row)
            cell.TileID = -1;
    cfg.searchDone = false;
}

namespace {

// Real units to pixels by the project's unit; other units change nothing.
void ToPixels(int32_t unit, double ppi, double from, double& to)
{
    // Intermediate steps are carried in long double and narrowed to double only at the end; for
    // example, 25.4 mm at 300 ppi gives 300 px.
    const long double v = from;
    switch (unit) {
    case Unit_Inch:
        to = static_cast<double>(v * ppi);
        break;
    case Unit_Millimetre:
        to = static_cast<double>(v / 25.4L * ppi);
        break;
    case Unit_Pixel:
        to = from;
        break;
    // An unknown unit leaves the target unchanged, so it keeps its previous pixel value.
    default:
        break;
    }
}

// The size of (0, 0, w, h) fitted into (0, 0, boxW, boxH), keeping its aspect
// and enlarging as well as shrinking, in single precision.
void FitSize(float w, float h, float boxW, float boxH, float& fw, float& fh)
{
    // Any zero or negative size returns the input size as it is.
    if (boxW <= 0 || boxH <= 0 || w <= 0 || h <= 0) {
        fw = w;
        fh = h;
        return;
    }
    // The larger ratio decides the fit. For example, 2000x1000 in a 500 box gives ratio 4 and
    // 500x250; 100x50 gives ratio 0.2 and also 500x250.
    const float ratio = std::max(w / boxW, h / boxH);
    fw = w / ratio;
    fh = h / ratio;
}

int AddonCount(const TprojectCFG& cfg)
{
    // A negative or oversized stored count can never index past AddonTiles; at most all
    // AddonCapacity slots are visited.
    return std::clamp<int>(cfg.AddonTilesCount, 0, AddonCapacity);
}

float Distance(TPointF a, TPointF b)
{
    const float dx = a.X - b.X;
    const float dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

void Project_MainSizeUpdate(TprojectCFG& cfg)
{
    // Converts full size, cell size and gap size to pixels; each target keeps its old value under
    // an unknown unit.
    ToPixels(cfg.CanvasUnit, cfg.CanvasPPI, cfg.FullWidthF, cfg.FullWidthPX);
    ToPixels(cfg.CanvasUnit, cfg.CanvasPPI, cfg.FullHeightF, cfg.FullHeightpx);
    ToPixels(cfg.CanvasUnit, cfg.CanvasPPI, cfg.CellWdf, cfg.CellWdPx);
    ToPixels(cfg.CanvasUnit, cfg.CanvasPPI, cfg.CellHtf, cfg.CellHtPx);
    ToPixels(cfg.CanvasUnit, cfg.CanvasPPI, cfg.CellgapwdF, cfg.CellgapwdPX);
    ToPixels(cfg.CanvasUnit, cfg.CanvasPPI, cfg.CellgaphtF, cfg.cellgapHtpx);

    const float sw = static_cast<float>(cfg.FullWidthPX);
    const float sh = static_cast<float>(cfg.FullHeightpx);
    float fw, fh;
    // The preview fits into a square of PreviewBMPsize on a side. For example, a 10 in wide canvas
    // at 300 ppi is 3000 px; in a 600 preview, fw is 600 and CanvasScale becomes 60 preview pixels
    // per unit.
    FitSize(sw, sh, static_cast<float>(cfg.PreviewBMPsize), static_cast<float>(cfg.PreviewBMPsize), fw, fh);
    cfg.WidthPx = fw;
    cfg.HeightPx = fh;
    cfg.PreviewScale = 1.0;
    // A mosaic without width has no scale; 0 keeps later divisions out.
    cfg.CanvasScale = cfg.FullWidthF != 0 ? fw / cfg.FullWidthF : 0;

    // The cell plan box may be non-square; only its scale is kept, and its fitted size is
    // discarded.
    FitSize(sw, sh, static_cast<float>(cfg.CellPlanBMPsizeWD), static_cast<float>(cfg.CellPlanBMPsizeHT), fw, fh);
    cfg.CellPlanScale = cfg.FullWidthF != 0 ? fw / cfg.FullWidthF : 0;
}

int32_t Project_CellCount(const TprojectCFG& cfg)
{
    if (cfg.ProjectPatternType == PatternType_Grid)
        return cfg.Vcc * cfg.Hcc;
    if (cfg.ProjectPatternType == PatternType_Circles) {
        // The sum is kept in 64 bits and clamped, so many large rings cannot overflow the returned
        // int32.
        int64_t sum = 0;
        for (int32_t i = 0; i < cfg.CircleCount; ++i)
            sum += Circle_RingCellCount(i, cfg.Commondivisor, cfg.Rstart, cfg.Rinc, cfg.CellSpace);
        return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
    }
    // Any other layout type has no cells.
    return 0;
}

namespace {

// The result is the furthest right and bottom edge over all laid-out cells, in real units; with no
// rows or columns, the default TPointF comes back.
TPointF SizeByPattern(const TprojectCFG& cfg, const TpatternCfg& pattern)
{
    TPointF size;
    const int rows = Grid_Rows(cfg);
    const int cols = Grid_Cols(cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const TRectF r = Pattern_CellRect(x, y, pattern, static_cast<float>(cfg.CellWdf),
                                              static_cast<float>(cfg.CellHtf), static_cast<float>(cfg.CellgapwdF),
                                              static_cast<float>(cfg.CellgaphtF));
            size.X = std::max(size.X, r.Right);
            size.Y = std::max(size.Y, r.Bottom);
        }
    return size;
}

} // namespace

TPointF Project_Size(const TprojectCFG& cfg, const TpatternCfg& pattern)
{
    if (cfg.ProjectPatternType == PatternType_Grid)
        return SizeByPattern(cfg, pattern);
    if (cfg.ProjectPatternType == PatternType_Circles) {
        // The result is the outermost ring radius doubled, plus the larger cell side. For example,
        // 3 circles with Rstart 5 and Rinc 10 give r = 25; with 4x6 cells, m is 6 and the side is
        // 56.
        const float r = static_cast<float>((cfg.CircleCount - 1) * cfg.Rinc + cfg.Rstart);
        const float m = static_cast<float>(cfg.CellWdf > cfg.CellHtf ? cfg.CellWdf : cfg.CellHtf);
        const float side = 2 * r + m;
        return {side, side};
    }
    return {};
}

void TMosaicProject::MainSize_Update()
{
    Project_MainSizeUpdate(cfg);
}

int32_t TMosaicProject::GetProjectCellCount() const
{
    return Project_CellCount(cfg);
}

TPointF TMosaicProject::GetProjectSize() const
{
    return Project_Size(cfg, patterncfg);
}

TPointF TMosaicProject::GetProjectSizeByPattern() const
{
    return SizeByPattern(cfg, patterncfg);
}

void TMosaicProject::Cell_Reset()
{
    // Every ring slot is disabled and emptied first, so cells from a previous ring layout cannot
    // linger in a grid project.
    cfg.AddonTilesCount = 0;
    for (TCell& c : AddonTiles) {
        c.NewTypeCell = false;
        c.TileID = -1;
        c.enable = false;
        c.SplitLevel = 0;
        c.PriLevel = 1;
    }

    const float canvasScale = static_cast<float>(cfg.CanvasScale);
    if (cfg.ProjectPatternType == PatternType_Grid) {
        const int rows = Grid_Rows(cfg);
        const int cols = Grid_Cols(cfg);
        const float w = static_cast<float>(cfg.CellWdf);
        const float h = static_cast<float>(cfg.CellHtf);
        const float gw = static_cast<float>(cfg.CellgapwdF);
        const float gh = static_cast<float>(cfg.CellgaphtF);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // Each grid cell takes its shape, rotation and real rectangle from its pattern
                // group. CellRect is that rectangle at preview scale, and the polygon uses the
                // unscaled cell size.
                TCell& c = Cells[y][x];
                c.CellShape = Pattern_CellShape(patterncfg, x, y);
                c.Rotate = Pattern_CellRotate(patterncfg, x, y);
                c.CellRectReal = Pattern_CellRect(x, y, patterncfg, w, h, gw, gh);
                c.CellCenterReal = c.CellRectReal.CenterPoint();
                c.CellRect = Rect_Scale(c.CellRectReal, canvasScale);
                c.CellPolyReal = Shape_MakePoly(c.CellShape, c.CellCenterReal, cfg.CellWdf, cfg.CellHtf, c.Rotate);
                c.NewTypeCell = true;
                c.TileID = -1;
                c.enable = true;
                c.SplitLevel = 0;
                c.PriLevel = 1;
                c.CellX = x;
                c.CellY = y;
            }
        return;
    }

    // For other layout types, or for no circles, only the ring slots are cleared; grid cells are
    // not touched outside the grid layout.
    if (cfg.ProjectPatternType != PatternType_Circles || cfg.CircleCount < 1)
        return;

    // Rings are centred on the canvas, in real units.
    const TPointF centre{static_cast<float>(cfg.FullWidthF / 2), static_cast<float>(cfg.FullHeightF / 2)};
    const float w = static_cast<float>(cfg.CellWdf);
    const float h = static_cast<float>(cfg.CellHtf);
    for (int32_t i = 0; i < cfg.CircleCount; ++i) {
        const int32_t n = Circle_RingCellCount(i, cfg.Commondivisor, cfg.Rstart, cfg.Rinc, cfg.CellSpace);
        // The start angle is drawn for every ring, also one without cells.
        const double a0 = std::numbers::pi * Random(180) / 180;
        if (n < 1)
            continue;
        // Cells are spaced evenly round the ring; for example, 8 cells give steps of 45 degrees.
        const double step = 2 * std::numbers::pi / n;
        const double r = i * cfg.Rinc + cfg.Rstart;
        for (int32_t j = 0; j < n; ++j) {
            const double angle = j * step + a0;
            const TPointF p{static_cast<float>(r * std::cos(angle)) + centre.X,
                            static_cast<float>(r * std::sin(angle)) + centre.Y};
            // Ring cells are appended to AddonTiles in order across all rings; k is the next free
            // slot and becomes the cell's CellAID.
            const int32_t k = cfg.AddonTilesCount;
            TCell& c = AddonTiles[k];
            c.CellShape = cfg.BaseTileShape;
            c.CellCenterReal = p;
            c.CellRectReal = TRectF{-w / 2, -h / 2, w / 2, h / 2}.Offset(p.X, p.Y);
            c.CellRect = Rect_Scale(c.CellRectReal, canvasScale);
            // pi/2 added to the radial angle turns the cell along the ring's tangent; RotateStart
            // and RotateStep per cell are added on top.
            c.Rotate = std::numbers::pi / 2 + angle + cfg.RotateStart + j * cfg.RotateStep;
            c.CellPolyReal = Shape_MakePoly(c.CellShape, p, cfg.CellWdf, cfg.CellHtf, c.Rotate);
            c.NewTypeCell = true;
            c.TileID = -1;
            c.enable = true;
            c.SplitLevel = 0;
            c.PriLevel = 1;
            c.CellAID = k;
            cfg.AddonTilesCount = k + 1;
            // The whole layout stops once capacity is reached, so later rings get no cells; the
            // highest index written is AddonCapacity - 1.
            if (cfg.AddonTilesCount >= AddonCapacity)
                return;
        }
    }
}

void TMosaicProject::cell_ClearTileID()
{
    // Uses the same clamped bounds as the layout, so only cells that can have been laid out are
    // cleared.
    const int rows = Grid_Rows(cfg);
    const int cols = Grid_Cols(cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            Cells[y][x].TileID = -1;
    const int n = AddonCount(cfg);
    for (int i = 0; i < n; ++i)
        AddonTiles[i].TileID = -1;
}

TPoint TMosaicProject::Cell_GetIdByMouse(float mx, float my, float scale) const
{
    // (-1, -1) means nothing was hit.
    TPoint result{-1, -1};
    // A zero, NaN or infinite scale gives no hit; NaN passes the first test but fails isfinite.
    if (!(scale != 0) || !std::isfinite(scale))
        return result;
    // Mouse coordinates are converted into real units, the space of CellRectReal.
    const TPointF p{mx / scale, my / scale};
    float best = 100000000.0f;
    const int rows = Grid_Rows(cfg);
    const int cols = Grid_Cols(cfg);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const TCell& c = Cells[y][x];
            // A grid cell counts only when it is enabled and contains the point; where rectangles
            // overlap, the nearest centre wins.
            if (!c.enable || !c.CellRectReal.Contains(p))
                continue;
            const float d = Distance(c.CellRectReal.CenterPoint(), p);
            if (d < best) {
                best = d;
                result = {x, y};
            }
        }
    // Ring cells are compared by centre distance alone, so any ring cell whose centre is nearer
    // than the best grid hit wins, even if the point lies outside it.
    const int n = AddonCount(cfg);
    for (int k = 0; k < n; ++k) {
        const float d = Distance(AddonTiles[k].CellCenterReal, p);
        if (d < best) {
            best = d;
            // A y of -1 marks the result as a ring index rather than a grid position.
            result = {k, -1};
        }
    }
    return result;
}

int32_t TMosaicProject::Cell_GetAddonIdByMouse(float mx, float my, float scale) const
{
    // Like Cell_GetIdByMouse, this searches only ring cells and requires the point to lie inside
    // the cell's rectangle; it returns -1 on a bad scale or no hit.
    if (!(scale != 0) || !std::isfinite(scale))
        return -1;
    const TPointF p{mx / scale, my / scale};
    int32_t result = -1;
    float best = 100000000.0f;
    const int n = AddonCount(cfg);
    for (int k = 0; k < n; ++k) {
        const TRectF& r = AddonTiles[k].CellRectReal;
        if (!r.Contains(p))
            continue;
        const float d = Distance(r.CenterPoint(), p);
        if (d < best) {
            best = d;
            result = k;
        }
    }
    return result;
}

void TMosaicProject::Cell_splitOne(TCell& cell)
{
    (void)cell; // cell splitting does nothing
}
