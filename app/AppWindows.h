// The program's windows: created together, in a fixed order with the main
// window first, and ended together. This is the one place where the windows
// meet: a window emits what happened, and the owner connects it to the
// windows that care.
#pragma once

#include <QString>

class TForm1;
class Tfoverview;
class TfSaveProject;
class TfprojectInfo;
class TfnewprojectADV;
class TfColorRangeViewer;
class Tfunzipper;
class Tfworkplan2;
class Tftilecount;
class TFnewImglib;
class TfBrowseImglib;
class Tftilelibeditor;
class TfCellImageEdit;
class TfCellEditor;
class Tftilepen;
class TfChangeGrout;
class TfPosCard;
class Tfrobotcode;
class Tfabout;
class Tfstartscreen;
class TFdownloader;

class AppWindows {
public:
    AppWindows();
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // The main window owns the others: they are its tool windows.
    TForm1* mainWindow = nullptr;
    Tfoverview* overview = nullptr;
    TfSaveProject* saveProject = nullptr;
    TfPosCard* guideCards = nullptr;
    Tfrobotcode* robotCode = nullptr;
    TfprojectInfo* projectInfo = nullptr;
    Tfabout* about = nullptr;
    Tfstartscreen* startScreen = nullptr;
    TfnewprojectADV* wizard = nullptr;
    TfColorRangeViewer* colorRangeViewer = nullptr;
    Tfunzipper* unzipper = nullptr;
    Tfworkplan2* workPlan = nullptr;
    Tftilecount* tileCount = nullptr;
    TFnewImglib* newTileLibrary = nullptr;
    TfBrowseImglib* libraryBrowser = nullptr;
    TfCellImageEdit* cropEditor = nullptr;
    Tftilelibeditor* libraryEditor = nullptr;
    TfCellEditor* tilePicker = nullptr;
    Tftilepen* tilePen = nullptr;
    TfChangeGrout* groutColor = nullptr;
    // The content manager is created the first time the start window opens it.
    TFdownloader* downloader = nullptr;

    // Opens a project file into the main window's picture, showing the
    // overview meanwhile; false after a failure (reported).
    bool OpenProject(const QString& file);

private:
    void ConnectMainWindow();
    void ConnectLibraryWindows();
    void ConnectOtherWindows();
    void OpenContentManager();
};
