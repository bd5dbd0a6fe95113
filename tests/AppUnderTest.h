// The program's windows for the tests that drive them together. A suite makes
// them afresh (in its SetUpTestSuite, or a test in its body), so that no
// suite sees a cell, a list or a flag that another left in a window; the last
// ones end after the last test, while the application still exists.
#pragma once

#include "AppWindows.h"
#include "TestSupport.h"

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
    AppWindowsSlot() = std::make_unique<AppWindows>();
    return *AppWindowsSlot();
}

inline AppWindows& App()
{
    return *AppWindowsSlot();
}
