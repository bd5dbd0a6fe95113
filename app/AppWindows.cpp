#include "AppWindows.h"

#include "About.h"
#include "ColorRangeViewer.h"
#include "Downloader.h"
#include "EngineState.h"
#include "GroutColor.h"
#include "GuideCardWindow.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "MainForm.h"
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
    mainWindow = new TForm1();
    TForm1* owner = mainWindow;
    // Asked by the library windows before another library replaces the one
    // being edited; the editor is created after them.
    auto releaseLibrary = [this](QWidget* asker) { return libraryEditor->ReleaseLibrary(asker); };

    overview = new Tfoverview(*owner, owner);
    saveProject = new TfSaveProject(*owner, owner);
    guideCards = new TfPosCard(owner);
    robotCode = new Tfrobotcode(owner);
    projectInfo = new TfprojectInfo(owner);
    about = new Tfabout(owner);
    startScreen = new Tfstartscreen(owner);
    wizard = new TfnewprojectADV(*owner, owner);
    colorRangeViewer = new TfColorRangeViewer(owner);
    unzipper = new Tfunzipper(owner);
    workPlan = new Tfworkplan2(owner);
    tileCount = new Tftilecount(*owner, owner);
    newTileLibrary = new TFnewImglib(releaseLibrary, owner);
    libraryBrowser = new TfBrowseImglib(releaseLibrary, owner);
    cropEditor = new TfCellImageEdit(owner);
    libraryEditor = new Tftilelibeditor(owner, cropEditor);
    tilePicker = new TfCellEditor(*owner, owner);
    tilePen = new Tftilepen(*owner, owner);
    groutColor = new TfChangeGrout(*owner, owner);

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
    return OpenProjectFile(file, mainWindow, *mainWindow, *overview);
}

void AppWindows::ConnectMainWindow()
{
    TForm1* m = mainWindow;
    auto tool = [m](QWidget* window) { ShowAsToolOf(m, window); };

    mainWindow->SetQuitCheck([this](QWidget* asker) { return libraryEditor->MayQuit(asker); });
    QObject::connect(m, &TForm1::StartWindowWanted, startScreen, [this] { startScreen->show(); });
    QObject::connect(m, &TForm1::StarterFilesWanted, m, [this] {
        UnpackStarterFiles(TStarterWindows{mainWindow, unzipper, startScreen});
    });
    QObject::connect(m, &TForm1::WizardListsWanted, wizard, [this] {
        if (!wizard->ListsFilled())
            wizard->InitWizardLists();
    });
    QObject::connect(m, &TForm1::SamplePictureOpened, wizard,
                     [this](QIODevice& picture) { wizard->LoadMainImageStream(picture); });
    QObject::connect(m, &TForm1::ProjectFileChosen, m, [this](const QString& file) { OpenProject(file); });
    QObject::connect(m, &TForm1::NewMosaicWanted, wizard, [this, tool] { tool(wizard); });
    QObject::connect(m, &TForm1::SaveProjectWanted, saveProject, [this, tool] { tool(saveProject); });
    QObject::connect(m, &TForm1::OverviewWanted, overview, [this] { ShowInFront(overview); });
    QObject::connect(m, &TForm1::ProjectInfoWanted, projectInfo, [this] {
        projectInfo->SetLines(FillProjectInfo());
        ShowInFront(projectInfo);
    });
    QObject::connect(m, &TForm1::AboutWanted, about, [this] { ShowInFront(about); });
    QObject::connect(m, &TForm1::LibraryBrowserWanted, libraryBrowser, [this] {
        libraryBrowser->FillLists();
        ShowInFront(libraryBrowser);
    });
    QObject::connect(m, &TForm1::WorkPlanWanted, workPlan, [this, tool] { tool(workPlan); });
    QObject::connect(m, &TForm1::TileCountWanted, tileCount, [this, tool] {
        tileCount->FillTileCountList();
        tool(tileCount);
    });
    QObject::connect(m, &TForm1::CellPickerWanted, tilePicker, [this, tool] {
        CellPickerGuard = true;
        tool(tilePicker);
    });
    QObject::connect(m, &TForm1::TilePenWanted, tilePen, [this, tool] {
        tilePen->FillTilePenList();
        tool(tilePen);
    });
    QObject::connect(m, &TForm1::GroutColorWanted, groutColor, [this, tool] {
        groutColor->SetColor(RenderOption.Draw_BGcolor);
        tool(groutColor);
    });
    QObject::connect(m, &TForm1::GuideCardsWanted, guideCards, [this] { ShowInFront(guideCards); });
    QObject::connect(m, &TForm1::RobotCodeWanted, robotCode, [this, tool] {
        robotCode->UpdateRobotPageInfo();
        tool(robotCode);
    });
    QObject::connect(m, &TForm1::CellPicked, tilePicker, &TfCellEditor::OpenCellPicker);
    QObject::connect(m, &TForm1::CellPainted, tilePen, &Tftilepen::PaintCell);
}

void AppWindows::ConnectLibraryWindows()
{
    QObject::connect(libraryBrowser, &TfBrowseImglib::LibraryLoaded, libraryEditor, &Tftilelibeditor::LibraryLoaded);
    QObject::connect(libraryBrowser, &TfBrowseImglib::LibraryEditorWanted, libraryEditor, [this] {
        libraryEditor->FillTileListView();
        ShowInFront(libraryEditor);
    });
    QObject::connect(libraryBrowser, &TfBrowseImglib::NewLibraryWanted, newTileLibrary,
                     [this] { newTileLibrary->OpenWindow(); });
    QObject::connect(libraryEditor, &Tftilelibeditor::LibrarySaved, libraryBrowser, &TfBrowseImglib::LibrarySaved);
    QObject::connect(newTileLibrary, &TFnewImglib::LibraryCreated, libraryEditor, [this](const QString& folder) {
        libraryEditor->LibraryLoaded();
        ShowInFront(libraryEditor);
        libraryBrowser->LibraryCreated(folder);
        wizard->RefreshLibraryList();
    });
}

void AppWindows::ConnectOtherWindows()
{
    QObject::connect(wizard, &TfnewprojectADV::ColorChartsDrawn, colorRangeViewer,
                     [this](const TColorRangeCharts& charts, bool projectDrawn) {
                         colorRangeViewer->SetLibraryCharts(charts.LibraryWheels, charts.LibraryRing);
                         if (projectDrawn)
                             colorRangeViewer->SetProjectCharts(charts.ProjectWheels, charts.ProjectRing);
                         colorRangeViewer->show();
                         colorRangeViewer->raise();
                     });
    QObject::connect(wizard, &TfnewprojectADV::NewLibraryWanted, newTileLibrary, [this] {
        newTileLibrary->OpenWindow(QStringLiteral("New Photo Lib"));
        libraryBrowser->hide();
    });
    QObject::connect(tileCount, &Tftilecount::RenderWanted, wizard,
                     [this] { wizard->RenderMosaic(mainWindow->Progress()); });
    QObject::connect(startScreen, &Tfstartscreen::ContentManagerWanted, mainWindow, [this] { OpenContentManager(); });
}

void AppWindows::OpenContentManager()
{
    if (!downloader) {
        downloader = new TFdownloader(startScreen->parentWidget());
        QObject::connect(downloader, &TFdownloader::ContentInstalled, wizard, &TfnewprojectADV::InitWizardLists);
    }
    ShowInFront(downloader);
    downloader->LoadDlcList();
}
