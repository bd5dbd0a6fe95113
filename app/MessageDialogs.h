// Modal message boxes of the application (information, warning, error,
// confirmation), in one place so that tests can answer them.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

enum class TMsgDlgType { Information, Warning, Error, Confirmation };

// Shows a modal message box and returns the button pressed
// (QMessageBox::Ok, Cancel, Yes or No).
QMessageBox::StandardButton MessageDlg(QWidget* parent, const QString& text, TMsgDlgType type,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Tests install a handler that answers instead of showing a box; it receives
// the text and type and returns the button. An empty handler restores the
// real boxes.
using TMessageDlgHandler =
    std::function<QMessageBox::StandardButton(const QString& text, TMsgDlgType type,
                                              QMessageBox::StandardButtons buttons)>;
void SetMessageDlgHandler(TMessageDlgHandler handler);
