/*
 * Draws a picture it does not own, scaled by the zoom, and keeps the widget's fixed size equal to
 * the picture's logical size times the zoom, so an enclosing scroll area follows it. SetImage and
 * SetZoom both end in PictureChanged, which resizes before it schedules the repaint.
 */
#include "MosaicView.h"

#include "RenderEntry.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

TMosaicView::TMosaicView(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(0, 0);
}

void TMosaicView::SetImage(const TImage* image)
{
    image_ = image;
    PictureChanged();
}

void TMosaicView::PictureChanged()
{
    UpdateSize();
    update();
}

void TMosaicView::SetZoom(double zoom)
{
    // The negated test also rejects NaN, and an unchanged zoom skips a needless resize and
    // repaint.
    if (!(zoom > 0) || zoom == zoom_)
        return;
    zoom_ = zoom;
    PictureChanged();
}

void TMosaicView::UpdateSize()
{
    if (!image_) {
        setFixedSize(0, 0);
        return;
    }
    const auto side = [this](float logical) {
        // Flooring and clamping keep the size a valid widget size: a logical width of 1000.7 at
        // zoom 1.5 gives 1501.
        const double v = std::max(0.0, std::floor(double(logical) * zoom_));
        return static_cast<int>(std::min(v, double(QWIDGETSIZE_MAX)));
    };
    setFixedSize(side(image_->Width), side(image_->Height));
}

void TMosaicView::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (!image_ || image_->Bitmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& bmp = image_->Bitmap;
    painter.drawImage(QRectF(0, 0, image_->Width * zoom_, image_->Height * zoom_), bmp,
                      QRectF(0, 0, bmp.width(), bmp.height()));
}

void TMosaicView::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button(), event->position());
}
