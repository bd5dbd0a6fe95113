// The program's windows for the tests that drive them together. A suite makes
// them afresh (in its SetUpTestSuite, in SetUp where its tests look at what a
// window keeps, or a test in its body), so that no test sees a cell, a list or
// a flag that another left in a window; the last ones end after the last
// test, while the application still exists.
#pragma once

#include "AppWindows.h"
#include "HandEdits.h"
#include "LibraryBrowser.h"
#include "MainWindowCommands.h"
#include "NewTileLibrary.h"
#include "Overview.h"
#include "ProjectFolder.h"
#include "TestSupport.h"
#include "TilePen.h"
#include "TilePicker.h"

#include <memory>

inline std::unique_ptr<AppWindows>& AppWindowsSlot()
{
    static std::unique_ptr<AppWindows> windows;
    return windows;
}

inline AppWindows& NewAppWindows()
{
    static const bool registered = [] {
        AtTestsEnd([] { AppWindowsSlot().reset(); });
        return true;
    }();
    (void)registered;
    AppWindowsSlot().reset();
    // What the windows keep beside them, as a started program has it: no
    // edit mode, no cell picked, no library chosen or made, no project saved,
    // no hand edits.
    SelectMode = PenMode = false;
    PickerCell = TPoint{-1, -1};
    CellPickerGuard = false;
    CandidateStripBmp = QImage();
    PenTile = 0;
    SelectedLibPath.clear();
    LibCreatedFlag = false;
    OverviewViewMode = 0;
    HandEdits_Clear();
    AppWindowsSlot() = std::make_unique<AppWindows>();
    ForgetProjectFolder();
    return *AppWindowsSlot();
}

inline AppWindows& App()
{
    return *AppWindowsSlot();
}
