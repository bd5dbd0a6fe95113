// A long output run of a production window (guide cards, robot code): while
// it lives, the busy cursor shows, the given controls are disabled and the
// window's busy flag is set, so that pending events let no second run start.
// Everything is put back on every path out of the run.
#pragma once

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

class TOutputBusy {
public:
    TOutputBusy(bool& busy, std::initializer_list<QWidget*> controls)
        : busy_(busy)
    {
        busy_ = true;
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        for (QWidget* c : controls)
            if (c && c->isEnabled()) {
                c->setEnabled(false);
                disabled_.emplace_back(c);
            }
    }
    ~TOutputBusy()
    {
        for (const QPointer<QWidget>& c : disabled_)
            if (c)
                c->setEnabled(true);
        QApplication::restoreOverrideCursor();
        busy_ = false;
    }
    TOutputBusy(const TOutputBusy&) = delete;
    TOutputBusy& operator=(const TOutputBusy&) = delete;

private:
    bool& busy_;
    std::vector<QPointer<QWidget>> disabled_;
};
