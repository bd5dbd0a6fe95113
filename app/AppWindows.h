// The program's windows: each is created once at start, in a fixed order with
// the main window first, and lives until the program ends.
#pragma once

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

extern TForm1* Form1;
extern Tfoverview* foverview;
extern TfSaveProject* fSaveProject;
extern TfprojectInfo* fprojectInfo;
extern TfnewprojectADV* fnewprojectADV;
extern TfColorRangeViewer* fColorRangeViewer;
extern Tfunzipper* funzipper;
extern Tfworkplan2* fworkplan2;
extern Tftilecount* ftilecount;
extern TFnewImglib* FnewImglib;
extern TfBrowseImglib* fBrowseImglib;
extern Tftilelibeditor* ftilelibeditor;
extern TfCellImageEdit* fCellImageEdit;
extern TfCellEditor* fCellEditor;
extern Tftilepen* ftilepen;
extern TfChangeGrout* fChangeGrout;
extern TfPosCard* fPosCard;
extern Tfrobotcode* frobotcode;
extern Tfabout* fabout;
extern Tfstartscreen* fstartscreen;
// The content manager is created the first time the start window opens it.
extern TFdownloader* Fdownloader;

// True while a long operation (a render, a cell rebuild, a quick load, a
// redraw, opening or saving; see TBusyCursor) runs and lets pending events
// through: commands that change or read the project then do nothing.
bool AppBusy();

// Creates every window in the program's creation order.
void CreateAppWindows();
