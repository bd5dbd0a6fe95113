// Small controls of the new-project wizard: picture views, the crop view with
// its frame and handles, a colour box and a track bar with a real value.
#pragma once

#include "EngineTypes.h"

#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

// Shows a picture: fitted into the view keeping its proportions and centred
// (the default), or at its own logical size with the view sized to it (for a
// view inside a scroll area). A press reports the point in the picture's
// logical coordinates (bitmap pixels divided by its pixel ratio).
class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    const QImage& Image() const { return image_; }
    void SetNaturalSize(bool natural);
    // Where the picture is drawn in the view.
    QRectF PictureRect() const;

signals:
    void ImagePressed(QPointF pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSizeF LogicalSize() const;

    QImage image_;
    bool natural_ = false;
};

// The crop view: the display copy of the main picture at its top-left corner
// (one device pixel per bitmap pixel), the crop frame, the ring overlay and
// the four corner handles. It reports pointer events in display units and
// keeps no crop logic of its own.
class TCropView : public QWidget {
    Q_OBJECT
public:
    explicit TCropView(QWidget* parent = nullptr);

    // The display copy and its device pixels per display unit.
    void SetPicture(const QImage& picture, double screenScale);
    // Shows the frame over rect with the handles on corners; ring adds the
    // ellipse inscribed in rect.
    void SetOverlay(const TRectF& rect, const TPointF corners[4], bool ring);
    // An unfilled frame with a 2-unit outline and opaque handles, in place of
    // the translucent filled frame.
    void SetOutlineFrame(bool outline);
    bool RingVisible() const { return overlay_ && ring_; }
    QRectF FrameRect() const;

    static constexpr QRgb FrameColor = 0xFFFEF576;
    static constexpr double FrameOpacity = 0.4;
    static constexpr QRgb HandleColor = 0xFF66CCFF;
    static constexpr double HandleOpacity = 0.5;
    static constexpr double RingOpacity = 0.33;
    static constexpr double HandleSize = 25;

signals:
    void Pressed(QPointF pos);
    void Moved(QPointF pos);
    void Released(QPointF pos);
    void Left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage picture_;
    bool overlay_ = false;
    bool ring_ = false;
    bool outline_ = false;
    TRectF rect_;
    TPointF corners_[4];
};

// A colour box: shows its colour; a click opens the colour dialog.
class TColorBox : public QPushButton {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);

    TAlphaColor Color() const { return color_; }
    // Emits ColorChanged when the colour differs from the current one.
    void SetColor(TAlphaColor color);

signals:
    void ColorChanged(TAlphaColor color);

private:
    void PickColor();
    void ShowColor();

    TAlphaColor color_ = 0xFFFFF8DC;
};

// A horizontal track bar whose value is a real number between its minimum
// and maximum; frequency is the step between values (0: fine steps).
class TTrackBar : public QSlider {
    Q_OBJECT
    Q_PROPERTY(double minimumF READ MinimumF WRITE setMinimumF)
    Q_PROPERTY(double maximumF READ MaximumF WRITE setMaximumF)
    Q_PROPERTY(double frequency READ Frequency WRITE setFrequency)
    Q_PROPERTY(double valueF READ ValueF WRITE setValueF)
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    double MinimumF() const { return min_; }
    double MaximumF() const { return max_; }
    double Frequency() const { return frequency_; }
    float ValueF() const { return value_; }
    void setMinimumF(double v);
    void setMaximumF(double v);
    void setFrequency(double v);
    // Clamped to the range; emits ValueFChanged when the value changes.
    void setValueF(double v);

signals:
    void ValueFChanged(float value);

private:
    void UpdateSteps();
    void PositionChanged(int position);

    double min_ = 0;
    double max_ = 100;
    double frequency_ = 0;
    float value_ = 0;
    bool syncing_ = false;
};
