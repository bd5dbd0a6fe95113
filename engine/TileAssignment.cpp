// Recording a tile in a cell and diffusing the colour error it leaves.
#include "Dithering.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "TileLibrary.h"
#include "TileMatching.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The weighted error of each channel, in single precision.
struct TShare {
    float r, g, b;
    TShare(const TColorError& e, float weight)
        : r(static_cast<float>(e.r) * weight), g(static_cast<float>(e.g) * weight), b(static_cast<float>(e.b) * weight)
    {
    }
};

// A byte plus its share, summed in single precision.
uint8_t AddShare(float share, uint8_t value)
{
    return static_cast<uint8_t>(Color_ClampByte(share + static_cast<float>(value)));
}

Trgba AddShare(const TShare& s, const Trgba& value, uint8_t alpha)
{
    return Trgba{AddShare(s.r, value.r), AddShare(s.g, value.g), AddShare(s.b, value.b), alpha};
}

// The neighbour's whole-area bytes (alpha 255) and every grid entry take the
// share; the grid's packed colours are rebuilt with their own alpha. The
// packed whole-area colour keeps the sampled value on purpose: the
// source-colour view and the colour adjustment read it.
void MixGrid(const TColorError& e, float weight, TimgColorInfo& n)
{
    const TShare s(e, weight);
    n.ci1.rgba = AddShare(s, n.ci1.rgba, 255);
#if defined(__SSE2__)
    static_assert(sizeof(Trgba) == 4 && sizeof(TAlphaColor) == 4);
    // The same single-precision sums, four channels at once: alpha takes a
    // share of zero and so keeps its value; the maximum with zero comes first
    // and turns NaN into 0, as the clamp does.
    const __m128 share = _mm_setr_ps(s.r, s.g, s.b, 0.0f);
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128i zero = _mm_setzero_si128();
    for (TColorInfo15& c : n.ci64) {
        uint32_t bytes;
        std::memcpy(&bytes, static_cast<const void*>(&c.rgba), sizeof bytes);
        const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero), zero);
        const __m128 sum = _mm_add_ps(share, _mm_cvtepi32_ps(wide));
        const __m128i mixed = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), top));
        // In memory the bytes are r, g, b, a; the packed colour is b, g, r, a.
        const __m128i packed = _mm_shuffle_epi32(mixed, _MM_SHUFFLE(3, 0, 1, 2));
        bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(mixed, zero), zero)));
        std::memcpy(static_cast<void*>(&c.rgba), &bytes, sizeof bytes);
        c.rgb = TAlphaColor(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(packed, zero), zero)));
    }
#else
    for (TColorInfo15& c : n.ci64) {
        c.rgba = AddShare(s, c.rgba, c.rgba.a);
        c.rgb = ARGB_Make(c.rgba.r, c.rgba.g, c.rgba.b, c.rgba.a);
    }
#endif
}

// The whole area and the quadrants take the share, with alpha 255 and their
// packed and L*a*b* forms recomputed.
void MixQuadrants(const TColorError& e, float weight, TimgColorInfo& n)
{
    const TShare s(e, weight);
    for (int q = -1; q < 4; ++q) {
        TColorInfo15& c = q < 0 ? n.ci1 : n.ci4[q];
        c.rgba = AddShare(s, c.rgba, 255);
        c.rgb = ARGB_Make(c.rgba.r, c.rgba.g, c.rgba.b, 255);
        c.Lab = Lab_Vector(c.rgba.r, c.rgba.g, c.rgba.b);
    }
}

bool ValidTile(int32_t id)
{
    return id >= 0 && id < LibraryTileCount();
}

using TMixer = void (*)(const TColorError&, float, TimgColorInfo&);

// The Floyd-Steinberg shares of grid cell (x, y): right 7/16, lower left
// 3/16, below 5/16, lower right 1/16, each into a neighbour that exists.
void DiffuseGrid(TMosaicProject& p, int32_t x, int32_t y, TMixer mix)
{
    if (!RenderOption.R_EnableDither)
        return;
    const int rows = Grid_Rows(p.cfg);
    const int cols = Grid_Cols(p.cfg);
    if (x < 0 || y < 0 || x >= cols || y >= rows)
        return;
    const TCell& cell = p.Cells[y][x];
    if (!ValidTile(cell.TileID))
        return;
    // Every share comes from the unchanged statistics of the cell.
    const TColorError e = WholeAreaError(cell.ICinfo, MainTilelib->items[cell.TileID].ICinfo);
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
        mix(e, s.weight, p.Cells[ny][nx].ICinfo);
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
    mix(WholeAreaError(cell.ICinfo, MainTilelib->items[cell.TileID].ICinfo), RenderOption.R_ditherLevel,
        p.AddonTiles[ID + 1].ICinfo);
}

} // namespace

TimgColorInfo Color_DitherMix_R(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo,
                                const TimgColorInfo& neighbourInfo, float weight)
{
    TimgColorInfo result = neighbourInfo;
    MixGrid(WholeAreaError(cellInfo, tileInfo), weight, result);
    return result;
}

TimgColorInfo Color_DitherMix(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo,
                              const TimgColorInfo& neighbourInfo, float weight)
{
    TimgColorInfo result = neighbourInfo;
    MixQuadrants(WholeAreaError(cellInfo, tileInfo), weight, result);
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
    DiffuseGrid(*this, x, y, MixGrid);
}

void TMosaicProject::Cell_SetDither_addonR(int32_t ID)
{
    DiffuseRing(*this, ID, MixGrid);
}

void TMosaicProject::Cell_SetDiff(int32_t x, int32_t y)
{
    DiffuseGrid(*this, x, y, MixQuadrants);
}

void TMosaicProject::Cell_SetDither_addon(int32_t ID)
{
    DiffuseRing(*this, ID, MixQuadrants);
}
