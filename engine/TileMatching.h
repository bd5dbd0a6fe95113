// Colour distances between a cell and a tile, and the choice of how the
// search scores tiles.
#pragma once

#include "Colors.h"

#include <cstdint>

// Five-colour distance (whole area and the four quadrants): squared red,
// green and blue differences, plus the weighted squared L* difference unless
// RenderOption.R_RGBmatch is set.
double Color_Distance(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo);
// Disc-weighted squared differences over the 8 x 8 grid plus the unweighted
// whole-area difference, in integers.
int32_t Color_Distance_R(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo);

// The number of tiles of MainTilelib, within the capacity of its arrays.
int32_t LibraryTileCount();

// How the search passes score tiles. Fast packs the tile and cell statistics
// once per pass and uses the processor's vector unit where it has one;
// Portable packs them the same way but uses plain loops; Plain compares the
// records one by one with the two distances above. All three give the same
// candidate lists and the same assignments; the last two exist so that tests
// and benchmarks can compare against them.
enum class TMatchKernel { Fast, Portable, Plain };
void Matching_SetKernel(TMatchKernel kernel);

// Whether the search passes of the packed kernels build the lists of the
// cells they visit next on the other cores (on by default); the results are
// the same either way.
void Matching_SetLookahead(bool on);
