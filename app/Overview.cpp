#include "Overview.h"

#include "ui_Overview.h"

#include "BusyCursor.h"
#include "Canvas.h"
#include "DrawModes.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "MosaicCanvas.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "WindowPlacement.h"
#include "WizardViews.h"

#include <QFileInfo>
#include <QShowEvent>

#include <cmath>

int32_t OverviewViewMode = 0;

namespace {

constexpr TAlphaColor White = 0xFFFFFFFF;

// (0, 0, w, h) fitted into a square of side box, aspect kept; the binding
// side takes the box's length exactly. False when there is no size to fit.
bool FitIntoSquare(double w, double h, double box, double& fw, double& fh)
{
    if (!(w > 0 && h > 0 && box > 0) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    fw = w >= h ? box : w * box / h;
    fh = w >= h ? h * box / w : box;
    return true;
}

// A white picture of the overview size for w x h in box, or false with the reason.
bool MakeOverviewPicture(double w, double h, double box, QImage& picture, QString& error)
{
    const QSize size = Overview_PictureSize(w, h, box);
    if (size.isEmpty()) {
        error = QStringLiteral("The mosaic has no size to draw.");
        return false;
    }
    if (!Render_SizeAllowed(size.width(), size.height(), &error))
        return false;
    QImage img(size, QImage::Format_ARGB32);
    if (img.isNull()) {
        error = QStringLiteral("Not enough memory for a picture of %1 x %2 pixels.").arg(size.width()).arg(size.height());
        return false;
    }
    img.fill(White);
    picture = std::move(img);
    return true;
}

} // namespace

QSize Overview_PictureSize(double w, double h, double box)
{
    double fw, fh;
    if (!FitIntoSquare(w, h, box, fw, fh))
        return {};
    return QSize(static_cast<int>(std::trunc(2 * fw)), static_cast<int>(std::trunc(2 * fh)));
}

TRenderResult Overview_DrawMosaic(TProgressBar* pbar)
{
    TRenderResult result;
    const TprojectCFG& cfg = mproject->cfg;
    double fw = 0, fh = 0;
    QImage picture;
    if (!(cfg.FullWidthF > 0) || !FitIntoSquare(cfg.WidthPx, cfg.HeightPx, Overview_RepaintBox, fw, fh))
        result.Error = QStringLiteral("The mosaic has no size to draw.");
    else
        MakeOverviewPicture(cfg.WidthPx, cfg.HeightPx, Overview_RepaintBox, picture, result.Error);
    if (picture.isNull()) {
        result.Ok = false;
        return result;
    }
    OverviewBmp = std::move(picture);
    TCanvas canvas(OverviewBmp);
    if (canvas.BeginScene()) {
        if (RenderOption.Draw_BG_Mainbackground)
            canvas.DrawBitmap(MainImageBmp, QRectF(0, 0, MainImageBmp.width(), MainImageBmp.height()),
                              QRectF(0, 0, OverviewBmp.width(), OverviewBmp.height()), 1.0f);
        else
            canvas.Clear(RenderOption.Draw_BGcolor);
        canvas.EndScene();
    }
    // The scale at which the whole mosaic spans the picture.
    result.Scale = 2 * fw / cfg.FullWidthF;
    result.Tiles = mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, result.Scale, pbar);
    return result;
}

bool Overview_CopyPicture(const QImage& source, double w, double h, double box, QString* error)
{
    QString why;
    QImage picture;
    if (source.isNull())
        why = QStringLiteral("There is no picture to copy yet.");
    else if (MakeOverviewPicture(w, h, box, picture, why)) {
        TCanvas canvas(picture);
        if (canvas.BeginScene()) {
            canvas.DrawBitmap(source, QRectF(0, 0, source.width(), source.height()),
                              QRectF(0, 0, picture.width(), picture.height()), 1.0f);
            canvas.EndScene();
        }
        OverviewBmp = std::move(picture);
        return true;
    }
    if (error)
        *error = why;
    return false;
}

