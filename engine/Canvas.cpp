#include "Canvas.h"

#include <QFont>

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

void TCanvas::Clear(TAlphaColor color)
{
    if (!painter_)
        return;
    QPainter& p = *painter_;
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
