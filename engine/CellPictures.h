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

#include "EngineTypes.h"
#include "PreparedTiles.h"

#include <QImage>

// How the final drawing makes its cell pictures: worked out at the drawn size
// (the default), or made at the prepared size and reduced, the plain form
// that the first follows; tests and benchmarks compare the two.
enum class TCellPictureForm { AtDrawnSize, AtPreparedSize };
void CellPictures_SetForm(TCellPictureForm form);
TCellPictureForm CellPictures_Form();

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
