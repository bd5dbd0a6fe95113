// What the production windows share around the writing of their pages: the
// question before files are replaced, the reports, and the busy guard.
#pragma once

#include "BusyCursor.h"
#include "PageWriter.h"

#include <QString>
#include <QStringList>

class QWidget;

// "1 page" or "<n> pages".
QString PagesText(int n);
// Asks once, when some of the files exist already, whether to replace them.
// True when none exists or the user agrees.
bool ConfirmReplacingPages(QWidget* parent, const QStringList& files, const QString& folder);
// Reports the result of writing total pages into folder: an error with the
// reason and how many were written, or how many were written (detail, when
// given, follows on the same line). Warning instead of information when
// warning is not empty; it ends the text.
void ReportPagesWritten(QWidget* parent, const TPageWriteResult& result, int total, const QString& folder,
                        const QString& detail = QString(), const QString& warning = QString());

// The guard a production window holds while it draws and writes its pages:
// a step the program is busy with (TBusyCursor), which refuses all input
// (repaints, timers and the progress bar go on), so that nothing changes the
// project, the library or the page options while worker threads read them.
// Messages are shown after the guard has ended.
class TProductionBusy {
public:
    explicit TProductionBusy(const QString& step)
        : cursor_(step)
    {
    }
    TProductionBusy(const TProductionBusy&) = delete;
    TProductionBusy& operator=(const TProductionBusy&) = delete;

private:
    TBusyCursor cursor_;
};
