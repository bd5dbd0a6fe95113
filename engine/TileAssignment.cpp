// Recording a tile in a cell and diffusing the colour error it leaves.
#include "Dithering.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "TileLibrary.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int32_t Color_ClampByte(float value)
{
    if (std::isnan(value) || value < 0)
        return 0;
    if (value > 255)
        return 255;
    return static_cast<int32_t>(value);
}

namespace {

struct TColorError {
    int32_t r, g, b;
};

TColorError WholeAreaError(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo)
{
    const Trgba& c = cellInfo.ci1.rgba;
    const Trgba& t = tileInfo.ci1.rgba;
    return {c.r - t.r, c.g - t.g, c.b - t.b};
}

// One channel byte plus its share of the error, in single precision.
uint8_t AddError(int32_t error, float weight, uint8_t value)
{
    const float share = static_cast<float>(error) * weight;
    const float sum = share + static_cast<float>(value);
    return static_cast<uint8_t>(Color_ClampByte(sum));
}

Trgba AddError(const TColorError& e, float weight, const Trgba& value, uint8_t alpha)
{
    return Trgba{AddError(e.r, weight, value.r), AddError(e.g, weight, value.g), AddError(e.b, weight, value.b),
                 alpha};
}

// Colour with the error added, alpha 255, packed and L*a*b* forms recomputed.
void MixWholeColour(const TColorError& e, float weight, TColorInfo15& c)
{
    c.rgba = AddError(e, weight, c.rgba, 255);
    c.rgb = ARGB_Make(c.rgba.r, c.rgba.g, c.rgba.b, 255);
    c.Lab = Lab_Vector(c.rgba.r, c.rgba.g, c.rgba.b);
}

int TileCount()
{
    return std::clamp<int>(MainTilelib->Count, 0, TileCapacity);
}

bool ValidTile(int32_t id)
{
    return id >= 0 && id < TileCount();
}

using TMixer = TimgColorInfo (*)(const TimgColorInfo&, const TimgColorInfo&, const TimgColorInfo&, float);

// The Floyd-Steinberg shares of grid cell (x, y): right 7/16, lower left
// 3/16, below 5/16, lower right 1/16, each into a neighbour that exists.
void DiffuseGrid(TMosaicProject& p, int32_t x, int32_t y, TMixer mix)
{
    if (!RenderOption.R_EnableDither)
        return;
    const int rows = std::clamp<int>(p.cfg.Vcc, 0, MaxGridRows);
    const int cols = std::clamp<int>(p.cfg.Hcc, 0, MaxGridCols);
    if (x < 0 || y < 0 || x >= cols || y >= rows)
        return;
    const TCell& cell = p.Cells[y][x];
    if (!ValidTile(cell.TileID))
        return;
    // Every share uses the unchanged statistics of the cell: the neighbours
    // are other cells.
    const TimgColorInfo& cellInfo = cell.ICinfo;
    const TimgColorInfo& tileInfo = MainTilelib->items[cell.TileID].ICinfo;
    const float level = RenderOption.R_ditherLevel;
    struct Share {
        int dx, dy;
        float weight;
    };
    const Share shares[] = {
        {1, 0, level * 7 / 16},
        {-1, 1, level * 3 / 16},
        {0, 1, level * 5 / 16},
        {1, 1, level / 16},
    };
    for (const Share& s : shares) {
        const int nx = x + s.dx;
        const int ny = y + s.dy;
        if (nx < 0 || nx >= cols || ny >= rows)
            continue;
        TCell& n = p.Cells[ny][nx];
        n.ICinfo = mix(cellInfo, tileInfo, n.ICinfo, s.weight);
    }
}

// The whole error of ring cell ID goes to the next ring cell in storage order.
void DiffuseRing(TMosaicProject& p, int32_t ID, TMixer mix)
{
    if (!RenderOption.R_EnableDither)
        return;
    const int count = std::clamp<int>(p.cfg.AddonTilesCount, 0, AddonCapacity);
    if (ID < 0 || ID + 1 >= count)
        return;
    const TCell& cell = p.AddonTiles[ID];
    if (!ValidTile(cell.TileID))
        return;
    TCell& next = p.AddonTiles[ID + 1];
    next.ICinfo = mix(cell.ICinfo, MainTilelib->items[cell.TileID].ICinfo, next.ICinfo, RenderOption.R_ditherLevel);
}

} // namespace

TimgColorInfo Color_DitherMix_R(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo,
                                const TimgColorInfo& neighbourInfo, float weight)
{
    const TColorError e = WholeAreaError(cellInfo, tileInfo);
    TimgColorInfo result = neighbourInfo;
    // The packed whole-area colour keeps the sampled value on purpose: the
    // source-colour view and the colour adjustment read it.
    result.ci1.rgba = AddError(e, weight, neighbourInfo.ci1.rgba, 255);
    for (TColorInfo15& c : result.ci64) {
        c.rgba = AddError(e, weight, c.rgba, c.rgba.a);
        c.rgb = ARGB_Make(c.rgba.r, c.rgba.g, c.rgba.b, c.rgba.a);
    }
    return result;
}

TimgColorInfo Color_DitherMix(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo,
                              const TimgColorInfo& neighbourInfo, float weight)
{
    const TColorError e = WholeAreaError(cellInfo, tileInfo);
    TimgColorInfo result = neighbourInfo;
    MixWholeColour(e, weight, result.ci1);
    for (TColorInfo15& c : result.ci4)
        MixWholeColour(e, weight, c);
    return result;
}

void TMosaicProject::Cell_SetTile(TCell& cell, int32_t TileID)
{
    // Ids also come from project files and the tile picker.
    if (!ValidTile(TileID))
        return;
    cell.TileID = TileID;
    ++MainTilelib->items[TileID].usecount;
}

void TMosaicProject::Cell_SetTile_R(TCell& cell, int32_t TileID, int32_t Rid)
{
    if (!ValidTile(TileID))
        return;
    Cell_SetTile(cell, TileID);
    const long double turn = 2 * std::numbers::pi_v<long double> * Rid * 30 / 360;
    cell.Rotate = static_cast<double>(turn);
}

void TMosaicProject::Cell_SetDither_R(int32_t x, int32_t y)
{
    DiffuseGrid(*this, x, y, Color_DitherMix_R);
}

void TMosaicProject::Cell_SetDither_addonR(int32_t ID)
{
    DiffuseRing(*this, ID, Color_DitherMix_R);
}

void TMosaicProject::Cell_SetDiff(int32_t x, int32_t y)
{
    DiffuseGrid(*this, x, y, Color_DitherMix);
}

void TMosaicProject::Cell_SetDither_addon(int32_t ID)
{
    DiffuseRing(*this, ID, Color_DitherMix);
}
