// Lays out a plain grid of square cells in the engine's project, for tests
// and benchmarks (no test framework needed).
#pragma once

#include "EngineState.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "Shapes.h"

#include <algorithm>

// A grid of rows x cols square cells of `cell` pixels with `gap` between
// them, in pixel units so that one real unit is one pixel.
inline void LayoutGrid(int rows, int cols, double cell, double gap, int32_t shape = Shape_Rect)
{
    TMosaicProject& p = *mproject;
    p.cfg = TprojectCFG{};
    p.cfg.ProjectPatternType = PatternType_Grid;
    p.cfg.Vcc = rows;
    p.cfg.Hcc = cols;
    p.cfg.CellWdf = p.cfg.CellHtf = cell;
    p.cfg.CellgapwdF = p.cfg.CellgaphtF = gap;
    p.cfg.CanvasUnit = Unit_Pixel;
    p.patterncfg = Pattern_Default();
    p.patterncfg.CellGroup[0][0].Shape = shape;
    const TPointF size = p.GetProjectSize();
    p.cfg.FullWidthF = size.X;
    p.cfg.FullHeightF = size.Y;
    p.cfg.PreviewBMPsize = static_cast<int32_t>(std::max(size.X, size.Y));
    p.MainSize_Update();
    p.Cell_Reset();
    Pattern_BuildGroupMasks(p.patterncfg);
}
