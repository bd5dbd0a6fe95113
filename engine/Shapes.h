// Cell shapes: shape codes, cell polygons, drawing shapes on a canvas and the
// 256 x 256 shape masks that cut tiles to their cells.
#pragma once

#include "EngineTypes.h"

#include <QImage>
#include <QPolygonF>

#include <cstdint>

class TCanvas;
struct TpatternCfg;

// Shape codes.
constexpr int32_t Shape_Rect0 = 0;
constexpr int32_t Shape_Rect = 1;
constexpr int32_t Shape_Rect10 = 10;
constexpr int32_t Shape_Ellipse = 20;
constexpr int32_t Shape_TriangleUp = 30;
constexpr int32_t Shape_TriangleDown = 32;
constexpr int32_t Shape_Rhombus = 40;
constexpr int32_t Shape_Kite = 41;
constexpr int32_t Shape_Trapezoid = 42;
constexpr int32_t Shape_HexagonPointed = 60;
constexpr int32_t Shape_HexagonFlat = 61;
constexpr int32_t Shape_Octagon = 80;

constexpr int PolyCapacity = 11;
constexpr int MaskSize = 256;

struct Tpoly {
    TPointF pt[PolyCapacity];
    int32_t Count = 0;
    bool operator==(const Tpoly&) const = default;
};

Tpoly Shape_MakePoly(int32_t shape, const TPointF& centre, double w, double h, double angle);
// The closed 61-point ellipse polygon of rect, turned, scaled, then offset.
QPolygonF Shape_EllipsePoints(const TRectF& rect, double rotation, double scale, const TPointF& offset);

void Shape_DrawPoly(TCanvas& canvas, const Tpoly& poly, bool fill, TAlphaColor color, float opacity, double scale);
void Shape_DrawPolyOffset(TCanvas& canvas, const Tpoly& poly, bool fill, TAlphaColor color, const TPointF& offset,
                          float opacity, double scale);
void Shape_DrawEllipse(TCanvas& canvas, const TRectF& rect, bool fill, TAlphaColor color, double rotation,
                       float opacity, double scale);
void Shape_DrawEllipseOffset(TCanvas& canvas, const TRectF& rect, bool fill, TAlphaColor color, const TPointF& offset,
                             double rotation, float opacity, double scale);
void Shape_DrawInRect(TCanvas& canvas, const TRectF& rect, int32_t shape, bool fill, TAlphaColor color, float opacity,
                      double scale);

// bmp becomes the 256 x 256 mask of the shape: opaque inside, transparent out.
void Shape_MakeMask(int32_t shape, QImage& bmp);
// Rebuilds GroupMaskBmps for the used groups of the pattern.
void Pattern_BuildGroupMasks(const TpatternCfg& pattern);
