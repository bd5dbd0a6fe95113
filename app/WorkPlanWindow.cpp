/*
 * Collects the work-plan settings from the window's controls, turns them into PageOption through
 * the free UpdatePageOptions, then draws one page or every page with TWorkPlanPages. Each drawing
 * first sizes Image1 as a white page of PageOption's pixel size, and Image1View shows Image1 after
 * PictureChanged. The page-count spin boxes and page-size buttons keep the pages label and the X
 * and Y limits current.
 */
#include "WorkPlanWindow.h"

#include "ui_WorkPlanWindow.h"

#include "BusyCursor.h"
#include "DrawingSupport.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "PageOutput.h"
#include "ProjectInfo.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFileDialog>
#include <QShowEvent>

// Page counts below 1 count as 1, so PgcountH 0 and PgcountV 3 give 3 pages; the one page size
// stands for both width and height.
QString WorkPlan_PagesText(const TWorkPlanSettings& s)
{
    return QStringLiteral("%1 of %2 x %2 pixels")
        .arg(PagesText(std::max(1, s.PgcountH) * std::max(1, s.PgcountV)))
        .arg(s.PageSizePx);
}

WorkPlanWindow::WorkPlanWindow(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::WorkPlanWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window);
    progress_ = std::make_unique<TQtProgress>(ui->ProgressBar1);
    // The view gets Image1's address, so later drawings into Image1 show after PictureChanged
    // without setting the image again.
    ui->Image1View->SetImage(&Image1);

    connect(ui->Page1, &QPushButton::clicked, this, &WorkPlanWindow::OnePageClicked);
    connect(ui->Button3, &QPushButton::clicked, this, &WorkPlanWindow::OutputAllPagesClicked);
    connect(ui->TrackBar1, &QSlider::valueChanged, this, &WorkPlanWindow::ZoomChanged);
    connect(ui->sbhpc, &QSpinBox::valueChanged, this, &WorkPlanWindow::PageCountsChanged);
    connect(ui->sbvpc, &QSpinBox::valueChanged, this, &WorkPlanWindow::PageCountsChanged);
    // A toggle fires for the button turned off as well as the one turned on; either way the label
    // is rebuilt from the current settings.
    for (QRadioButton* b : {ui->rb_pgsize1, ui->rb_pgsize2, ui->rb_pgsize3})
        connect(b, &QRadioButton::toggled, this, [this] { ui->Label_pages->setText(WorkPlan_PagesText(Settings())); });
    // Sets the X and Y limits and the pages label before the window is first shown.
    PageCountsChanged();
}

WorkPlanWindow::~WorkPlanWindow() = default;

void WorkPlanWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show the program asks for centres the window and refreshes the info; a spontaneous
    // one from the window system leaves both alone.
    if (!event->spontaneous()) {
        CentreOnOwner(this);
        ShowInfo();
    }
}

TWorkPlanSettings WorkPlanWindow::Settings() const
{
    TWorkPlanSettings s;
    s.ColorCount = ui->SpinBox_colorCount->value();
    s.PgcountH = ui->sbhpc->value();
    s.PgcountV = ui->sbvpc->value();
    // Tested in the order of the sizes; with none chosen the previous size stays.
    s.PageSizePx = ui->rb_pgsize1->isChecked()   ? WorkPlan_PageSizes[0]
                   : ui->rb_pgsize2->isChecked() ? WorkPlan_PageSizes[1]
                   : ui->rb_pgsize3->isChecked() ? WorkPlan_PageSizes[2]
                                                 : 0;
    s.FontSize = static_cast<float>(ui->SpinBox_fontsize->value());
    return s;
}

bool WorkPlanWindow::FillColor() const
{
    return ui->CheckBox_fillcolor->isChecked();
}

void WorkPlanWindow::ShowInfo()
{
    ui->Label_msize->setText(MosaicSizeLine());
    const TprojectCFG& cfg = mproject->cfg;
    ui->Label_tc->setText(
        QStringLiteral("Tile Count: %1").arg(Grid_Rows(cfg) * Grid_Cols(cfg) + Drawing_Addons(cfg)));
    ui->Label_pages->setText(WorkPlan_PagesText(Settings()));
}

