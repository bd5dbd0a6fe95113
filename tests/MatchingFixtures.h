// Small fixtures for the matching and diffusion tests: solid colour
// statistics, a grid or ring layout filled directly, a library of tiles, and
// a progress bar that counts what the engine asks of it.
#pragma once

#include "Colors.h"
#include "EngineState.h"
#include "GoodTileList.h"
#include "MosaicProject.h"
#include "Progress.h"
#include "SyntheticMosaic.h"
#include "TileLibrary.h"

#include <vector>

namespace fixtures {

struct Colour {
    int r, g, b;
};

// Every entry of the record (whole area, quadrants, grid) one colour.
inline void SetSolid(TimgColorInfo& info, Colour c)
{
    ColorInfo15_Set(info.ci1, c.r, c.g, c.b);
    for (TColorInfo15& e : info.ci4)
        ColorInfo15_Set(e, c.r, c.g, c.b);
    for (TColorInfo15& e : info.ci64)
        ColorInfo15_Set(e, c.r, c.g, c.b);
}

inline TimgColorInfo Solid(Colour c)
{
    TimgColorInfo info;
    SetSolid(info, c);
    return info;
}

// A library of solid tiles (all turns alike), all enabled, unused.
inline void SetTiles(const std::vector<Colour>& colours)
{
    MainTilelib->Count = static_cast<int32_t>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        TTile& t = MainTilelib->items[i];
        SetSolid(t.ICinfo, colours[i]);
        for (TimgColorInfo& turn : t.ICinfoS)
            SetSolid(turn, colours[i]);
        t.usecount = 0;
        MainTilelib->ItemEnable[i] = true;
    }
}

// A rows x cols grid of enabled, free, priority-1 cells of one colour.
inline void SetGrid(int rows, int cols, Colour c = {128, 128, 128})
{
    mproject->cfg.BaseTileShape = 0;
    mproject->cfg.searchDone = false;
    synthetic::LayFreeGrid(rows, cols, [&](TCell& cell, int, int) { SetSolid(cell.ICinfo, c); });
}

// count ring cells of one colour, each with its own layout rotation.
inline void SetRings(int count, Colour c = {128, 128, 128})
{
    TMosaicProject& p = *mproject;
    p.cfg.ProjectPatternType = PatternType_Circles;
    p.cfg.Vcc = 0;
    p.cfg.Hcc = 0;
    p.cfg.AddonTilesCount = count;
    p.cfg.BaseTileShape = 0;
    p.cfg.searchDone = false;
    for (int k = 0; k < count; ++k) {
        TCell& cell = p.AddonTiles[k];
        cell.CellAID = k;
        cell.TileID = -1;
        cell.enable = true;
        cell.PriLevel = 1;
        cell.Rotate = 0.25 * k;
        SetSolid(cell.ICinfo, c);
    }
}

// Options with no limits, no randomness and no diffusion; tests turn on
// what they look at.
inline void PlainOptions()
{
    RenderOption = TRenderOption{};
    RenderOption.Random_level = 1;
    RenderOption.R_WeightofL = 0.5f;
    RenderOption.R_WeightofC = 1.0f;
    RenderOption.R_Scanline = true;
}

class CountingProgress : public TProgressBar {
public:
    int events = 0;
    int beeps = 0;
    void ProcessEvents() override { ++events; }
    void Beep() override { ++beeps; }
};

} // namespace fixtures
