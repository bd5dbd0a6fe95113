#include "MessageDialogs.h"

#include <QApplication>

namespace {
TMessageDlgHandler& Handler()
{
    static TMessageDlgHandler handler;
    return handler;
}
} // namespace

void SetMessageDlgHandler(TMessageDlgHandler handler)
{
    Handler() = std::move(handler);
}

QMessageBox::StandardButton MessageDlg(QWidget* parent, const QString& text, TMsgDlgType type,
                                       QMessageBox::StandardButtons buttons)
{
    if (Handler())
        return Handler()(text, type, buttons);
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title = QStringLiteral("Information");
    switch (type) {
    case TMsgDlgType::Information:
        break;
    case TMsgDlgType::Warning:
        icon = QMessageBox::Warning;
        title = QStringLiteral("Warning");
        break;
    case TMsgDlgType::Error:
        icon = QMessageBox::Critical;
        title = QStringLiteral("Error");
        break;
    case TMsgDlgType::Confirmation:
        icon = QMessageBox::Question;
        title = QStringLiteral("Confirm");
        break;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Texts from files and users are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    // Some windows stay on top of the others: a question behind one of them
    // could not be seen, and it blocks every window until it is answered.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A box shown in the middle of a blocking step takes the normal pointer,
    // not the wait cursor of the step.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    if (busy)
        QApplication::restoreOverrideCursor();
    return answer;
}
