// A long output run of a production window (guide cards, robot code): while
// it lives, the wait cursor shows, AppBusy() is true and the given controls
// are disabled, so that pending events let no second run start. Everything
// is put back on every path out of the run.
#pragma once

#include "BusyCursor.h"

#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

class TOutputBusy {
public:
    explicit TOutputBusy(std::initializer_list<QWidget*> controls)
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
