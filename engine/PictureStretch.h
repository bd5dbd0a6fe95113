// The painter's smooth drawing of a picture where it widens it, worked out
// without a painter, to the same pixels. The painter rounds the two uses
// differently: the crop of the main picture, drawn into a Format_RGB32
// picture, it mixes with 8-bit weights; a tile photo cover-resized into a
// Format_ARGB32 picture, with 16 bits a channel. So each has its function.
#pragma once

#include <QImage>
#include <QRectF>

// Draws the rectangle rect of src over the whole of out (Format_RGB32), as a
// painter with smooth picture scaling draws it there (both at pixel ratio 1),
// where that is the painter's plain bilinear widening: src opaque, rect
// non-empty and inside src, and rect no wider than out. False, with out
// untouched, otherwise. Rows are worked out on the thread pool.
bool Picture_StretchWidening(const QImage& src, const QRectF& rect, QImage& out);

// The rectangle rect of photo stretched over a new w x h picture
// (Format_ARGB32), as the cover-resize of a tile photo draws it with smooth
// scaling, where the painter widens an opaque photo along rows it does not
// split (at most one photo pixel a target pixel across, at most 1024 target
// pixels a row): positions in 1/65536 of a pixel and 16 bits a channel.
// False, with out untouched, otherwise; out is null when its memory could
// not be had. room, when given, holds the w x h words of out.
bool Picture_StretchTile(const QImage& photo, const QRectF& rect, int w, int h, QImage& out, uchar* room = nullptr);
