// The busy cursor over the whole program while a step runs, restored on
// every way out of the scope that shows it.
#pragma once

#include <QApplication>
#include <QCursor>

class TWaitCursor {
public:
    // Qt::WaitCursor for a step that blocks; Qt::BusyCursor for one that
    // lets the windows work on while it runs.
    explicit TWaitCursor(Qt::CursorShape shape = Qt::WaitCursor) { QApplication::setOverrideCursor(QCursor(shape)); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
