/*
 * Creates every window of the program with the main window as owner, then wires them together in
 * three groups: what the main window asks for, what the library windows tell each other, and the
 * rest. The windows do not call one another; each signal is connected here to the windows that act
 * on it, mostly with the target window as the connection's context object. The content manager
 * alone is made later, on its first request, and the destructor deletes only the main window.
 */
#include "AppWindows.h"

#include "About.h"
#include "ColorRangeViewer.h"
#include "Downloader.h"
#include "EngineState.h"
#include "GroutColor.h"
#include "GuideCardWindow.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "MainWindow.h"
#include "NewProjectWizard.h"
#include "NewTileLibrary.h"
#include "Overview.h"
#include "ProjectFolder.h"
#include "ProjectInfo.h"
#include "RobotCodeWindow.h"
#include "SaveProject.h"
#include "StartScreen.h"
#include "StartUp.h"
#include "TileCountWindow.h"
#include "TileCropEditor.h"
#include "TilePen.h"
#include "TilePicker.h"
#include "Unzipper.h"
#include "WindowPlacement.h"
#include "WorkPlanWindow.h"

AppWindows::AppWindows()
{
    // The main window comes first: its creation sets up the engine, which
    // every other window relies on.
    mainWindow = new MainWindow();
    MainWindow* owner = mainWindow;
    // Asked by the library windows before another library replaces the one
    // being edited; the editor is created after them.
    auto releaseLibrary = [this](QWidget* asker) { return libraryEditor->ReleaseLibrary(asker); };

    overview = new Overview(*owner, owner);
    saveProject = new SaveProject(*owner, owner);
    guideCards = new GuideCardWindow(owner);
    robotCode = new RobotCodeWindow(owner);
    projectInfo = new ProjectInfo(owner);
    about = new About(owner);
    startScreen = new StartScreen(owner);
    wizard = new NewProjectWizard(*owner, owner);
    colorRangeViewer = new ColorRangeViewer(owner);
    unzipper = new Unzipper(owner);
    workPlan = new WorkPlanWindow(owner);
    tileCount = new TileCountWindow(*owner, owner);
    // The lambda reads libraryEditor only when it is called, so these two windows may hold it
    // before the editor exists, as long as neither calls it during its own construction.
    newTileLibrary = new NewTileLibrary(releaseLibrary, owner);
    libraryBrowser = new LibraryBrowser(releaseLibrary, owner);
    cropEditor = new TileCropEditor(owner);
    // The crop editor is made first because the library editor is given it.
    libraryEditor = new LibraryEditor(owner, cropEditor);
    tilePicker = new TilePicker(*owner, owner);
    tilePen = new TilePen(*owner, owner);
    groutColor = new GroutColor(*owner, owner);

    // Wiring follows creation: each connection needs its sender and receiver already built.
    ConnectMainWindow();
    ConnectLibraryWindows();
    ConnectOtherWindows();
}

AppWindows::~AppWindows()
{
    delete mainWindow;
}

bool AppWindows::OpenProject(const QString& file)
{
    // OpenProjectFile reports its own failure; the wizard hears of the project only when it
    // opened.
    if (!OpenProjectFile(file, mainWindow, *mainWindow, *overview))
        return false;
    wizard->ProjectOpened();
    return true;
}

