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

void TCanvas::DrawPolygon(const QPolygonF& points, float opacity)
{
    if (!painter_ || points.isEmpty())
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    p.setPen(StrokePen());
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points);
    p.setOpacity(1);
}

void TCanvas::FillPolygon(const QPolygonF& points, float opacity)
{
    if (!painter_ || points.isEmpty())
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(FillColor));
    p.drawPolygon(points);
    p.setOpacity(1);
}

void TCanvas::DrawRect(const QRectF& r, float radius, float opacity)
{
    if (!painter_)
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    p.setPen(StrokePen());
    p.setBrush(Qt::NoBrush);
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
    p.setOpacity(1);
}

void TCanvas::FillRect(const QRectF& r, float radius, float opacity)
{
    if (!painter_)
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(FillColor));
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
    p.setOpacity(1);
}

void TCanvas::DrawEllipse(const QRectF& r, float opacity)
{
    if (!painter_)
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    p.setPen(StrokePen());
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    p.setOpacity(1);
}

void TCanvas::FillEllipse(const QRectF& r, float opacity)
{
    if (!painter_)
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(FillColor));
    p.drawEllipse(r);
    p.setOpacity(1);
}

void TCanvas::DrawLine(const QPointF& a, const QPointF& b, float opacity)
{
    if (!painter_)
        return;
    QPainter& p = *painter_;
    p.setOpacity(opacity);
    p.setPen(StrokePen());
    p.drawLine(a, b);
    p.setOpacity(1);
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