QString Overview_SaveFolder()
{
    const QString folder = mproject->cfg.RootPath.str();
    // isDir follows links; an empty path would name the current folder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return UserProjectsDir;
}

// ------------------------------------------------------------------ window

Overview::Overview(TMosaicCanvas& canvas, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::Overview>())
    , canvas_(canvas)
{
    ui->setupUi(this);
    // A window of its own that stays above the others.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    resize(640, 480);
    progress_ = std::make_unique<TQtProgress>(ui->Overview_pbar1);
    ui->LB_Progress->adjustSize();
    connect(ui->Button1, &QPushButton::clicked, this, &Overview::RepaintClicked);
    connect(ui->Button2, &QPushButton::clicked, this, &Overview::SavePictureClicked);
    connect(ui->Button3, &QPushButton::clicked, this, &Overview::CloseClicked);
}

Overview::~Overview() = default;

void Overview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        CentreOnOwner(this);
}

TProgressBar* Overview::Progress()
{
    return progress_.get();
}

const QImage& Overview::ShownPicture() const
{
    return ui->Img_overview->Image();
}

QString Overview::ProgressText() const
{
    return ui->LB_Progress->text();
}

void Overview::SetProgressText(const QString& text)
{
    ui->LB_Progress->setText(text);
    ui->LB_Progress->adjustSize();
}

void Overview::ShowOverviewBmp()
{
    SetProgressText(QStringLiteral("Draw Done"));
    // The view keeps its own copy: a later drawing into OverviewBmp does not
    // change what the window shows until it is shown again.
    ui->Img_overview->SetImage(OverviewBmp.copy());
}

void Overview::RepaintOverview()
{
    if (!mproject->cfg.searchDone)
        return;
    const TBusyCursor busy(QStringLiteral("the repaint of the overview"));
    OverviewViewMode = DrawMode_FinalMosaic;
    SetProgressText(QStringLiteral("Draw Start..."));
    // Show the label before the drawing starts.
    ui->LB_Progress->repaint();
    const TRenderResult r = Overview_DrawMosaic(progress_.get());
    if (!r.Ok) {
        MessageDlg(this, r.Error, TMsgDlgType::Error);
        return;
    }
    progress_->SetValue(0);
    ShowOverviewBmp();
    if (!r.Tiles.Complete())
        MessageDlg(this, TileLoadReportText(r.Tiles), TMsgDlgType::Warning);
}

void Overview::CopyMainViewToOverview()
{
    const TImage& view = canvas_.Picture();
    QString error;
    if (!Overview_CopyPicture(view.Bitmap, view.Width, view.Height, Overview_ViewCopyBox, &error)) {
        MessageDlg(this, error, TMsgDlgType::Error);
        return;
    }
    ShowOverviewBmp();
}

bool Overview::SavePictureTo(const QString& file)
{
    QString error;
    if (SavePictureFile(ShownPicture(), file, &error))
        return true;
    MessageDlg(this, error, TMsgDlgType::Error);
    return false;
}

void Overview::RepaintClicked()
{
    // While a render or another long step runs the cells may be half
    // matched: the repaint waits for it to end.
    if (RefusedWhileBusy())
        return;
    RepaintOverview();
}

void Overview::SavePictureClicked()
{
    if (RefusedWhileBusy())
        return;
    // Refused before the dialog, not after a name was chosen.
    if (ShownPicture().isNull()) {
        MessageDlg(this, QStringLiteral("There is no picture to save yet."), TMsgDlgType::Information);
        return;
    }
    static const QStringList filters = {QStringLiteral("jpg (*.jpg)"), QStringLiteral("bmp (*.bmp)"),
                                        QStringLiteral("png (*.png)")};
    const QString file = AskPictureSaveName(this, filters, Overview_SaveFolder());
    if (!file.isEmpty())
        SavePictureTo(file);
}

void Overview::CloseClicked()
{
    close();
}
