// The guard of a step that blocks the window: the wait cursor shows from its
// start until it ends, on every way out, and AppBusy() is true meanwhile, so
// that a command arriving through the events a long loop lets through does
// nothing. Guards nest.
#pragma once

class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    // True while any guard is alive.
    static bool Active();
};

// True while a long operation (a render, a cell rebuild, a quick load, a
// redraw, opening or saving) runs and lets pending events through: commands
// that change or read the project then do nothing.
bool AppBusy();