// Edit2 follows the horizontal page count and Edit1 the vertical one, so 3 horizontal pages let X
// run from 0 to 2.
void WorkPlanWindow::PageCountsChanged()
{
    // X and Y name a page of the grid of pages.
    ui->Edit2->setMaximum(ui->sbhpc->value() - 1);
    ui->Edit1->setMaximum(ui->sbvpc->value() - 1);
    ui->Label_pages->setText(WorkPlan_PagesText(Settings()));
}

void WorkPlanWindow::UpdatePageOptions()
{
    ::UpdatePageOptions(Settings());
    ShowInfo();
}

bool WorkPlanWindow::SizePreview()
{
    // A zero size, or one too large to allocate, leaves bmp null, and then Image1 keeps its
    // previous picture.
    QImage bmp(PageOption.pgWdpx, PageOption.pgHtpx, QImage::Format_RGB32);
    if (bmp.isNull()) {
        MessageDlg(this,
                   QStringLiteral("Not enough memory for a page of %1 x %2 pixels.")
                       .arg(PageOption.pgWdpx)
                       .arg(PageOption.pgHtpx),
                   TMsgDlgType::Error);
        return false;
    }
    bmp.fill(Qt::white);
    Image1.Bitmap = std::move(bmp);
    Image1.Width = static_cast<float>(PageOption.pgWdpx);
    Image1.Height = static_cast<float>(PageOption.pgHtpx);
    return true;
}

void WorkPlanWindow::OnePageClicked()
{
    if (RefusedWhileBusy())
        return;
    // PageOption must be current before SizePreview reads its page size.
    UpdatePageOptions();
    if (!SizePreview())
        return;
    const QPoint page = WorkPlan_PageToShow(PageOption, ui->Edit2->value(), ui->Edit1->value());
    {
        const TBusyCursor busy(QStringLiteral("the drawing of the page"));
        const TWorkPlanPages pages(*mproject, PageOption);
        pages.DrawPage(Image1.Bitmap, page.x(), page.y(), FillColor(), progress_.get());
    }
    ui->Image1View->PictureChanged();
}

void WorkPlanWindow::OutputAllPagesClicked()
{
    if (RefusedWhileBusy())
        return;
    UpdatePageOptions();
    const QString root = mproject->cfg.RootPath.str();
    // Starts in the project's root folder, or in UserProjectsDir when the project has none.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("picker"),
                                                             DialogStartFolder(root.isEmpty() ? UserProjectsDir : root));
    if (!folder.isEmpty())
        OutputAllPagesTo(folder);
}

bool WorkPlanWindow::OutputAllPagesTo(const QString& folder)
{
    // The file names come from PageOption, so it is updated first; the user confirms replacing
    // before the preview page is allocated, and a refusal or a failed allocation writes nothing.
    UpdatePageOptions();
    QStringList files;
    for (const QString& name : WorkPlan_PageFileNames(PageOption))
        files << QDir(folder).filePath(name);
    if (!ConfirmReplacingPages(this, files, folder))
        return false;
    if (!SizePreview())
        return false;

    TPageWriteResult result;
    {
        const TBusyCursor busy(QStringLiteral("the page output"));
        const TWorkPlanPages pages(*mproject, PageOption);
        result = pages.WriteAll(folder, FillColor(), progress_.get());
        // The preview keeps the last page.
        pages.DrawPage(Image1.Bitmap, PageOption.PgcountH - 1, PageOption.PgcountV - 1, FillColor());
    }
    ui->Image1View->PictureChanged();
    ReportPagesWritten(this, result, files.size(), folder);
    return result.Ok();
}

void WorkPlanWindow::ZoomChanged(int value)
{
    // The slider value is mapped both to the view's scale and to the scale label's text by the
    // same main-window helpers.
    ui->Image1View->SetZoom(MainZoomScale(value));
    ui->Label_mainscale->setText(MainScaleLabelText(value));
}
