#include "AppWindows.h"

#include "About.h"
#include "BusyCursor.h"
#include "ColorRangeViewer.h"
#include "GroutColor.h"
#include "GuideCardWindow.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "MainForm.h"
#include "NewProjectWizard.h"
#include "NewTileLibrary.h"
#include "Overview.h"
#include "ProjectInfo.h"
#include "RobotCodeWindow.h"
#include "SaveProject.h"
#include "StartScreen.h"
#include "TileCountWindow.h"
#include "TileCropEditor.h"
#include "TilePen.h"
#include "TilePicker.h"
#include "Unzipper.h"
#include "WorkPlanWindow.h"

TForm1* Form1 = nullptr;
Tfoverview* foverview = nullptr;
TfSaveProject* fSaveProject = nullptr;
TfprojectInfo* fprojectInfo = nullptr;
TfnewprojectADV* fnewprojectADV = nullptr;
TfColorRangeViewer* fColorRangeViewer = nullptr;
Tfunzipper* funzipper = nullptr;
Tfworkplan2* fworkplan2 = nullptr;
Tftilecount* ftilecount = nullptr;
TFnewImglib* FnewImglib = nullptr;
TfBrowseImglib* fBrowseImglib = nullptr;
Tftilelibeditor* ftilelibeditor = nullptr;
TfCellImageEdit* fCellImageEdit = nullptr;
TfCellEditor* fCellEditor = nullptr;
Tftilepen* ftilepen = nullptr;
TfChangeGrout* fChangeGrout = nullptr;
TfPosCard* fPosCard = nullptr;
Tfrobotcode* frobotcode = nullptr;
Tfabout* fabout = nullptr;
Tfstartscreen* fstartscreen = nullptr;
TFdownloader* Fdownloader = nullptr;

bool AppBusy()
{
    return TBusyCursor::Active() || (fnewprojectADV && fnewprojectADV->Busy());
}

void CreateAppWindows()
{
    // The main window comes first: its creation sets up the engine, which
    // every other window relies on.
    Form1 = new TForm1();
    foverview = new Tfoverview(Form1);
    fSaveProject = new TfSaveProject(Form1);
    fPosCard = new TfPosCard(Form1);
    frobotcode = new Tfrobotcode(Form1);
    fprojectInfo = new TfprojectInfo(Form1);
    fabout = new Tfabout(Form1);
    fstartscreen = new Tfstartscreen(Form1);
    fnewprojectADV = new TfnewprojectADV(Form1);
    fColorRangeViewer = new TfColorRangeViewer(Form1);
    funzipper = new Tfunzipper(Form1);
    fworkplan2 = new Tfworkplan2(Form1);
    ftilecount = new Tftilecount(Form1);
    FnewImglib = new TFnewImglib(Form1);
    fBrowseImglib = new TfBrowseImglib(Form1);
    fCellImageEdit = new TfCellImageEdit(Form1);
    ftilelibeditor = new Tftilelibeditor(Form1, fCellImageEdit);
    fCellEditor = new TfCellEditor(Form1);
    ftilepen = new Tftilepen(Form1);
    fChangeGrout = new TfChangeGrout(Form1);
}
