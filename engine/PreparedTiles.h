// The prepared tile of the final drawing's cell pictures: the tile photo
// cover-resized to four times the cell's pixel size, and that tile cut to a
// shape and reduced to the size it is drawn at (CellPictures.h).
#pragma once

#include "AreaAverage.h"

#include <QImage>

#include <cstdint>
#include <vector>

// Four floats of a pixel in the order of the bytes of its 32-bit word:
// blue, green, red, alpha.
struct alignas(16) TPixelFloats {
    float v[4];
};

// A prepared tile cut to a shape and reduced to w x h drawn pixels, kept for
// all the cells that use the tile with that shape and size.
struct TReducedTile {
    enum Cover : uint8_t { None = 0, Whole = 1, Part = 2 };
    int w = 0;
    int h = 0;
    QImage prepared; // the opaque prepared tile, Format_ARGB32
    QImage mask;     // null (nothing is cut), or the mask stretched to the prepared size
    std::vector<AreaSpan> xs, ys;   // the prepared pixels under each drawn column and row
    int kx = 0, ky = 0;             // whole blocks of kx x ky prepared pixels under every drawn pixel; 0: not so
    // Whole blocks of a few pixels: every cell sums the tile's blocks again
    // with its own tint, so the sums, means and bytes below are left empty.
    bool lean = false;
    std::vector<int32_t> edges; // the drawn pixels whose cover is not Whole
    // A drawn pixel: the tile under it summed (r, g, b) with its area shares,
    // its mean, and its least and greatest bytes (as words; the least has an
    // alpha of 255, the greatest of 0). The word arrays are padded to a
    // multiple of four pixels.
    std::vector<int64_t> sum;
    std::vector<TPixelFloats> mean;
    std::vector<uint32_t> low, high;
    std::vector<uint8_t> cover; // a drawn pixel: how much of the tile under it the shape keeps
};

// The prepared tile that Bmp_ResizeCover makes of a photo, w x h pixels:
// where it widens an opaque photo, by the painter's own arithmetic without
// a painter (several times faster); otherwise by Bmp_ResizeCover itself.
// opaque (when given) tells whether the tile is opaque for certain (it was
// widened), with no look at its pixels.
// room, when given, is w x h words the widened tile is made in (the picture
// returned then lives in them, and must not outlive them); other tiles are
// made in memory of their own.
QImage CellPictures_PrepareTile(const QImage& photo, int w, int h, bool* opaque = nullptr, uchar* room = nullptr);

// Reduces an opaque prepared tile (Format_ARGB32) cut by mask (null, or of
// the prepared tile's size; pixels whose alpha is below 128 are cut) to
// w x h. False when the sizes are unusable.
bool CellPictures_ReduceTile(const QImage& prepared, const QImage& mask, int w, int h, TReducedTile& out);
