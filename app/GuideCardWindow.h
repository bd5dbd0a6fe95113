// The guide card window ("Position Guide Card"): its settings and "Start
// Output", which writes a card for every tile the mosaic uses into the
// "GuideCard" folder of the saved project and offers to open that folder.
#pragma once

#include "GuideCards.h"

#include <QWidget>

#include <memory>

namespace Ui {
class GuideCardWindow;
}

class TQtProgress;

class GuideCardWindow : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit GuideCardWindow(QWidget* owner = nullptr);
    ~GuideCardWindow() override;

    // The settings of the window's controls.
    TGuideCardOptions Options() const;
    // Writes the cards and asks the closing question; every refusal says why.
    void OutputGuideCards();
    QString ProgressText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartOutputClicked();

    std::unique_ptr<Ui::GuideCardWindow> ui;
    std::unique_ptr<TQtProgress> progress_;
};
