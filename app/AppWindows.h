// The program's windows: created together, in a fixed order with the main
// window first, and ended together. This is the one place where the windows
// meet: a window emits what happened, and the owner connects it to the
// windows that care.

// The windows, their captions and the form names they were known by before:
//
//   caption                          class / file          older form name
//   "Corvalin Pryx v19.03"           MainWindow            TForm1 (Form1)
//   "Create Mosaic Project"          NewProjectWizard      TfnewprojectADV
//   "Tile Picker"                    TilePicker            TfCellEditor
//   "Image Editor"                   TileCropEditor        TfCellImageEdit
//   "Edit Image Library"             LibraryEditor         Tftilelibeditor
//   "Monitor"                        Overview              Tfoverview
//   "Save Mosaic Project"            SaveProject           TfSaveProject
//   "Project Info"                   ProjectInfo           TfprojectInfo
//   "Color Range Viewer"             ColorRangeViewer      TfColorRangeViewer
//   "Package Extract"                Unzipper              Tfunzipper
//   "Work Plan Generator"            WorkPlanWindow        Tfworkplan2
//   "Tile count"                     TileCountWindow       Tftilecount
//   "Create New Image Lib"           NewTileLibrary        TFnewImglib
//   "Photo Library"                  LibraryBrowser        TfBrowseImglib
//   "Tile Pen"                       TilePen               Tftilepen
//   "Change Grout Color"             GroutColor            TfChangeGrout
//   "Position Guide Card"            GuideCardWindow       TfPosCard
//   "Robot Control Code Generator"   RobotCodeWindow       Tfrobotcode
//   "About"                          About                 Tfabout
//   "Corvalin Pryx"                  StartScreen           Tfstartscreen
//   "DLC Manager"                    Downloader            TFdownloader
#pragma once

#include <QString>

class MainWindow;
class Overview;
class SaveProject;
class ProjectInfo;
class NewProjectWizard;
class ColorRangeViewer;
class Unzipper;
class WorkPlanWindow;
class TileCountWindow;
class NewTileLibrary;
class LibraryBrowser;
class LibraryEditor;
class TileCropEditor;
class TilePicker;
class TilePen;
class GroutColor;
class GuideCardWindow;
class RobotCodeWindow;
class About;
class StartScreen;
class Downloader;

class AppWindows {
public:
    AppWindows();
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // The main window owns the others: they are its tool windows.
    MainWindow* mainWindow = nullptr;
    Overview* overview = nullptr;
    SaveProject* saveProject = nullptr;
    GuideCardWindow* guideCards = nullptr;
    RobotCodeWindow* robotCode = nullptr;
    ProjectInfo* projectInfo = nullptr;
    About* about = nullptr;
    StartScreen* startScreen = nullptr;
    NewProjectWizard* wizard = nullptr;
    ColorRangeViewer* colorRangeViewer = nullptr;
    Unzipper* unzipper = nullptr;
    WorkPlanWindow* workPlan = nullptr;
    TileCountWindow* tileCount = nullptr;
    NewTileLibrary* newTileLibrary = nullptr;
    LibraryBrowser* libraryBrowser = nullptr;
    TileCropEditor* cropEditor = nullptr;
    LibraryEditor* libraryEditor = nullptr;
    TilePicker* tilePicker = nullptr;
    TilePen* tilePen = nullptr;
    GroutColor* groutColor = nullptr;
    // The content manager is created the first time the start window opens it.
    Downloader* downloader = nullptr;

    // Opens a project file into the main window's picture, showing the
    // overview meanwhile; false after a failure (reported).
    bool OpenProject(const QString& file);

private:
    void ConnectMainWindow();
    void ConnectLibraryWindows();
    void ConnectOtherWindows();
    void OpenContentManager();
};
