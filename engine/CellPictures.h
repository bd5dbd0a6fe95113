// Cell pictures of the final mosaic worked out at the size they are drawn at.
//
// The final drawing makes a cell's picture at the prepared tile's size (four
// times the cell's pixel size): a copy of the prepared tile, tinted by an
// offset per channel, blended with the cell's region of the main picture at
// an opacity, cut to the shape, and then area-averaged down to the size it
// is drawn at. The blend and the area average are linear, and the tint is a
// plain offset wherever no channel reaches 0 or 255, so the reduced picture
// can be worked out at the drawn size directly:
//
//     (1 - a) x (mean of the tinted tile pixels under a drawn pixel)
//         + a x (mean of the stretched main picture under it).
//
// The first term is the tile reduced once for every cell that uses it, plus
// the offset; the tile pixels are visited one by one only under drawn pixels
// where the tint would clamp a channel or the shape's edge passes. The second
// is the cell's region of the main picture filtered along each axis with the
// weights that the stretch and the area average give together.
//
// The result differs from the picture made at the prepared size by rounding
// only: that form rounds every blended pixel to a byte before averaging.
#pragma once

#include "AreaAverage.h"
#include "EngineTypes.h"

#include <QImage>

#include <cstdint>
#include <vector>

// How the final drawing makes its cell pictures: worked out at the drawn size
// (the default), or made at the prepared size and reduced, the plain form
// that the first follows; tests and benchmarks compare the two.
enum class TCellPictureForm { AtDrawnSize, AtPreparedSize };
void CellPictures_SetForm(TCellPictureForm form);
TCellPictureForm CellPictures_Form();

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

// What a cell does to its tile.
struct TCellLook {
    int dR = 0, dG = 0, dB = 0; // the tint's offsets
    float opacity = 0;          // the blend's opacity as the painter applies it; 0: no blend
    const QImage* main = nullptr; // the opaque main picture in 32-bit words; null: no blend
    TRectF region;              // the cell's region of the main picture, in its pixels
};

// The opacity at which the painter lays one picture over another when asked
// for `opacity`: it keeps 8 bits of it.
float CellPictures_PainterOpacity(double opacity);

// The cell picture at the reduced tile's size, Format_ARGB32_Premultiplied,
// as the prepared-size form makes it (a straight-ARGB area average turned
// premultiplied) to within rounding. opaque tells whether every pixel is.
QImage CellPictures_Make(const TReducedTile& tile, const TCellLook& look, bool& opaque);

// Writes the cell picture that CellPictures_Make gives straight into the
// rows of a 32-bit picture from bits on, where it is opaque all over without
// a look at its pixels: a lean reduced tile that the shape does not cut.
// False, with nothing written, otherwise.
bool CellPictures_MakeInto(const TReducedTile& tile, const TCellLook& look, uchar* bits, qsizetype stride);
