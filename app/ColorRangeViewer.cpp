#include "ColorRangeViewer.h"

#include "ui_ColorRangeViewer.h"

#include "WindowPlacement.h"

#include <QPixmap>

ColorRangeViewer::ColorRangeViewer(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::ColorRangeViewer>())
{
    ui->setupUi(this);
    // A separate window of its own, above the others, with a fixed size and
    // no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(984, 536);
}

ColorRangeViewer::~ColorRangeViewer() = default;

void ColorRangeViewer::SetLibraryCharts(const QImage& wheels, const QImage& ring)
{
    ShowChart(ui->Image2, wheels);
    ShowChart(ui->Image4, ring);
}

void ColorRangeViewer::SetProjectCharts(const QImage& wheels, const QImage& ring)
{
    ShowChart(ui->Image1, wheels);
    ShowChart(ui->Image3, ring);
}

void ColorRangeViewer::ShowChart(QLabel* view, const QImage& chart)
{
    if (chart.isNull()) {
        view->clear();
        return;
    }
    // Fit the chart into the view keeping its proportions, at the screen's
    // pixel density so that the dots stay sharp on high-density screens.
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        chart.scaled(view->size() * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    view->setPixmap(pixmap);
}

void ColorRangeViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CentreOnOwner(this);
}
