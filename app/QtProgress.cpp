/*
 * Adapts the engine's progress interface to a QProgressBar held through a QPointer, so that a
 * missing or destroyed bar is skipped. The value is also kept as a double for Value.
 */
#include "QtProgress.h"

#include <QApplication>
#include <QCoreApplication>

#include <cmath>

TQtProgress::TQtProgress(QProgressBar* bar)
    : bar_(bar)
{
}

void TQtProgress::SetMax(double max)
{
    if (bar_ && std::isfinite(max))
        bar_->setMaximum(static_cast<int>(std::max(0.0, std::min(max, 2.0e9))));
}

void TQtProgress::SetValue(double value)
{
    value_ = value;
    if (bar_ && std::isfinite(value))
        bar_->setValue(static_cast<int>(std::max(0.0, std::min(value, 2.0e9))));
}

double TQtProgress::Value() const
{
    return value_;
}

void TQtProgress::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TQtProgress::Beep()
{
    QApplication::beep();
}
