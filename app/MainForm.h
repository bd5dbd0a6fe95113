// The main window: the mosaic view and every command of the application.
#pragma once

#include "QtProgress.h"
#include "RenderEntry.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The mosaic view's picture: its logical size and bitmap. Renders draw
    // into it; Image1Changed shows the new picture.
    TImage Image1;
    void Image1Changed();
    // The status bar's progress bar as the engine's progress interface.
    TProgressBar* MainProgress();

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<TQtProgress> mainProgress_;
};
