// A drawing canvas over one bitmap (QImage). Drawing happens inside scenes
// that may nest: the first BeginScene opens the one QPainter of the bitmap,
// nested scenes only count, and the last EndScene closes it. The canvas keeps
// its stroke, fill and font settings across scenes, as the drawing code
// expects. A bitmap with a device pixel ratio above 1 is drawn in logical
// coordinates (the painter scales them).
#pragma once

#include "EngineTypes.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <memory>

class TCanvas {
public:
    explicit TCanvas(QImage& target);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    QImage& Bitmap() { return *target_; }

    // False when the bitmap has no pixels; the scene is then not open.
    bool BeginScene();
    void EndScene();
    int SceneDepth() const { return depth_; }
    // The painter of the open scene; only valid between BeginScene and EndScene.
    QPainter& Painter();

    TAlphaColor StrokeColor = 0xFF000000;
    float StrokeThickness = 1;
    TAlphaColor FillColor = 0xFFFFFFFF;
    float FontSize = 12;
    bool FontBold = false;

    // A transform applied to everything drawn after it (on top of the
    // bitmap's own pixel ratio).
    void SetMatrix(const QTransform& m);
    const QTransform& Matrix() const { return matrix_; }

    // Replaces every pixel (no blending) with the colour, transparent too.
    void Clear(TAlphaColor color);
    void DrawPolygon(const QPolygonF& points, float opacity);
    void FillPolygon(const QPolygonF& points, float opacity);
    void DrawRect(const QRectF& r, float radius, float opacity);
    void FillRect(const QRectF& r, float radius, float opacity);
    void DrawEllipse(const QRectF& r, float opacity);
    void FillEllipse(const QRectF& r, float opacity);
    void DrawLine(const QPointF& a, const QPointF& b, float opacity);
    // Draws the source rectangle of src into dst with smooth scaling.
    void DrawBitmap(const QImage& src, const QRectF& srcRect, const QRectF& dstRect, float opacity);
    // One line of text centred both ways in r, in FillColor.
    void FillText(const QRectF& r, const QString& text, float opacity);

private:
    enum class Ink { Stroke, Fill };
    template <class Draw>
    void Paint(Ink ink, float opacity, Draw draw);
    void ApplyTransform();
    QPen StrokePen() const;

    QImage* target_;
    std::unique_ptr<QPainter> painter_;
    int depth_ = 0;
    QTransform matrix_;
};

// The colour as a QColor (straight ARGB).
QColor ToQColor(TAlphaColor c);
