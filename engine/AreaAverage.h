// Area averaging (a box filter) of a picture region onto a grid of cells:
// every source pixel counts with the share of it that falls into a cell, so
// large reductions do not alias. Positions are fixed point (1/1024 pixel) and
// all sums are 64-bit integers, so the results do not depend on the machine.
// Outside the picture the region counts as transparent black.
#pragma once

#include "EngineTypes.h"

#include <QImage>

#include <cstdint>

constexpr int AreaSubPixelShift = 10;
constexpr int64_t AreaSubPixel = int64_t(1) << AreaSubPixelShift;

// The pixels under one cell along one axis: a head pixel and a tail pixel
// that count with their covered share, and whole pixels between them. Parts
// outside the picture are left out (weight 0, empty middle), but length keeps
// the whole extent of the cell.
struct AreaSpan {
    int32_t headPix = 0;
    int32_t headW = 0; // sub-pixel units, 0 when the pixel is outside
    int32_t midFrom = 0;
    int32_t midTo = 0; // whole pixels midFrom .. midTo - 1
    int32_t tailPix = 0;
    int32_t tailW = 0;
    int64_t length = 0; // sub-pixel units, always > 0
    bool TouchesPicture() const { return headW > 0 || tailW > 0 || midTo > midFrom; }
};

// Splits [from, to) into `cells` equal spans over an axis of `pixels` pixels.
// False when the range is not finite, beyond +-2^30 pixels, or so short or so
// long that a cell would be empty or its sums could overflow.
bool Area_Spans(double from, double to, int cells, int pixels, AreaSpan* out);

// Averages one row of cells: out[j] = the mean ARGB word under (xs[j], y),
// each channel rounded to the nearest byte. acc is scratch for 4 * nx sums.
// img must be a 32-bit format whose words are read as they are.
void Area_AverageRow(const QImage& img, const AreaSpan* xs, int nx, const AreaSpan& y, int64_t* acc, uint32_t* out);

constexpr int AreaGridMax = 16;

// The n x n grid (n <= 16) of area means of region, row by row, as straight
// ARGB words. False, with grid untouched, when the picture has no pixels or
// the region covers none of them.
bool Area_ReduceRegion(const QImage& bmp, const TRectF& region, int n, uint32_t* grid);

// The picture in a format the averaging reads directly (premultiplied or
// opaque); callers that average many regions of one picture convert it once.
QImage Area_PreparedSource(const QImage& src);

// The source rectangle (l, t, r, b) of src area-averaged onto w x h pixels,
// in premultiplied space so that transparent pixels lend no colour; the
// result is Format_ARGB32. A null image when the sizes or the rectangle are
// unusable.
QImage Area_Resample(const QImage& src, double l, double t, double r, double b, int w, int h);

// bmp itself when its words can be read as straight ARGB (Format_ARGB32 or
// Format_RGB32), otherwise a converted copy kept in holder.
const QImage& Area_StraightArgb(const QImage& bmp, QImage& holder);
