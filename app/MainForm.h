// The main window: the mosaic view with its zoom, and every command of the
// application in its tabs and menus.
#pragma once

#include "MainWindowCommands.h"
#include "QtProgress.h"
#include "RenderEntry.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class TForm1;
}

class TMosaicView;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The mosaic view's picture: its logical size and bitmap. Renders draw
    // into it; Image1Changed shows the new picture.
    TImage Image1;
    void Image1Changed();
    // The status bar's progress bar as the engine's progress interface.
    TProgressBar* MainProgress();

    // The first-show steps: starter files, then the command-line project or
    // the wizard's sample picture; each runs once per run.
    void FormShow();

    // Redraws the view in a draw mode at the project's preview scale.
    void SetViewMode(int mode);
    // The "Tile ID" views: the number size from "ID Text Height", then the redraw.
    void ShowTileIDs(int mode);
    // Zoom of the view from the track bar's value.
    void TrackBar1Change(int value);
    double ViewZoom() const;
    // A press on the mosaic at a position in the view's zoomed pixels.
    TViewClick Image1MouseDown(QPointF pos);
    // After a hand edit of one cell: redraws the part of the view that the
    // cell covered before or covers now, in the view's mode. A failure or a
    // tile photo that cannot be loaded is reported.
    bool RedrawCell(TPoint address, const TCell& before);
    // Saves the view's picture at its own pixel size; a failure is reported.
    bool SavePictureTo(const QString& file);

    // Commands that need a rendered mosaic: false, after the message, before it.
    bool CheckRendered();

    TMosaicView* View() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void ConnectCommands();
    void CentreOnScreen();
    void ShowAsChild(QWidget* window);
    // The redraw behind the view commands.
    void DrawViewMode(int mode);

    void NewMosaic();
    void OpenProject();
    void SaveProject();
    void ShowOverview();
    void ShowProjectInfo();
    void ShowAbout();
    void SavePicture();
    void OpenUserManual();
    void ShowProjectFolder();
    void ShowWorkPlan();
    void ShowTileCount();
    void ManageLib();
    void SelectCells();
    void ShowTilePen();
    void ShowGroutColor();
    void ShowGuideCards();
    void ShowRobotCode();
    void LoadSamplePicture();

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<TQtProgress> mainProgress_;
};
