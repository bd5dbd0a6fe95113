/*
 * Builds the about window from its form: a fixed-size window that stays on top, a large bold
 * title, the version and release lines, and two product pictures drawn for the screen's pixel
 * density. One button opens the maker's home page and the other closes the window.
 */
#include "About.h"

#include "ui_About.h"

#include "MakerSite.h"
#include "ProductPictures.h"
#include "VersionPage.h"
#include "WindowPlacement.h"

#include <QShowEvent>

About::About(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::About>())
{
    ui->setupUi(this);
    // A fixed-size window with only the close box, on top of the others.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(387, 371);

    QFont title = ui->Label_title->font();
    title.setPixelSize(32);
    title.setBold(true);
    ui->Label_title->setFont(title);
    QFont brand = ui->Label_brand->font();
    brand.setBold(true);
    ui->Label_brand->setFont(brand);
    ui->Label_version->setText(QStringLiteral("Version: ") + QLatin1String(AppVersion));
    ui->Label_release->setText(QStringLiteral("Release: ") + QLatin1String(AppReleaseDate));

    // The ratio is read once here, so both pictures match the density the window has when it is
    // built.
    const qreal dpr = devicePixelRatioF();
    ui->Image_logo->setPixmap(ProductPicture(3, QSize(64, 64), 4, dpr));
    ui->Image_product->setPixmap(ProductPicture(2, QSize(107, 154), 5, dpr));

    connect(ui->Button3, &QPushButton::clicked, this, &About::VisitHomepageClicked);
    connect(ui->Button2, &QPushButton::clicked, this, &About::CloseClicked);
}

About::~About() = default;

void About::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the platform, as when a minimised window is restored; only
    // shows the program asks for centre the window, so a window the user moved stays where it is.
    if (!event->spontaneous())
        CentreOnOwner(this);
}

void About::VisitHomepageClicked()
{
    VisitMakerHomePage(this);
}

void About::CloseClicked()
{
    close();
}
