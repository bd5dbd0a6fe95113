// The guard of a step that blocks the program (a render, a save, a redraw,
// a page output...): the wait cursor shows from its start until it ends, on
// every way out, and AppBusy() is true meanwhile. Guards nest; the outermost
// names the step the user waits for.
//
// A long step lets pending events through, so that the windows repaint and
// its progress bar moves. While any guard lives, user input to the program's
// windows (presses, keys, shortcuts, drops, context menus, the wheel on a
// control whose value it changes, the close box) is refused: it never reaches
// the control, and one notice names the step. The modal window that is active
// (a question the step asks, a file dialog) and the notice itself take input
// as usual. The notice goes by itself, after a moment to be read, when the
// step has ended or a modal window opens.
#pragma once

#include <QString>

class QMessageBox;

class TBusyCursor {
public:
    // step: the step as the user would name it ("the render", "the project
    // save"), so that the notice can say what to wait for.
    explicit TBusyCursor(const QString& step);
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    // True while any guard is alive.
    static bool Active();
    // The outermost running step's name; empty when none runs.
    static QString Step();
};

// True while a long step runs and lets pending events through.
bool AppBusy();

// The guard at the entry of a user command: while a step runs it shows the
// notice naming the step and returns true, and the command does nothing.
// For the ways into a command that are no user input (a programmatic click,
// a timer); input itself is refused before it reaches the command.
bool RefusedWhileBusy();

// The text of the notice for a step.
QString BusyNoticeText(const QString& step);
// The notice, or null when it was never needed; it may be hidden.
QMessageBox* BusyNotice();
