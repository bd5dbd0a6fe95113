// A long output run of a production window (guide cards, robot code): while
// it lives, it is the step the program is busy with (TBusyCursor) and the
// given controls are disabled, so that the window shows what cannot be used
// meanwhile. Everything is put back on every path out of the run.
#pragma once

#include "BusyCursor.h"

#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

class TOutputBusy {
public:
    TOutputBusy(const QString& step, std::initializer_list<QWidget*> controls)
        : cursor_(step)
    {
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
    }
    TOutputBusy(const TOutputBusy&) = delete;
    TOutputBusy& operator=(const TOutputBusy&) = delete;

private:
    TBusyCursor cursor_;
    std::vector<QPointer<QWidget>> disabled_;
};
