// Small helpers shared by the cell drawing, the final mosaic drawing and the
// render entry points.
#pragma once

#include "Colors.h"
#include "MosaicProject.h"

#include <algorithm>

// The laid-out ring cells, kept within the array whatever a project file says
// (the grid's rows and columns: Grid_Rows and Grid_Cols).
inline int Drawing_Addons(const TprojectCFG& cfg)
{
    return std::clamp<int>(cfg.AddonTilesCount, 0, AddonCapacity);
}

// True when a cell's rectangle shares a positive area with a range; cells
// that only touch it along an edge do not count.
inline bool Drawing_Overlaps(const TRectF& cell, const TRectF& range)
{
    return std::min(cell.Right, range.Right) > std::max(cell.Left, range.Left) &&
           std::min(cell.Bottom, range.Bottom) > std::max(cell.Top, range.Top);
}

// Black on light cells, white on dark ones: the mean of the cell's own red,
// green and blue bytes above 128 gives black.
inline TAlphaColor Drawing_ContrastColor(const TColorInfo15& c)
{
    const int sum = c.rgba.r + c.rgba.g + c.rgba.b;
    return sum > 3 * 128 ? 0xFF000000u : 0xFFFFFFFFu;
}
