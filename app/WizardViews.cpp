/*
 * Small widgets the wizard builds on. TImageView draws a picture either at its own logical size,
 * fixing the widget to that size, or fitted with its aspect kept, and maps presses back to picture
 * coordinates. TCropView paints a picture with a crop frame, an optional ring and corner handles,
 * and only forwards mouse events as signals, so its owner does the hit-testing. TColorBox is a
 * button that shows a colour swatch with its hex text and opens a colour dialog. TTrackBar maps a
 * float range onto the integer positions of a QSlider.
 */
#include "WizardViews.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- TImageView

TImageView::TImageView(QWidget* parent)
    : QWidget(parent)
{
}

void TImageView::SetImage(const QImage& image)
{
    image_ = image;
    if (natural_) {
        // In natural mode the widget is fixed to the picture's logical size, at least 1 x 1, so a
        // null image does not collapse it.
        const QSize size = LogicalSize().toSize();
        setFixedSize(size.expandedTo(QSize(1, 1)));
    }
    update();
}

void TImageView::SetNaturalSize(bool natural)
{
    natural_ = natural;
    SetImage(image_);
}

QSizeF TImageView::LogicalSize() const
{
    if (image_.isNull())
        return QSizeF(0, 0);
    // An image of 400 x 300 device pixels at ratio 2 is 200 x 150 logical; a ratio that is not
    // positive counts as 1.
    const double dpr = image_.devicePixelRatio() > 0 ? image_.devicePixelRatio() : 1.0;
    return QSizeF(image_.width() / dpr, image_.height() / dpr);
}

QRectF TImageView::PictureRect() const
{
    const QSizeF size = LogicalSize();
    if (size.isEmpty())
        return QRectF();
    if (natural_)
        return QRectF(QPointF(0, 0), size);
    // Fitted mode: a 200 x 100 picture in a 100 x 100 view becomes 100 x 50, placed at y 25.
    const QSizeF fitted = size.scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void TImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(PictureRect(), image_, QRectF(image_.rect()));
}

void TImageView::mousePressEvent(QMouseEvent* event)
{
    const QRectF r = PictureRect();
    const QSizeF size = LogicalSize();
    if (r.isEmpty())
        return;
    // Back from view coordinates to the picture's logical coordinates.
    const QPointF p = event->position();
    // This reverses PictureRect's mapping: with that 100 x 50 rect at y 25, a press at (50, 50)
    // gives (100, 50) in the 200 x 100 picture; presses outside the picture still emit, with
    // coordinates beyond its bounds.
    emit ImagePressed(QPointF((p.x() - r.left()) * size.width() / r.width(),
                              (p.y() - r.top()) * size.height() / r.height()));
}

// ----------------------------------------------------------------- TCropView

TCropView::TCropView(QWidget* parent)
    : QWidget(parent)
{
    // Every move reports, also without a pressed button: the handles follow.
    setMouseTracking(true);
}

void TCropView::SetPicture(const QImage& picture, double screenScale)
{
    picture_ = picture;
    // The ratio makes drawImage at (0, 0) paint the picture at its logical size; a scale that is
    // not positive falls back to 1.
    picture_.setDevicePixelRatio(screenScale > 0 ? screenScale : 1.0);
    update();
}

void TCropView::SetOverlay(const TRectF& rect, const TPointF corners[4], bool ring)
{
    // Nothing is drawn over the picture until the first SetOverlay call.
    overlay_ = true;
    ring_ = ring;
    rect_ = rect;
    std::copy(corners, corners + 4, corners_);
    update();
}

void TCropView::SetOutlineFrame(bool outline)
{
    outline_ = outline;
    update();
}

QRectF TCropView::FrameRect() const
{
    return rect_.toQRectF();
}

