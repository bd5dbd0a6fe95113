/*
 * Drives the robot code window. The page-size spin boxes feed RobotPageOption and the page count
 * label. The page button asks the generator for one page's motion code, and ShowLines keeps those
 * lines in lines_ along with the page they came from. Generating and saving first pass through
 * RefusedWhileBusy, so a long run already going elsewhere turns these clicks away. Tile code is
 * appended to whatever is shown. The saved file is named after shownX_ and shownY_, not after the
 * spin boxes' current values.
 */
#include "RobotCodeWindow.h"

#include "ui_RobotCodeWindow.h"

#include "BusyCursor.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "LocaleNumbers.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "OutputBusy.h"
#include "ProjectFolder.h"
#include "QtProgress.h"
#include "RobotCode.h"
#include "WindowPlacement.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QShowEvent>

RobotCodeWindow::RobotCodeWindow(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::RobotCodeWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window);
    ui->Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The progress bar is wrapped once here and lent to every generator call through
    // progress_.get().
    progress_ = std::make_unique<TQtProgress>(ui->ProgressBar1);
    connect(ui->Button3, &QPushButton::clicked, this, &RobotCodeWindow::SinglePageCodeClicked);
    connect(ui->Button2, &QPushButton::clicked, this, &RobotCodeWindow::SaveCodeClicked);
    connect(ui->Button5, &QPushButton::clicked, this, &RobotCodeWindow::ExitClicked);
    connect(ui->Button1, &QPushButton::clicked, this, &RobotCodeWindow::TileCodeClicked);
    // The page count follows the cells per page as they change.
    for (QSpinBox* s : {ui->SpinBox_phcc, ui->SpinBox_pvcc})
        connect(s, &QSpinBox::valueChanged, this, [this] { UpdateRobotPageInfo(); });
}

RobotCodeWindow::~RobotCodeWindow() = default;

void RobotCodeWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising, so
    // only a show requested by the program re-centres the window.
    if (!event->spontaneous())
        CentreOnOwner(this);
}

void RobotCodeWindow::UpdateRobotPageInfo()
{
    // mproject is dereferenced without a check, so a project must exist before this runs.
    const TprojectCFG& cfg = mproject->cfg;
    ui->Label_hcc->setText(QStringLiteral("Horizontal Tile Count :%1").arg(cfg.Hcc));
    ui->Label_vcc->setText(QStringLiteral("Vertical Tile Count :%1").arg(cfg.Vcc));
    ui->Label_msize->setText(QStringLiteral("Mosaic size: ") + FormatLocaleFloat(cfg.FullWidthF, 4, 2) +
                             QStringLiteral(" x ") + FormatLocaleFloat(cfg.FullHeightF, 4, 2) + mproject->SizeUnitStr);
    // RobotPageOption is what SinglePageCodeClicked hands to the generator, which is why that
    // method calls this refresh before reading the page ids.
    RobotPageOption.pgHcc = ui->SpinBox_phcc->value();
    RobotPageOption.pgVcc = ui->SpinBox_pvcc->value();
    // a is the number of pages across and b the number down; the label shows both and their
    // product, so 3 across and 2 down reads "3 x 2 = 6".
    const int32_t a = RobotPage_Count(cfg.Hcc, RobotPageOption.pgHcc);
    const int32_t b = RobotPage_Count(cfg.Vcc, RobotPageOption.pgVcc);
    ui->Label1_pagecount->setText(QStringLiteral("Page count: %1 x %2 = %3").arg(a).arg(b).arg(a * b));
}

// Replaces the shown code as a whole and records which page it belongs to; the defaults of 0 mean
// an empty or cleared text has page 0, 0.
void RobotCodeWindow::ShowLines(QStringList lines, int32_t px, int32_t py)
{
    lines_ = std::move(lines);
    shownX_ = px;
    shownY_ = py;
    ui->Memo1->setPlainText(lines_.join(QLatin1Char('\n')));
    ui->Label_lines->setText(QStringLiteral("Lines: %1").arg(lines_.size()));
}

void RobotCodeWindow::SinglePageCodeClicked()
{
    // Another long run (a render, a card output) is letting events through.
    if (RefusedWhileBusy())
        return;
    UpdateRobotPageInfo();
    const int32_t px = ui->SpinBox_Pidx->value();
    const int32_t py = ui->SpinBox_pidy->value();
    // Clearing first means a failed or long generation never leaves the previous page's code on
    // screen under the new page ids.
    ShowLines({});
    // The listed controls go to TOutputBusy, which lives until the method returns and so spans the
    // whole generation call.
    const TOutputBusy busy(QStringLiteral("the robot code output"), {ui->Button3, ui->Button2, ui->GroupBox_page});
    ShowLines(GenerateRobotCodeForPage(RobotPageOption, px, py, progress_.get()), px, py);
}

void RobotCodeWindow::TileCodeClicked()
{
    if (RefusedWhileBusy())
        return;
    bool ok = false;
    const QString text = ui->Edit1->text();
    // Surrounding spaces are dropped, so " 12 " gives 12. Empty text or "12a" sets ok to false,
    // and the message quotes the text as typed.
    const int32_t t = text.trimmed().toInt(&ok);
    if (!ok) {
        MessageDlg(this, QStringLiteral("'%1' is not a valid integer value").arg(text), TMsgDlgType::Error);
        return;
    }
    const TOutputBusy busy(QStringLiteral("the robot code output"),
                           {ui->Button3, ui->Button2, ui->GroupBox_page, ui->Button1});
    // Added after the code shown, which keeps its page for the file name.
    ShowLines(lines_ + GenerateRobotCodeForTile(t, progress_.get()), shownX_, shownY_);
}

bool RobotCodeWindow::SaveCodeTo(const QString& file)
{
    QString error;
    // RobotCode_Save fills error on failure, and that text is shown as it is.
    if (RobotCode_Save(lines_, file, &error))
        return true;
    MessageDlg(this, error, TMsgDlgType::Error);
    return false;
}

void RobotCodeWindow::SaveCodeClicked()
{
    if (RefusedWhileBusy())
        return;
    // Nothing is saved and no dialog opens while the text area is empty, for example right after a
    // clear.
    if (lines_.isEmpty()) {
        MessageDlg(this, QStringLiteral("There is no code to save yet: press \"Single Page Robot Code\" first."),
                   TMsgDlgType::Information);
        return;
    }
    const QString project = SavedProjectFolder();
    // The saved project's folder is used only when it still exists as a directory; otherwise
    // UserProjectsDir is the start folder.
    const QString folder = !project.isEmpty() && QFileInfo(project).isDir() ? project : UserProjectsDir;
    // Named after the page whose code is shown, whatever the page fields say now.
    const QString name = RobotCode_FileName(shownX_, shownY_);
    const QString file = AskPictureSaveName(this, {QStringLiteral("txt (*.txt)")}, folder, name);
    // An empty name means the dialog was cancelled. SaveCodeTo reports its own failure, so its
    // result is not needed here.
    if (!file.isEmpty())
        SaveCodeTo(file);
}

void RobotCodeWindow::ExitClicked()
{
    close();
}
