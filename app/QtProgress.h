// The engine's progress interface over a Qt progress bar: values go to the
// bar (when there is one), pending events are processed, the beep is the
// desktop's.
#pragma once

#include "Progress.h"

#include <QPointer>
#include <QProgressBar>

class TQtProgress : public TProgressBar {
public:
    explicit TQtProgress(QProgressBar* bar = nullptr);
    void SetMax(double max) override;
    void SetValue(double value) override;
    double Value() const override;
    void ProcessEvents() override;
    void Beep() override;

private:
    QPointer<QProgressBar> bar_;
    double value_ = 0;
};
