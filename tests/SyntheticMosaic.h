// A seeded synthetic mosaic for matching tests and benchmarks: tiles and cells
// whose colour statistics look like those of photographs (a base colour, a
// gradient in some direction, a little noise; a tile's turns turn the
// gradient), filled directly into MainTilelib and mproject.
#pragma once

#include "ColorStats.h"
#include "Colors.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "TileLibrary.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace synthetic {

struct TGradient {
    double base[3];   // channel values at the centre
    double slope[3];  // change from the centre to the edge along the direction
    double angle;     // direction of the gradient, radians
    double noise;     // amplitude of the per-entry noise
};

// Statistics as the 8 x 8 sampler computes them from a grid of colours:
// quadrant means, the disc-weighted whole-area mean, packed forms and L*a*b*
// (the grid entries get their bytes and packed colour only).
inline void FillStats(TimgColorInfo& info, const TGradient& g, std::mt19937& rng)
{
    std::uniform_real_distribution<double> noise(-g.noise, g.noise);
    int64_t quad[4][3] = {};
    int64_t disc[3] = {};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const double t = ((c - 3.5) * std::cos(g.angle) + (r - 3.5) * std::sin(g.angle)) / 3.5;
            int ch[3];
            for (int i = 0; i < 3; ++i)
                ch[i] = std::clamp(static_cast<int>(g.base[i] + g.slope[i] * t + noise(rng)), 0, 255);
            TColorInfo15& e = info.ci64[r * 8 + c];
            e.rgba = RGBA_Pack(ch[0], ch[1], ch[2], 255);
            e.rgb = ARGB_Make(ch[0], ch[1], ch[2], 255);
            const int q = (r / 4) * 2 + c / 4;
            for (int i = 0; i < 3; ++i) {
                quad[q][i] += ch[i];
                disc[i] += int64_t(ch[i]) * DiscWeights[r * 8 + c];
            }
        }
    for (int q = 0; q < 4; ++q)
        ColorInfo15_Set(info.ci4[q], int(quad[q][0] / 16), int(quad[q][1] / 16), int(quad[q][2] / 16));
    ColorInfo15_Set(info.ci1, int(disc[0] / 424), int(disc[1] / 424), int(disc[2] / 424));
}

// count tiles, all enabled, with unused counts; each with its twelve turns.
// A large noise makes the grid entries nearly independent of each other, the
// hardest case for the search's short cuts.
inline void FillLibrary(int count, uint32_t seed, double noise = 12)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> channel(0, 255);
    std::uniform_real_distribution<double> slope(-60, 60);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
    MainTilelib->Count = count;
    for (int i = 0; i < count; ++i) {
        TTile& tile = MainTilelib->items[i];
        TGradient g{{channel(rng), channel(rng), channel(rng)}, {slope(rng), slope(rng), slope(rng)}, angle(rng), noise};
        const double a0 = g.angle;
        for (int j = 0; j < TileTurns; ++j) {
            g.angle = a0 + j * std::numbers::pi / 6;
            FillStats(tile.ICinfoS[j], g, rng);
        }
        tile.ICinfo = tile.ICinfoS[0];
        tile.usecount = 0;
        MainTilelib->ItemEnable[i] = true;
    }
}

// Makes the project a grid of rows x cols enabled, free, priority-1 cells
// without a turn and no ring cells; colour(cell, x, y) fills each cell's
// statistics.
template <class Colour>
inline void LayFreeGrid(int rows, int cols, Colour colour)
{
    TMosaicProject& p = *mproject;
    p.cfg.ProjectPatternType = PatternType_Grid;
    p.cfg.Vcc = rows;
    p.cfg.Hcc = cols;
    p.cfg.AddonTilesCount = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            TCell& cell = p.Cells[y][x];
            cell.CellX = x;
            cell.CellY = y;
            cell.TileID = -1;
            cell.enable = true;
            cell.PriLevel = 1;
            cell.Rotate = 0;
            colour(cell, x, y);
        }
}

// A grid of rows x cols cells laid over a smooth colourful picture.
inline void FillGrid(int rows, int cols, uint32_t seed)
{
    std::mt19937 rng(seed);
    LayFreeGrid(rows, cols, [&](TCell& cell, int x, int y) {
        const double u = double(x) / std::max(1, cols - 1);
        const double v = double(y) / std::max(1, rows - 1);
        TGradient g{{128 + 110 * std::sin(5 * u + 1), 128 + 110 * std::sin(4 * v + 2 * u),
                     128 + 110 * std::cos(3 * u * v + 3 * v)},
                    {25 * std::sin(7 * v), 25 * std::cos(5 * u), 20},
                    u * 4 + v * 3,
                    10};
        FillStats(cell.ICinfo, g, rng);
    });
}

// The wizard's default options.
inline void DefaultOptions()
{
    RenderOption = TRenderOption{};
    RenderOption.Rpt_LimitMax = true;
    RenderOption.Rpt_LimitRadius = true;
    RenderOption.Rpt_min = 1;
    RenderOption.Rpt_max = 50;
    RenderOption.Rpt_radius = 1;
    RenderOption.Random_level = 15;
    RenderOption.R_WeightofL = 0.7950819730758667f;
    RenderOption.R_WeightofC = 0.7950819730758667f;
    RenderOption.R_EnableDither = true;
    RenderOption.R_ditherLevel = 1.0f;
    RenderOption.Draw_BGcolor = 0xFFFFF8DC;
    RenderOption.Draw_alphaLevel = 0.25;
    RenderOption.Draw_ColorAdj = 0.4;
}

// What a search leaves behind, for comparing two runs.
struct TOutcome {
    std::vector<int32_t> tileIds;
    std::vector<double> rotations;
    std::vector<int32_t> useCounts;
    std::vector<TimgColorInfo> colours;
    bool operator==(const TOutcome&) const = default;
};

inline TOutcome Outcome()
{
    TOutcome o;
    const TMosaicProject& p = *mproject;
    for (int y = 0; y < p.cfg.Vcc; ++y)
        for (int x = 0; x < p.cfg.Hcc; ++x) {
            o.tileIds.push_back(p.Cells[y][x].TileID);
            o.rotations.push_back(p.Cells[y][x].Rotate);
            o.colours.push_back(p.Cells[y][x].ICinfo);
        }
    for (int k = 0; k < p.cfg.AddonTilesCount; ++k) {
        o.tileIds.push_back(p.AddonTiles[k].TileID);
        o.rotations.push_back(p.AddonTiles[k].Rotate);
        o.colours.push_back(p.AddonTiles[k].ICinfo);
    }
    for (int i = 0; i < MainTilelib->Count; ++i)
        o.useCounts.push_back(MainTilelib->items[i].usecount);
    return o;
}

} // namespace synthetic
