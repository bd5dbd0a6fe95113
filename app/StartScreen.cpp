/*
 * Builds the start window and fetches the maker's version page in the background the first time
 * the window is shown. showEvent centres the window and calls FormShow, whose pageRequested_ flag
 * lets only the first call send a request, even if the window is hidden and shown again. The
 * request goes through http_ with a size cap and the PageTimeouts limits. PageArrived then shows
 * either the returned body or a notice in the page view. The three buttons hide the window and
 * signal for the content manager, open the maker's home page, or close the window.
 */
#include "StartScreen.h"

#include "ui_StartScreen.h"

#include "MakerSite.h"
#include "ProductPictures.h"
#include "VersionPage.h"
#include "WindowPlacement.h"

#include <QShowEvent>
#include <QStyle>

namespace {
// A page larger than this is not a version page.
const qint64 MaxPageBytes = 512 * 1024;
} // namespace

StartScreen::StartScreen(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::StartScreen>())
{
    ui->setupUi(this);
    // A tool window that stays on top of the others; the main window can be
    // used while it is open.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setFixedSize(1089, 505);

    QFont title = ui->Label_title->font();
    title.setPixelSize(20);
    title.setBold(true);
    ui->Label_title->setFont(title);
    ui->Label_version->setText(QStringLiteral("Version: ") + QLatin1String(AppVersion));
    ui->Label_release->setText(QStringLiteral("Release: ") + QLatin1String(AppReleaseDate));

    ui->Button2->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    ui->Button3->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    ui->Button4->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(ui->Button2, &QPushButton::clicked, this, &StartScreen::FreeContentClicked);
    connect(ui->Button3, &QPushButton::clicked, this, &StartScreen::VisitWebsiteClicked);
    connect(ui->Button4, &QPushButton::clicked, this, &StartScreen::MakeMosaicClicked);
    ShowPictures();
}

StartScreen::~StartScreen() = default;

TPageView* StartScreen::WebBrowser1() const
{
    return ui->WebBrowser1;
}

void StartScreen::ShowPictures()
{
    // The pixmaps are requested at the screen's device pixel ratio.
    const qreal dpr = devicePixelRatioF();
    ui->Image1->setPixmap(ProductPicture(1, QSize(640, 480), 24, dpr));
    ui->Image_logo->setPixmap(ProductPicture(3, QSize(64, 64), 4, dpr));
}

void StartScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    CentreOnOwner(this);
    FormShow();
}

void StartScreen::FormShow()
{
    if (pageRequested_)
        return;
    // The flag is set before the server check, so an unavailable server is not tried again on
    // later shows either.
    pageRequested_ = true;
    const TMakerServer server = MakerServer();
    if (!server.Available()) {
        ui->WebBrowser1->ShowNotice(QStringLiteral("The version check is not available.\n") + server.Problem);
        return;
    }
    pageUrl_ = VersionPageUrl(server.Base);
    THttpRequest request;
    request.Url = pageUrl_;
    request.MaxBytes = MaxPageBytes;
    request.Timeouts = PageTimeouts;
    // The page arrives while the user goes on; nothing waits for it.
    http_.Start(request, nullptr, {}, [this](const THttpResult& result) { PageArrived(result); });
}

void StartScreen::PageArrived(const THttpResult& result)
{
    // The body and content type are read from the client after it finishes; pageUrl_ is passed as
    // the page's address.
    if (result.Ok)
        ui->WebBrowser1->ShowPage(http_.Body(), http_.ContentType(), pageUrl_);
    else
        ui->WebBrowser1->ShowNotice(QStringLiteral("The version page could not be loaded.\n") + result.Error);
}

void StartScreen::FreeContentClicked()
{
    // Hidden rather than closed. A later show is not spontaneous, so it re-centres but sends no
    // second request.
    hide();
    emit ContentManagerWanted();
}

void StartScreen::VisitWebsiteClicked()
{
    VisitMakerHomePage(this);
}

void StartScreen::MakeMosaicClicked()
{
    close();
}
