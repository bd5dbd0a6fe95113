#include "BusyCursor.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

int BusyDepth = 0;
QString OuterStep;
QPointer<QMessageBox> Notice;
// Since when the notice shows its text, and how long it stays at least:
// a click refused just before the step's end is still seen to be refused.
QElapsedTimer NoticeShown;
constexpr qint64 NoticeLeastMs = 2000;

void ShowBusyNotice()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!Notice) {
        // Not modal and not owned by a window: it asks nothing, and it must
        // not hold up the step nor end with the window that was clicked.
        Notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Information"), QString(), QMessageBox::Ok);
        Notice->setObjectName(QStringLiteral("BusyNotice"));
        Notice->setTextFormat(Qt::PlainText);
        Notice->setWindowModality(Qt::NonModal);
        // Above the windows that stay on top, whichever was clicked.
        Notice->setWindowFlag(Qt::WindowStaysOnTopHint);
        Notice->setAttribute(Qt::WA_QuitOnClose, false);
    }
    Notice->setText(BusyNoticeText(TBusyCursor::Step()));
    Notice->show();
    Notice->raise();
    Notice->activateWindow();
    NoticeShown.start();
}

// The notice says a step still runs: once the step has ended it goes, and
// so it does when a modal window opens (a question, the step's report),
// which it must not cover while that window holds the input. It stays at
// least a moment, so that it is read.
void CloseNoticeWhenRead(bool whileBusy)
{
    if (!Notice || !Notice->isVisible())
        return;
    const qint64 left = NoticeShown.isValid() ? std::max<qint64>(0, NoticeLeastMs - NoticeShown.elapsed()) : 0;
    QTimer::singleShot(left, Notice.data(), [whileBusy] {
        if (Notice && (whileBusy || BusyDepth == 0))
            Notice->hide();
    });
}

// Input to these takes its way as usual: the modal window a step opened
// (a question, a file dialog), with its pop-ups, and the notice.
bool Exempt(const QWidget* w)
{
    const QWidget* modal = QApplication::activeModalWidget();
    for (; w; w = w->parentWidget())
        if ((modal && w == modal) || (Notice && w == Notice.data()))
            return true;
    return false;
}

QWidget* OwnerWidget(QObject* o)
{
    while (o && !o->isWidgetType())
        o = o->parent();
    return static_cast<QWidget*>(o);
}

QWidget* WidgetOfWindow(const QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

// A wheel turned over these changes a choice, not only what is in view.
bool WheelChangesValue(const QWidget* w)
{
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QTabBar*>(w) ||
           (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
}

// Installed on the application while any step runs.
class TBusyInputFilter : public QObject {
public:
    using QObject::QObject;

    void Reset()
    {
        buttons_ = Qt::NoButton;
        keys_.clear();
        touch_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (watched->isWidgetType() && watched != Notice.data()) {
                const auto* w = static_cast<QWidget*>(watched);
                if (w->isWindow() && w->isModal())
                    CloseNoticeWhenRead(true);
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!RefusedAtWidget(watched, event))
                return false;
            buttons_ |= static_cast<QMouseEvent*>(event)->button();
            return true;
        case QEvent::MouseButtonRelease: {
            const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
            if (!watched->isWidgetType() || !(buttons_ & b))
                return false;
            buttons_ &= ~b;
            return Swallow(event);
        }
        case QEvent::KeyPress: {
            if (!RefusedAtWidget(watched, event))
                return false;
            keys_.insert(static_cast<QKeyEvent*>(event)->key());
            return true;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!watched->isWidgetType() || !keys_.contains(key->key()))
                return false;
            if (!key->isAutoRepeat())
                keys_.remove(key->key());
            return Swallow(event);
        }
        case QEvent::TouchBegin:
            if (!RefusedAtWidget(watched, event))
                return false;
            touch_ = true;
            return true;
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            if (!touch_ || !watched->isWidgetType())
                return false;
            touch_ = event->type() != QEvent::TouchEnd;
            return Swallow(event);
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return RefusedAtWidget(watched, event);
        case QEvent::Shortcut: {
            // Sent to the action or the shortcut, which belongs to a window.
            if (Exempt(OwnerWidget(watched)))
                return false;
            return Refuse(event);
        }
        case QEvent::Wheel: {
            const QWidget* w = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
            if (!w || !WheelChangesValue(w) || Exempt(w))
                return false;
            return Refuse(event);
        }
        case QEvent::Close:
            return RefusedClose(watched, event);
        default:
            return false;
        }
    }

private:
    // Input reaches a window first and then the control under the pointer
    // or with the focus: it is refused at the control.
    static bool RefusedAtWidget(QObject* watched, QEvent* event)
    {
        if (!watched->isWidgetType() || Exempt(static_cast<QWidget*>(watched)))
            return false;
        return Refuse(event);
    }

    // The close box: the platform's close event comes to the window and then
    // to its top-level widget; a close the program makes itself goes on.
    static bool RefusedClose(QObject* watched, QEvent* event)
    {
        if (!event->spontaneous())
            return false;
        const QWidget* w = nullptr;
        if (watched->isWidgetType()) {
            w = static_cast<QWidget*>(watched);
            if (!w->isWindow())
                return false;
        } else if (const auto* window = qobject_cast<QWindow*>(watched)) {
            w = WidgetOfWindow(window);
        } else {
            return false;
        }
        if (Exempt(w))
            return false;
        // A close event starts accepted.
        event->ignore();
        ShowBusyNotice();
        return true;
    }

    static bool Refuse(QEvent* event)
    {
        ShowBusyNotice();
        return Swallow(event);
    }

    // Accepted, so that it goes to no parent either.
    static bool Swallow(QEvent* event)
    {
        event->accept();
        return true;
    }

    Qt::MouseButtons buttons_ = Qt::NoButton;
    QSet<int> keys_;
    bool touch_ = false;
};

QPointer<TBusyInputFilter> Filter;

void StartRefusingInput()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (!Filter)
        Filter = new TBusyInputFilter(app); // it ends with the application
    Filter->Reset();
    app->installEventFilter(Filter);
}

void StopRefusingInput()
{
    if (Filter && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(Filter);
        Filter->Reset();
    }
}

} // namespace

TBusyCursor::TBusyCursor(const QString& step)
{
    if (BusyDepth++ == 0) {
        OuterStep = step;
        StartRefusingInput();
    }
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TBusyCursor::~TBusyCursor()
{
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
    if (--BusyDepth == 0) {
        StopRefusingInput();
        OuterStep.clear();
        CloseNoticeWhenRead(false);
    }
}

bool TBusyCursor::Active()
{
    return BusyDepth > 0;
}

QString TBusyCursor::Step()
{
    return OuterStep;
}

bool AppBusy()
{
    return TBusyCursor::Active();
}

bool RefusedWhileBusy()
{
    if (!AppBusy())
        return false;
    ShowBusyNotice();
    return true;
}

QString BusyNoticeText(const QString& step)
{
    return QStringLiteral("Please wait: %1 is still running. Try again when it has finished.")
        .arg(step.isEmpty() ? QStringLiteral("a step") : step);
}

QMessageBox* BusyNotice()
{
    return Notice.data();
}
