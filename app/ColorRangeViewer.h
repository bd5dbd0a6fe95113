// The colour range viewer: shows the hue rings and colour wheels of the tile
// library and of the project side by side. It only shows the charts it is
// given; ColorRange_DrawCheckCharts (engine) draws them.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;

namespace Ui {
class ColorRangeViewer;
}

class ColorRangeViewer : public QWidget {
    Q_OBJECT
public:
    // owner: the window the viewer is centred on when it is shown.
    explicit ColorRangeViewer(QWidget* owner = nullptr);
    ~ColorRangeViewer() override;

    // The library's colour wheels (1080 x 360) and hue ring (360 x 360).
    void SetLibraryCharts(const QImage& wheels, const QImage& ring);
    // The project's colour wheels and hue ring.
    void SetProjectCharts(const QImage& wheels, const QImage& ring);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowChart(QLabel* view, const QImage& chart);

    std::unique_ptr<Ui::ColorRangeViewer> ui;
};
