// The guard a production window holds while it draws and writes its pages:
// the busy cursor, no mouse or key input to any window (repaints, timers and
// the progress bar go on), and AppBusy() true, so that nothing changes the
// project, the library or the page options while worker threads read them.
// Messages are shown after the guard has ended.
#pragma once

#include <QObject>

class TProductionBusy : public QObject {
public:
    TProductionBusy();
    ~TProductionBusy() override;
    TProductionBusy(const TProductionBusy&) = delete;
    TProductionBusy& operator=(const TProductionBusy&) = delete;

    // True while a guard exists.
    static bool Active();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
