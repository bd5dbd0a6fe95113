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
// was; a bitmap without pixels leaves info unchanged.
void Bmp_ColorInfo8x8(const QImage& bmp, const TRectF& region, TimgColorInfo& info);
void Bmp_ColorInfo16(const QImage& bmp, const TRectF& region, TimgColorInfo& info);
void Bmp_AverageColor16(const QImage& bmp, const TRectF& region, TColorInfo15& info);
