/*
 * The guide card window reads its settings from its controls and turns "Start Output" into one
 * checked run. The run first refuses while another long run is active. It then asks
 * GuideCard_Check about the saved project folder and the cells' tiles, and confirms before
 * replacing cards already in the card folder. Next it writes the cards inside an output-busy guard
 * that disables the button and the options group. Progress goes to the bar and the label through
 * TCardProgress, and after success the window offers to open the folder.
 */
#include "GuideCardWindow.h"

#include "ui_GuideCardWindow.h"

#include "BusyCursor.h"
#include "MessageDialogs.h"
#include "Misc.h"
#include "OutputBusy.h"
#include "ProjectFolder.h"
#include "QtProgress.h"
#include "WindowPlacement.h"

#include <QShowEvent>

namespace {

const char* const NotSavedText = "your project is not saved yet, please save your project before create the guide card";
const char* const FinishedText = "GuideCard output finished, open card folder?";

// The bar of the window, with the cards written so far in the progress text.
class TCardProgress : public TQtProgress {
public:
    // The progress keeps its own copy of the maximum because the label shows both numbers, while
    // the base class is only given them.
    TCardProgress(QProgressBar* bar, QLabel* label)
        : TQtProgress(bar)
        , label_(label)
    {
    }
    void SetMax(double max) override
    {
        max_ = max;
        TQtProgress::SetMax(max);
    }
    void SetValue(double value) override
    {
        TQtProgress::SetValue(value);
        if (label_)
            label_->setText(QStringLiteral("Progress %1/%2").arg(qint64(value)).arg(qint64(max_)));
    }

private:
    QPointer<QLabel> label_;
    double max_ = 0;
};

} // namespace

GuideCardWindow::GuideCardWindow(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::GuideCardWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window);
    // The colour box starts at the option set's default colour, so an untouched window gives the
    // same colour as TGuideCardOptions{}.
    ui->colorpicker1->SetColor(TGuideCardOptions{}.IndicatorColor);
    // The window owns the progress for its whole life; the writer only borrows it through a raw
    // pointer.
    progress_ = std::make_unique<TCardProgress>(ui->ProgressBar1, ui->Label_progress);
    connect(ui->Button1, &QPushButton::clicked, this, &GuideCardWindow::StartOutputClicked);
}

GuideCardWindow::~GuideCardWindow() = default;

void GuideCardWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        CentreOnOwner(this);
}

TGuideCardOptions GuideCardWindow::Options() const
{
    TGuideCardOptions o;
    o.IndicatorCount = ui->SpinBox_indicatorcount->value();
    o.IndicatorRadius = ui->SpinBox_indicatorsize->value();
    o.IndicatorLine = ui->SpinBox_indiLinesize->value();
    o.IndicatorColor = ui->colorpicker1->Color();
    return o;
}

QString GuideCardWindow::ProgressText() const
{
    return ui->Label_progress->text();
}

void GuideCardWindow::StartOutputClicked()
{
    // Another long run (a render, a card output) is letting events through.
    if (RefusedWhileBusy())
        return;
    OutputGuideCards();
}

void GuideCardWindow::OutputGuideCards()
{
    const QString project = SavedProjectFolder();
    // Each outcome other than Ready shows its reason and ends the output without writing anything.
    switch (GuideCard_Check(project, GuideCard_TileCells())) {
    case TGuideCardCheck::NoTiles:
        MessageDlg(this, QStringLiteral("The project's tile library holds no tiles: there are no guide cards to write."),
                   TMsgDlgType::Information);
        return;
    case TGuideCardCheck::NotSaved:
        // Ok or Cancel, the answer is ignored: nothing is written until the project is saved.
        MessageDlg(this, QString::fromLatin1(NotSavedText), TMsgDlgType::Information,
                   QMessageBox::Ok | QMessageBox::Cancel);
        return;
    case TGuideCardCheck::NoUsedTile:
        MessageDlg(this, QStringLiteral("No cell of the mosaic holds a tile: render the mosaic first."),
                   TMsgDlgType::Information);
        return;
    case TGuideCardCheck::Ready:
        break;
    }
    const QString folder = GuideCard_Folder(project);
    const qsizetype existing = GuideCard_ExistingCards(folder).size();
    // The question is asked only when cards already exist; any answer but Yes, closing the box
    // included, ends the output.
    if (existing > 0 &&
        MessageDlg(this,
                   QStringLiteral("The folder %1 already holds %2 guide cards. Replace them?\nCards of tiles the "
                                  "mosaic no longer uses are removed.")
                       .arg(folder)
                       .arg(existing),
                   TMsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    TGuideCardResult result;
    {
        const TOutputBusy busy(QStringLiteral("the guide card output"), {ui->Button1, ui->GroupBox_option});
        ui->Label_progress->setText(QStringLiteral("Drawing the map..."));
        // The write runs without returning to the event loop first, so the label is painted now or
        // it would not show this text.
        ui->Label_progress->repaint();
        result = GuideCards_Write(folder, Options(), progress_.get());
    }
    if (!result.Ok) {
        MessageDlg(this, result.Error, TMsgDlgType::Error);
        return;
    }
    // The offer to open the folder comes only after a successful write.
    if (MessageDlg(this, QString::fromLatin1(FinishedText), TMsgDlgType::Information,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        TMisc::Open(folder);
}
