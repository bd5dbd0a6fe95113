// The main window's mosaic view: shows a picture at its logical size times
// the zoom, smoothly scaled, inside a scroll area that follows the scaled
// size, and reports mouse presses in its own (zoomed) pixels.
#pragma once

#include <QPointF>
#include <QWidget>

struct TImage;

class TMosaicView : public QWidget {
    Q_OBJECT
public:
    explicit TMosaicView(QWidget* parent = nullptr);

    // The picture shown; the view keeps a pointer, the owner keeps the picture.
    void SetImage(const TImage* image);
    // Call after the picture or its size changed.
    void PictureChanged();
    void SetZoom(double zoom);
    double Zoom() const { return zoom_; }

signals:
    void MouseDown(Qt::MouseButton button, QPointF pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void UpdateSize();

    const TImage* image_ = nullptr;
    double zoom_ = 1.0;
};