void AppWindows::ConnectMainWindow()
{
    MainWindow* m = mainWindow;
    // Shows a window as a tool of the main window; the handlers below capture it.
    auto tool = [m](QWidget* window) { ShowAsToolOf(m, window); };

    // Before quitting, the main window asks the library editor, which may say no.
    mainWindow->SetQuitCheck([this](QWidget* asker) { return libraryEditor->MayQuit(asker); });
    QObject::connect(m, &MainWindow::StartWindowWanted, startScreen, [this] { startScreen->show(); });
    QObject::connect(m, &MainWindow::StarterFilesWanted, m, [this] {
        UnpackStarterFiles(TStarterWindows{mainWindow, unzipper, startScreen});
    });
    QObject::connect(m, &MainWindow::WizardListsWanted, wizard, [this] {
        // The wizard's lists are filled on the first request only; later requests keep them as
        // they are.
        if (!wizard->ListsFilled())
            wizard->InitWizardLists();
    });
    QObject::connect(m, &MainWindow::SamplePictureOpened, wizard,
                     [this](QIODevice& picture) { wizard->LoadMainImageStream(picture); });
    // The result is dropped: a failed open has already been reported.
    QObject::connect(m, &MainWindow::ProjectFileChosen, m, [this](const QString& file) { OpenProject(file); });
    QObject::connect(m, &MainWindow::NewMosaicWanted, wizard, [this, tool] { tool(wizard); });
    QObject::connect(m, &MainWindow::SaveProjectWanted, saveProject, [this, tool] { tool(saveProject); });
    QObject::connect(m, &MainWindow::OverviewWanted, overview, [this] { ShowInFront(overview); });
    QObject::connect(m, &MainWindow::ProjectInfoWanted, projectInfo, [this] {
        // The lines are built anew on every request, not kept from an earlier showing.
        projectInfo->SetLines(FillProjectInfo());
        ShowInFront(projectInfo);
    });
    QObject::connect(m, &MainWindow::AboutWanted, about, [this] { ShowInFront(about); });
    QObject::connect(m, &MainWindow::LibraryBrowserWanted, libraryBrowser, [this] {
        libraryBrowser->FillLists();
        ShowInFront(libraryBrowser);
    });
    QObject::connect(m, &MainWindow::WorkPlanWanted, workPlan, [this, tool] { tool(workPlan); });
    QObject::connect(m, &MainWindow::TileCountWanted, tileCount, [this, tool] {
        tileCount->FillTileCountList();
        tool(tileCount);
    });
    QObject::connect(m, &MainWindow::CellPickerWanted, tilePicker, [this, tool] {
        CellPickerGuard = true;
        tool(tilePicker);
    });
    QObject::connect(m, &MainWindow::TilePenWanted, tilePen, [this, tool] {
        tilePen->FillTilePenList();
        tool(tilePen);
    });
    QObject::connect(m, &MainWindow::GroutColorWanted, groutColor, [this, tool] {
        // The dialog starts from the background colour the render options hold at that moment.
        groutColor->SetColor(RenderOption.Draw_BGcolor);
        tool(groutColor);
    });
    QObject::connect(m, &MainWindow::GuideCardsWanted, guideCards, [this] { ShowInFront(guideCards); });
    QObject::connect(m, &MainWindow::RobotCodeWanted, robotCode, [this, tool] {
        robotCode->UpdateRobotPageInfo();
        tool(robotCode);
    });
    // Picks and paints on the main window's cells go straight to the picker and the pen.
    QObject::connect(m, &MainWindow::CellPicked, tilePicker, &TilePicker::OpenCellPicker);
    QObject::connect(m, &MainWindow::CellPainted, tilePen, &TilePen::PaintCell);
}

void AppWindows::ConnectLibraryWindows()
{
    QObject::connect(libraryBrowser, &LibraryBrowser::LibraryLoaded, libraryEditor, &LibraryEditor::LibraryLoaded);
    QObject::connect(libraryBrowser, &LibraryBrowser::LibraryEditorWanted, libraryEditor, [this] {
        libraryEditor->FillTileListView();
        ShowInFront(libraryEditor);
    });
    QObject::connect(libraryBrowser, &LibraryBrowser::NewLibraryWanted, newTileLibrary,
                     [this] { newTileLibrary->OpenWindow(); });
    QObject::connect(libraryEditor, &LibraryEditor::LibrarySaved, libraryBrowser, &LibraryBrowser::LibrarySaved);
    // A saved library is announced to both the browser and the wizard, whose lists may name it.
    QObject::connect(libraryEditor, &LibraryEditor::LibrarySaved, wizard, &NewProjectWizard::LibrarySaved);
    QObject::connect(newTileLibrary, &NewTileLibrary::LibraryCreated, libraryEditor, [this](const QString& folder) {
        // A new library goes first to the editor, which is shown, and only then do the browser and
        // the wizard's list learn of it.
        libraryEditor->LibraryLoaded();
        ShowInFront(libraryEditor);
        libraryBrowser->LibraryCreated(folder);
        wizard->RefreshLibraryList();
    });
}

void AppWindows::ConnectOtherWindows()
{
    QObject::connect(wizard, &NewProjectWizard::ColorChartsDrawn, colorRangeViewer,
                     [this](const TColorRangeCharts& charts, bool projectDrawn) {
                         colorRangeViewer->SetLibraryCharts(charts.LibraryWheels, charts.LibraryRing);
                         // Without a drawn project, the project views keep whatever they showed
                         // last.
                         if (projectDrawn)
                             colorRangeViewer->SetProjectCharts(charts.ProjectWheels, charts.ProjectRing);
                         colorRangeViewer->show();
                         colorRangeViewer->raise();
                     });
    QObject::connect(wizard, &NewProjectWizard::NewLibraryWanted, newTileLibrary, [this] {
        // The new library is offered with the name "New Photo Lib", and the browser is hidden.
        newTileLibrary->OpenWindow(QStringLiteral("New Photo Lib"));
        libraryBrowser->hide();
    });
    QObject::connect(tileCount, &TileCountWindow::RenderWanted, wizard,
                     [this] { wizard->RenderMosaic(mainWindow->Progress()); });
    QObject::connect(startScreen, &StartScreen::ContentManagerWanted, mainWindow, [this] { OpenContentManager(); });
}

void AppWindows::OpenContentManager()
{
    // Created on the first request only, so its install signal is connected once and the wizard
    // refreshes its lists once per install.
    if (!downloader) {
        // Its owner is the start screen's parent.
        downloader = new Downloader(startScreen->parentWidget());
        QObject::connect(downloader, &Downloader::ContentInstalled, wizard, &NewProjectWizard::RefreshLists);
    }
    ShowInFront(downloader);
    // The list is loaded again at each opening.
    downloader->LoadDlcList();
}
