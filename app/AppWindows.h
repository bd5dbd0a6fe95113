// The program's windows: each is created once at start, in a fixed order with
// the main window first, and lives until the program ends.
#pragma once

class TForm1;
class TfnewprojectADV;
class TfColorRangeViewer;
class Tfunzipper;

extern TForm1* Form1;
extern TfnewprojectADV* fnewprojectADV;
extern TfColorRangeViewer* fColorRangeViewer;
extern Tfunzipper* funzipper;

// Creates every window in the program's creation order.
void CreateAppWindows();
