// The overview window ("Monitor"): the whole mosaic at a reduced size beside
// the main window, redrawn from the tiles on demand and saved as a picture.
// Its picture buffer is the engine's OverviewBmp, which the guide cards print
// as their map.
#pragma once

#include "QtProgress.h"
#include "RenderEntry.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class TMosaicCanvas;

namespace Ui {
class Overview;
}

// The draw mode of the overview; the repaint and opening a project set it to
// the final mosaic.
extern int32_t OverviewViewMode;

// The box the repaint fits the mosaic into, and the smaller one of the copy
// of the main view; the picture is twice the fitted size.
constexpr double Overview_RepaintBox = 2048;
constexpr double Overview_ViewCopyBox = 1024;

// The overview picture's size for a picture of w x h fitted (aspect kept,
// enlarged or shrunk) into a square of side box: twice the fitted size,
// truncated. Empty when w or h is no positive size.
QSize Overview_PictureSize(double w, double h, double box);

// Draws the final mosaic over its background (the main picture or the grout
// colour) into OverviewBmp, the whole mosaic across it. Ok false, with
// OverviewBmp unchanged, when the mosaic has no size to draw.
TRenderResult Overview_DrawMosaic(TProgressBar* pbar);

// Makes OverviewBmp a white picture of the size for w x h in box, with source
// stretched smoothly over the whole of it. False, with the reason and
// OverviewBmp unchanged, when there is nothing to copy.
bool Overview_CopyPicture(const QImage& source, double w, double h, double box, QString* error = nullptr);

// The folder the "Save Picture" dialog starts in: the project's folder when
// it exists, otherwise the user's project folder.
QString Overview_SaveFolder();

class TImageView;

class Overview : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the overview is centred.
    explicit Overview(TMosaicCanvas& canvas, QWidget* owner = nullptr);
    ~Overview() override;

    // Redraws OverviewBmp from the project and shows it; nothing happens
    // before the first matching of the current cells.
    void RepaintOverview();
    // Copies the main window's view into OverviewBmp and shows it.
    void CopyMainViewToOverview();
    // Saves the shown picture; the extension chooses the format. A failure
    // is reported.
    bool SavePictureTo(const QString& file);

    // The overview's progress bar as the engine's progress interface.
    TProgressBar* Progress();
    // The picture the window shows.
    const QImage& ShownPicture() const;
    QString ProgressText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RepaintClicked();
    void SavePictureClicked();
    void CloseClicked();
    void SetProgressText(const QString& text);
    void ShowOverviewBmp();

    std::unique_ptr<Ui::Overview> ui;
    TMosaicCanvas& canvas_;
    std::unique_ptr<TQtProgress> progress_;
};
