// The main window: the mosaic view and every command of the application.
#pragma once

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

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm1> ui;
};
