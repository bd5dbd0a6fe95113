// Colour statistics of a picture region: a disc-weighted mean, four quadrant
// means and an 8 x 8 grid, measured on an area-averaged reduction.
#pragma once

#include "Colors.h"
#include "EngineTypes.h"

#include <QImage>

#include <cstdint>

// Weights of the 8 x 8 grid cells, row by row: a disc inscribed in the grid.
extern const int32_t DiscWeights[64];

// Each sampler writes only what it fills into info and leaves the rest as it
// was. The region is used as given: parts of it outside the picture count as
// transparent black. A bitmap without pixels, or a region that covers none of
// its pixels (empty, not finite, or wholly outside), leaves info unchanged and
// gives false.
bool Bmp_ColorInfo8x8(const QImage& bmp, const TRectF& region, TimgColorInfo& info);
// ci1 and ci4 from a 16 x 16 reduction; ci64 is left as it was.
bool Bmp_ColorInfo16(const QImage& bmp, const TRectF& region, TimgColorInfo& info);
// Lab and rgb of the mean colour; rgba and hsl are left as they were.
bool Bmp_AverageColor16(const QImage& bmp, const TRectF& region, TColorInfo15& info);
