#include "ProductionBusy.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace {
int ActiveGuards = 0;
} // namespace

TProductionBusy::TProductionBusy()
{
    ++ActiveGuards;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

TProductionBusy::~TProductionBusy()
{
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    --ActiveGuards;
}

bool TProductionBusy::Active()
{
    return ActiveGuards > 0;
}

bool TProductionBusy::eventFilter(QObject* watched, QEvent* event)
{
    // Input is dropped, not queued: a click made while pages are written
    // must not start a command once they are done.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
