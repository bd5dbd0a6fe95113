/*
 * Turns shape codes into cell outlines and draws them on a canvas, and builds the shape masks from
 * them. Shape_MakePoly takes ShapeVertices' corners about the origin, turns them by angle and
 * moves them to centre. PolyPoints and Shape_EllipsePoints close the outline by repeating its
 * first point, then scale it and add the offset. DrawPoints strokes that outline and may fill it.
 * The draw functions without Offset wrap this in BeginScene and EndScene and draw nothing when
 * BeginScene fails; the Offset ones call neither. Shape_MakeMask and Pattern_BuildGroupMasks draw
 * shapes filled across a whole 256 x 256 image.
 */
#include "Shapes.h"

#include "Canvas.h"
#include "EngineState.h"
#include "Patterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Vertex {
    float x;
    float y;
};

// The unturned vertices of a shape about the cell centre, in drawing order.
int ShapeVertices(int32_t shape, float w, float h, Vertex* v)
{
    // Half sizes give the bounding corners and quarter sizes the inner vertices: with w = h = 256,
    // a pointed hexagon runs (0,-128), (128,-64), (128,64), (0,128), (-128,64), (-128,-64). At
    // most 8 vertices are written, so v needs at least 8 slots.
    const float w2 = w / 2, h2 = h / 2, w4 = w / 4, h4 = h / 4;
    switch (shape) {
    case Shape_Rect0:
    case Shape_Rect:
    case Shape_Rect10:
        // All three rectangle codes give the same full-cell rectangle.
        v[0] = {-w2, -h2}; v[1] = {w2, -h2}; v[2] = {w2, h2}; v[3] = {-w2, h2};
        return 4;
    case Shape_TriangleUp:
        v[0] = {0, -h2}; v[1] = {w2, h2}; v[2] = {-w2, h2};
        return 3;
    case Shape_TriangleDown:
        v[0] = {0, h2}; v[1] = {w2, -h2}; v[2] = {-w2, -h2};
        return 3;
    case Shape_Rhombus:
        v[0] = {0, -h2}; v[1] = {w2, 0}; v[2] = {0, h2}; v[3] = {-w2, 0};
        return 4;
    case Shape_Kite:
        v[0] = {0, -h2}; v[1] = {w2, h4}; v[2] = {0, h2}; v[3] = {-w2, h4};
        return 4;
    case Shape_Trapezoid:
        v[0] = {-w4, -h2}; v[1] = {w4, -h2}; v[2] = {w2, h2}; v[3] = {-w2, h2};
        return 4;
    case Shape_HexagonPointed:
        v[0] = {0, -h2}; v[1] = {w2, -h4}; v[2] = {w2, h4}; v[3] = {0, h2}; v[4] = {-w2, h4}; v[5] = {-w2, -h4};
        return 6;
    case Shape_HexagonFlat:
        v[0] = {-w4, -h2}; v[1] = {w4, -h2}; v[2] = {w2, 0}; v[3] = {w4, h2}; v[4] = {-w4, h2}; v[5] = {-w2, 0};
        return 6;
    case Shape_Octagon:
        v[0] = {-w4, -h2}; v[1] = {w4, -h2}; v[2] = {w2, -h4}; v[3] = {w2, h4};
        v[4] = {w4, h2}; v[5] = {-w4, h2}; v[6] = {-w2, h4}; v[7] = {-w2, -h4};
        return 8;
    default:
        return 0; // the ellipse and unknown codes have no polygon
    }
}

QPolygonF PolyPoints(const Tpoly& poly, double scale, const TPointF& offset)
{
    QPolygonF pts;
    // One slot more than Count, for the closing point.
    pts.reserve(poly.Count + 1);
    for (int i = 0; i < poly.Count; ++i)
        pts.append(QPointF(poly.pt[i].X * scale + offset.X, poly.pt[i].Y * scale + offset.Y));
    // An empty polygon stays empty, since first() needs at least one point.
    if (poly.Count > 0)
        pts.append(pts.first());
    return pts;
}

// Outline in black, then (when filling) the fill over it.
void DrawPoints(TCanvas& canvas, const QPolygonF& pts, bool fill, TAlphaColor color, float opacity)
{
    // The outline is always black, 1 wide and drawn at full opacity; only the fill takes color and
    // opacity.
    canvas.StrokeColor = 0xFF000000;
    canvas.StrokeThickness = 1;
    canvas.FillColor = color;
    canvas.DrawPolygon(pts, 1.0f);
    if (fill)
        canvas.FillPolygon(pts, opacity);
}

} // namespace