void TCropView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture_.isNull())
        p.drawImage(QPointF(0, 0), picture_);
    if (!overlay_)
        return;
    const QPen outline(QColor(0, 0, 0), 1);
    // Outline mode draws an opaque 2-pixel frame and the handles, then returns before the
    // translucent fill and the ring.
    if (outline_) {
        p.setPen(QPen(QColor(0, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(FrameRect());
        p.setPen(outline);
        p.setBrush(QColor::fromRgba(HandleColor));
        for (const TPointF& c : corners_)
            p.drawEllipse(QRectF(c.X - 13, c.Y - 13, HandleSize, HandleSize));
        return;
    }

    p.setOpacity(FrameOpacity);
    p.setPen(outline);
    p.setBrush(QColor::fromRgba(FrameColor));
    p.drawRect(FrameRect());

    if (ring_) {
        p.setOpacity(RingOpacity);
        p.setBrush(QColor::fromRgba(HandleColor));
        p.drawEllipse(FrameRect());
    }

    p.setOpacity(HandleOpacity);
    p.setBrush(QColor::fromRgba(HandleColor));
    for (const TPointF& c : corners_)
        p.drawEllipse(QRectF(c.X - 13, c.Y - 13, HandleSize, HandleSize));
}

void TCropView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit Pressed(event->position());
}

void TCropView::mouseMoveEvent(QMouseEvent* event)
{
    emit Moved(event->position());
}

void TCropView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit Released(event->position());
}

void TCropView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit Left();
}

// ----------------------------------------------------------------- TColorBox

TColorBox::TColorBox(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &TColorBox::PickColor);
    ShowColor();
}

void TColorBox::SetColor(TAlphaColor color)
{
    // Setting the same colour returns without a signal, so a ColorChanged handler that sets the
    // colour back does not loop.
    if (color == color_)
        return;
    color_ = color;
    ShowColor();
    emit ColorChanged(color_);
}

void TColorBox::PickColor()
{
    const QColor picked = QColorDialog::getColor(QColor::fromRgba(color_), this);
    // A cancelled dialog returns an invalid colour, and the colour stays as it was.
    if (picked.isValid())
        SetColor(picked.rgba());
}

void TColorBox::ShowColor()
{
    const int side = 14;
    QPixmap swatch(side, side);
    swatch.fill(QColor::fromRgba(color_));
    {
        QPainter p(&swatch);
        p.setPen(Qt::black);
        p.drawRect(0, 0, side - 1, side - 1);
    }
    setIcon(QIcon(swatch));
    // The text is #RRGGBB in capitals; alpha appears in the swatch fill only.
    setText(QColor::fromRgba(color_).name(QColor::HexRgb).toUpper());
}

// ----------------------------------------------------------------- TTrackBar

namespace {
constexpr int FineSteps = 1000;
}

TTrackBar::TTrackBar(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    connect(this, &QSlider::valueChanged, this, &TTrackBar::PositionChanged);
    UpdateSteps();
}

void TTrackBar::setMinimumF(double v)
{
    min_ = v;
    UpdateSteps();
}

void TTrackBar::setMaximumF(double v)
{
    max_ = v;
    UpdateSteps();
}

void TTrackBar::setFrequency(double v)
{
    frequency_ = v > 0 ? v : 0;
    UpdateSteps();
}

void TTrackBar::UpdateSteps()
{
    const double span = std::max(0.0, max_ - min_);
    // With no frequency the slider has 1000 steps; otherwise the span divided by the frequency,
    // rounded, with at least 1: 0..1 with frequency 0.05 gives 20 steps.
    const int steps = frequency_ > 0 ? std::max(1, static_cast<int>(std::lround(span / frequency_))) : FineSteps;
    // syncing_ makes PositionChanged ignore the changes made here, so re-stepping does not
    // overwrite value_ with a rounded position.
    syncing_ = true;
    setRange(0, steps);
    setPageStep(std::max(1, steps / 10));
    const double pos = span > 0 ? (value_ - min_) / span * steps : 0;
    setValue(static_cast<int>(std::lround(std::clamp(pos, 0.0, double(steps)))));
    syncing_ = false;
}

void TTrackBar::setValueF(double v)
{
    // The upper bound is never below min_, which keeps std::clamp's precondition; with an inverted
    // range the value stays at min_.
    const float clamped = static_cast<float>(std::clamp(v, min_, std::max(min_, max_)));
    const bool changed = clamped != value_;
    value_ = clamped;
    UpdateSteps();
    if (changed)
        emit ValueFChanged(value_);
}

void TTrackBar::PositionChanged(int position)
{
    if (syncing_)
        return;
    const double span = std::max(0.0, max_ - min_);
    // Position 5 of 20 on a 0..1 range gives 0.25; with a maximum of 0 the value is min_.
    const double v = maximum() > 0 ? min_ + span * position / maximum() : min_;
    const float value = static_cast<float>(v);
    if (value == value_)
        return;
    value_ = value;
    emit ValueFChanged(value_);
}
