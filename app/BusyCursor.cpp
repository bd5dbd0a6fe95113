#include "BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
int BusyDepth = 0;
} // namespace

TBusyCursor::TBusyCursor()
{
    ++BusyDepth;
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TBusyCursor::~TBusyCursor()
{
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
    --BusyDepth;
}

bool TBusyCursor::Active()
{
    return BusyDepth > 0;
}

bool AppBusy()
{
    return TBusyCursor::Active();
}
