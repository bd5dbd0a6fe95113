#include "MainForm.h"

#include "ui_MainForm.h"

#include "EngineState.h"

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    mainProgress_ = std::make_unique<TQtProgress>();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    FinalMosaicRendered = false;
    mainformScreenScale = static_cast<float>(devicePixelRatioF());
    // Tests set the engine up before they make windows.
    if (!mproject)
        Init_FoldersAndObjects();
}

void TForm1::Image1Changed()
{
}

TProgressBar* TForm1::MainProgress()
{
    return mainProgress_.get();
}
