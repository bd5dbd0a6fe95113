#include "Canvas.h"

#include "ParallelFor.h"

#include <QFont>

#include <algorithm>

QColor ToQColor(TAlphaColor c)
{
    return QColor::fromRgba(c);
}

TCanvas::TCanvas(QImage& target)
    : target_(&target)
{
}

TCanvas::~TCanvas()
{
    if (painter_)
        painter_->end();
}

bool TCanvas::BeginScene()
{
    if (depth_ == 0) {
        if (target_->isNull())
            return false;
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(target_)) {
            painter_.reset();
            return false;
        }
        painter_->setRenderHint(QPainter::Antialiasing, true);
        painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
        ApplyTransform();
    }
    ++depth_;
    return true;
}

void TCanvas::EndScene()
{
    if (depth_ == 0)
        return;
    if (--depth_ == 0) {
        painter_->end();
        painter_.reset();
    }
}

QPainter& TCanvas::Painter()
{
    Q_ASSERT(painter_);
    return *painter_;
}

void TCanvas::SetMatrix(const QTransform& m)
{
    matrix_ = m;
    if (painter_)
        ApplyTransform();
}

void TCanvas::ApplyTransform()
{
    // The painter already maps logical coordinates to device pixels for a
    // bitmap with a pixel ratio; the canvas matrix goes on top of that.
    painter_->setWorldTransform(matrix_, false);
}

QPen TCanvas::StrokePen() const
{
    QPen pen(ToQColor(StrokeColor));
    pen.setWidthF(StrokeThickness);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

namespace {

// Fills every pixel of bmp with an opaque colour, where the painter's fill
// would do just that: nothing clips it and the bitmap is not shared. An
// opaque colour has the same word in every 32-bit form. Large bitmaps are
// filled in stripes on the thread pool, which also spreads the cost of
// their first touch. False, with nothing filled, when this does not apply.
bool FillOpaque(QImage& bmp, const QPainter& p, TAlphaColor color)
{
    const QImage::Format f = bmp.format();
    if ((color >> 24) != 0xFF || p.hasClipping() || p.opacity() != 1.0 || bmp.devicePixelRatio() < 1 ||
        !bmp.isDetached() ||
        (f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32))
        return false;
    uchar* bits = bmp.bits();
    const qsizetype stride = bmp.bytesPerLine();
    const int w = bmp.width(), h = bmp.height();
    constexpr int RowsPerStripe = 64;
    ParallelFor((h + RowsPerStripe - 1) / RowsPerStripe, [&](int k) {
        for (int y = k * RowsPerStripe; y < std::min(h, (k + 1) * RowsPerStripe); ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(bits + y * stride), w, color);
    });
    return true;
}

} // namespace

void TCanvas::Clear(TAlphaColor color)
{
    if (!painter_)
        return;
    QPainter& p = *painter_;
    if (FillOpaque(*target_, p, color))
        return;
    p.save();
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(0, 0, target_->width(), target_->height()), ToQColor(color));
    p.restore();
}

// Sets the painter up for an outline in the stroke or a fill in the fill
// colour at the opacity, runs the drawing, and puts the opacity back.
template <class Draw>
void TCanvas::Paint(Ink ink, float opacity, Draw draw)
{
    if (!painter_)
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    if (ink == Ink::Stroke) {
        p.setPen(StrokePen());
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(FillColor));
    }
    draw(p);
    p.setOpacity(1);
}

void TCanvas::DrawPolygon(const QPolygonF& points, float opacity)
{
    if (!points.isEmpty())
        Paint(Ink::Stroke, opacity, [&](QPainter& p) { p.drawPolyline(points); });
}

void TCanvas::FillPolygon(const QPolygonF& points, float opacity)
{
    if (!points.isEmpty())
        Paint(Ink::Fill, opacity, [&](QPainter& p) { p.drawPolygon(points); });
}

namespace {
void RoundedRect(QPainter& p, const QRectF& r, float radius)
{
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
}
} // namespace

void TCanvas::DrawRect(const QRectF& r, float radius, float opacity)
{
    Paint(Ink::Stroke, opacity, [&](QPainter& p) { RoundedRect(p, r, radius); });
}

void TCanvas::FillRect(const QRectF& r, float radius, float opacity)
{
    Paint(Ink::Fill, opacity, [&](QPainter& p) { RoundedRect(p, r, radius); });
}

void TCanvas::DrawEllipse(const QRectF& r, float opacity)
{
    Paint(Ink::Stroke, opacity, [&](QPainter& p) { p.drawEllipse(r); });
}

void TCanvas::FillEllipse(const QRectF& r, float opacity)
{
    Paint(Ink::Fill, opacity, [&](QPainter& p) { p.drawEllipse(r); });
}

void TCanvas::DrawLine(const QPointF& a, const QPointF& b, float opacity)
{
    Paint(Ink::Stroke, opacity, [&](QPainter& p) { p.drawLine(a, b); });
}

void TCanvas::DrawBitmap(const QImage& src, const QRectF& srcRect, const QRectF& dstRect, float opacity)
{
    if (!painter_ || src.isNull())
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    p.drawImage(dstRect, src, srcRect);
    p.setOpacity(1);
}

void TCanvas::FillText(const QRectF& r, const QString& text, float opacity)
{
    if (!painter_ || FontSize <= 0)
        return;
    QPainter& p = *painter_;
    QFont font(QStringLiteral("DejaVu Sans"));
    // FontSize is in canvas units (logical pixels); express it in points for
    // the resolution the bitmap reports so fractional sizes stay exact.
    const int dpi = target_->logicalDpiY() > 0 ? target_->logicalDpiY() : 96;
    font.setPointSizeF(FontSize * 72.0 / dpi);
    font.setBold(FontBold);
    p.setFont(font);
    p.setOpacity(opacity);
    p.setPen(ToQColor(FillColor));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    p.setOpacity(1);
}
