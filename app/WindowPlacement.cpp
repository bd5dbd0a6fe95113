/*
 * Helpers that place and show top-level windows relative to their owner; they act only on the
 * widgets passed in and keep no state.
 */
#include "WindowPlacement.h"

#include <QWidget>

void CentreOnOwner(QWidget* window)
{
    const QWidget* owner = window->parentWidget();
    if (!owner)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->window()->frameGeometry().center());
    window->move(frame.topLeft());
}

void SetFixedSizeWindow(QWidget* window, int width, int height)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    window->setFixedSize(width, height);
}

void ShowInFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void ShowAsToolOf(QWidget* owner, QWidget* window)
{
    // setParent hides the widget and replaces its flags, so it runs only when owner or type
    // differ; masking out only the window type keeps the other flags.
    if (window->parentWidget() != owner || window->windowType() != Qt::Tool)
        window->setParent(owner, (window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    ShowInFront(window);
}
