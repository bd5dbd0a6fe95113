// The painter's smooth drawing of a picture where it widens it, worked out
// without a painter and row by row on the thread pool, to the same pixels.
#pragma once

#include <QImage>
#include <QRectF>

// Draws the rectangle rect of src over the whole of out (Format_RGB32), as a
// painter with smooth picture scaling draws it there (both at pixel ratio 1),
// where that is the painter's plain bilinear widening: src opaque, rect
// non-empty and inside src, and rect no wider than out. False, with out
// untouched, otherwise.
bool Picture_StretchWidening(const QImage& src, const QRectF& rect, QImage& out);