Tpoly Shape_MakePoly(int32_t shape, const TPointF& centre, double w, double h, double angle)
{
    Tpoly poly;
    // PolyCapacity (11) holds the largest shape's 8 vertices. An ellipse or unknown code gives n =
    // 0, so Count is 0 and the draw functions skip it.
    Vertex v[PolyCapacity];
    const int n = ShapeVertices(shape, static_cast<float>(w), static_cast<float>(h), v);
    const float a = static_cast<float>(angle);
    // Turns each vertex about the centre: with angle pi/2, (w2, 0) becomes (0, w2).
    const float c = std::cos(a);
    const float s = std::sin(a);
    for (int i = 0; i < n; ++i) {
        const float x = v[i].x * c - v[i].y * s;
        const float y = v[i].x * s + v[i].y * c;
        poly.pt[i] = {x + centre.X, y + centre.Y};
    }
    poly.Count = n;
    return poly;
}

QPolygonF Shape_EllipsePoints(const TRectF& rect, double rotation, double scale, const TPointF& offset)
{
    // The ellipse's radii are half the rect's sides, and it is turned about the rect's centre.
    const float rx = rect.Width() / 2;
    const float ry = rect.Height() / 2;
    const TPointF c = rect.CenterPoint();
    const float a = static_cast<float>(rotation);
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    QPolygonF pts;
    pts.reserve(61);
    for (int i = 0; i < 60; ++i) {
        // 60 steps of 6 degrees; point 0 lies at (rx, 0) before turning. The closing copy makes 61
        // points.
        const double t = 2 * std::numbers::pi * i / 60;
        const float x = rx * static_cast<float>(std::cos(t));
        const float y = ry * static_cast<float>(std::sin(t));
        const float xr = x * ca - y * sa + c.X;
        const float yr = x * sa + y * ca + c.Y;
        // Scale applies to the turned, centred point, so offset is in scaled units.
        pts.append(QPointF(xr * scale + offset.X, yr * scale + offset.Y));
    }
    pts.append(pts.first());
    return pts;
}

void Shape_DrawPoly(TCanvas& canvas, const Tpoly& poly, bool fill, TAlphaColor color, float opacity, double scale)
{
    // Checked before BeginScene, so an empty polygon opens no scene.
    if (poly.Count == 0)
        return;
    if (!canvas.BeginScene())
        return;
    DrawPoints(canvas, PolyPoints(poly, scale, TPointF{}), fill, color, opacity);
    canvas.EndScene();
}

void Shape_DrawPolyOffset(TCanvas& canvas, const Tpoly& poly, bool fill, TAlphaColor color, const TPointF& offset,
                          float opacity, double scale)
{
    if (poly.Count == 0)
        return;
    // Draws within no scene of its own, unlike Shape_DrawPoly.
    DrawPoints(canvas, PolyPoints(poly, scale, offset), fill, color, opacity);
}

void Shape_DrawEllipse(TCanvas& canvas, const TRectF& rect, bool fill, TAlphaColor color, double rotation,
                       float opacity, double scale)
{
    if (!canvas.BeginScene())
        return;
    DrawPoints(canvas, Shape_EllipsePoints(rect, rotation, scale, TPointF{}), fill, color, opacity);
    canvas.EndScene();
}

void Shape_DrawEllipseOffset(TCanvas& canvas, const TRectF& rect, bool fill, TAlphaColor color, const TPointF& offset,
                             double rotation, float opacity, double scale)
{
    DrawPoints(canvas, Shape_EllipsePoints(rect, rotation, scale, offset), fill, color, opacity);
}

void Shape_DrawInRect(TCanvas& canvas, const TRectF& rect, int32_t shape, bool fill, TAlphaColor color, float opacity,
                      double scale)
{
    // The ellipse has no polygon in ShapeVertices, so it is drawn from its rect, unturned.
    if (shape == Shape_Ellipse) {
        Shape_DrawEllipse(canvas, rect, fill, color, 0, opacity, scale);
        return;
    }
    const Tpoly poly = Shape_MakePoly(shape, rect.CenterPoint(), rect.Width(), rect.Height(), 0);
    Shape_DrawPoly(canvas, poly, fill, color, opacity, scale);
}

void Shape_MakeMask(int32_t shape, QImage& bmp)
{
    // Starts fully transparent, so only the filled shape (opaque 0xFF66CCFF) marks the inside.
    bmp = QImage(MaskSize, MaskSize, QImage::Format_ARGB32);
    bmp.fill(Qt::transparent);
    TCanvas canvas(bmp);
    Shape_DrawInRect(canvas, TRectF{0, 0, MaskSize, MaskSize}, shape, true, 0xFF66CCFF, 1.0f, 1.0);
}

void Pattern_BuildGroupMasks(const TpatternCfg& pattern)
{
    // Rows come from VertGroupCount and columns from HorzGroupCount, clamped to
    // 0..PatternGroupMax; a negative count builds nothing.
    const int rows = std::clamp<int>(pattern.VertGroupCount, 0, PatternGroupMax);
    const int cols = std::clamp<int>(pattern.HorzGroupCount, 0, PatternGroupMax);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            Shape_MakeMask(pattern.CellGroup[i][j].Shape, GroupMaskBmps[i][j]);
}
