// The main window: the mosaic view with its zoom, and every command of the
// application in its tabs and menus.
#pragma once

#include "MainWindowCommands.h"
#include "MosaicCanvas.h"
#include "QtProgress.h"
#include "RenderEntry.h"

#include <QMainWindow>

#include <functional>
#include <memory>

namespace Ui {
class MainWindow;
}

class QIODevice;
class TMosaicView;

class MainWindow : public QMainWindow, public TMosaicCanvas {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The mosaic view's picture: its logical size and bitmap. Renders draw
    // into it; PictureChanged shows the new picture.
    TImage Image1;
    TImage& Picture() override;
    void PictureChanged() override;
    // The status bar's progress bar as the engine's progress interface.
    TProgressBar* Progress() override;

    // The first-show steps: starter files, then the command-line project or
    // the wizard's sample picture; each runs once per run.
    void FormShow();

    // Redraws the view in a draw mode at the project's preview scale.
    void SetViewMode(int mode);
    // The "Tile ID" views: the number size from "ID Text Height", then the redraw.
    void ShowTileIDs(int mode);
    // Zoom of the view from the track bar's value.
    void ZoomChanged(int value);
    double ViewZoom() const;
    // A press on the mosaic at a position in the view's zoomed pixels.
    TViewClick ViewPressed(QPointF pos);
    // Redraws in the view's mode.
    bool RedrawCell(TPoint address, const TCell& before) override;
    // Saves the view's picture at its own pixel size; a failure is reported.
    bool SavePictureTo(const QString& file);

    // Commands that need a rendered mosaic: false, after the message, before it.
    bool CheckRendered();

    TMosaicView* View() const;

    // Asked before the program closes; false keeps it open. The check is
    // given the window to show its questions over.
    void SetQuitCheck(std::function<bool(QWidget*)> check);

signals:
    // The commands that open other windows; the one place that creates the
    // windows connects them.
    void StartWindowWanted();
    void StarterFilesWanted();
    void WizardListsWanted();
    void SamplePictureOpened(QIODevice& picture);
    void ProjectFileChosen(const QString& file);
    void NewMosaicWanted();
    void SaveProjectWanted();
    void OverviewWanted();
    void ProjectInfoWanted();
    void AboutWanted();
    void LibraryBrowserWanted();
    void WorkPlanWanted();
    void TileCountWanted();
    void CellPickerWanted();
    void TilePenWanted();
    void GroutColorWanted();
    void GuideCardsWanted();
    void RobotCodeWanted();
    // A press on a cell of the mosaic while cells are picked or painted.
    void CellPicked(int x, int y);
    void CellPainted(TPoint cell);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void ConnectCommands();
    void CentreOnScreen();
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

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<TQtProgress> mainProgress_;
    std::function<bool(QWidget*)> quitCheck_;
};
