/*
 * Shows the source photo of one tile of EditTilelib fitted into a crop view, with a crop rectangle
 * of the library's tile aspect kept by TTileCropGeometry, and the cut picture beside the tile's
 * prepared picture. ReloadTileImage has to run first: it sets the tile size, the source and view
 * pictures and the geometry. The mouse handlers then pass view positions to the geometry, redraw
 * the overlay on each move and cut the photo again on release. CropClicked emits the cut with the
 * tile index and file name recorded at load, so a receiver can check the tile is still the same.
 */
#include "TileCropEditor.h"

#include "ui_TileCropEditor.h"

#include "EngineState.h"
#include "MessageDialogs.h"
#include "PictureFiles.h"
#include "TileLibrary.h"
#include "WindowPlacement.h"

#include <QFileInfo>

namespace {

// A photo as the import reads it: upright, straight ARGB.
QImage ReadPhoto(const QString& path, QString* why)
{
    // On failure the result is a null image and the reason is left in *why for the caller's
    // message.
    QImage picture;
    if (!Picture_ReadPhoto(path, picture, why))
        return {};
    return picture;
}

// The tile's prepared picture, pixels as stored; null when it cannot be read.
QImage ReadTilePicture(const TTilelib& lib, int i)
{
    // Read at the library's tile size; callers show the source photo instead when this comes back
    // null.
    QImage picture;
    if (!Picture_ReadTile(lib.GetFullName(i), QSize(lib.cfg.widthPx, lib.cfg.heightPx), picture))
        return {};
    return picture;
}

} // namespace

TileCropEditor::TileCropEditor(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::TileCropEditor>())
{
    ui->setupUi(this);
    // A fixed-size tool window that stays above the others.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(605, 480);
    ui->Img_tilecrop->SetOutlineFrame(true);
    // The lambda drops ReloadTileImage's result, so a refused reload from the button just leaves
    // the window as it was.
    connect(ui->Button1, &QPushButton::clicked, this, [this] { ReloadTileImage(); });
    connect(ui->Button4, &QPushButton::clicked, this, &TileCropEditor::CropClicked);
    connect(ui->Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->Img_tilecrop, &TCropView::Pressed, this, &TileCropEditor::Img_tilecropMouseDown);
    connect(ui->Img_tilecrop, &TCropView::Moved, this, &TileCropEditor::Img_tilecropMouseMove);
    connect(ui->Img_tilecrop, &TCropView::Released, this, &TileCropEditor::Img_tilecropMouseUp);
    connect(ui->Img_tilecrop, &TCropView::Left, this, &TileCropEditor::Img_tilecropMouseLeave);
    // Only a starting value: ReloadTileImage reads the density again, so the view picture follows
    // the screen at the time of loading.
    TileCropScale = ui->Img_tilecrop->devicePixelRatioF();
}

TileCropEditor::~TileCropEditor() = default;

void TileCropEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred again each time it is shown.
    CentreOnOwner(this);
}

bool TileCropEditor::ReloadTileImage()
{
    const TTilelib& lib = *EditTilelib;
    const int i = CropTileIndex;
    // An index outside the library or the capacity, or a file name that is not plain, gives a
    // silent false; nothing has been assigned yet, so the previous photo and crop stay.
    if (i < 0 || i >= lib.Count || i >= TileCapacity || !Tilelib_IsPlainFileName(lib.items[i].filename.str()))
        return false;
    const QString source = lib.GetsourceName(i);
    // A photo that is not on disk is also a silent false, unlike one that exists but cannot be
    // read.
    if (!QFileInfo(source).isFile())
        return false;
    // The crop takes the aspect and size of the tiles of the library edited.
    if (lib.cfg.widthPx <= 0 || lib.cfg.heightPx <= 0) {
        MessageDlg(this, QStringLiteral("The library has no tile size, so its photos cannot be cropped."),
                   TMsgDlgType::Error);
        return false;
    }
    QString why;
    const QImage photo = ReadPhoto(source, &why);
    if (photo.isNull()) {
        MessageDlg(this, QStringLiteral("The photo %1 cannot be read: %2").arg(source, why), TMsgDlgType::Error);
        return false;
    }
    // Members are assigned only after every check has passed, so each refusal above leaves the
    // earlier tile loaded.
    tileW_ = lib.cfg.widthPx;
    tileH_ = lib.cfg.heightPx;
    TileCropScale = ui->Img_tilecrop->devicePixelRatioF();
    TileCropSourceBmp = photo;
    const QImage prepared = ReadTilePicture(lib, i);
    ui->Image1->SetImage(prepared.isNull() ? photo : prepared);
    TileCropViewBmp = TileCrop_ViewPicture(photo, TileCropScale);
    ui->Img_tilecrop->SetPicture(TileCropViewBmp, TileCropScale);
    // If Reset fails, the overlay is not drawn and SourceRect is empty, so the cut below is a
    // plain white tile.
    geometry_.Reset(TileCropViewBmp.size(), TileCropScale, tileW_, tileH_);
    // The loaded tile is recorded apart from CropTileIndex, which callers may change before Crop
    // is pressed.
    loadedTile_ = i;
    loadedName_ = lib.items[i].filename.str();
    UpdateTileCropVisuals();
    // Cut at once, so Image2 shows the starting rectangle's result.
    CropTileImage();
    ui->Image2->SetImage(TileCropResultBmp);
    return true;
}

void TileCropEditor::UpdateTileCropVisuals()
{
    // Nothing to draw before a photo is loaded or while the geometry has no rectangle.
    if (TileCropViewBmp.isNull() || !geometry_.IsValid())
        return;
    ui->Img_tilecrop->SetOverlay(geometry_.Rect(), geometry_.Corners(), false);
}

void TileCropEditor::CropTileImage()
{
    if (TileCropSourceBmp.isNull())
        return;
    // SourceRect maps the view rectangle onto the source photo's pixels; the cut stretches that
    // part over tileW_ x tileH_.
    TileCropResultBmp =
        TileCrop_Cut(TileCropSourceBmp, geometry_.SourceRect(TileCropSourceBmp.width()), tileW_, tileH_);
}

void TileCropEditor::Img_tilecropMouseDown(QPointF p)
{
    // Ignored by the geometry while it is not valid.
    geometry_.MouseDown({float(p.x()), float(p.y())});
}

void TileCropEditor::Img_tilecropMouseMove(QPointF p)
{
    geometry_.MouseMove({float(p.x()), float(p.y())});
    // Only the overlay follows the move; the cut waits for the release.
    UpdateTileCropVisuals();
}

void TileCropEditor::Img_tilecropMouseUp(QPointF)
{
    geometry_.EndDrag();
    CropTileImage();
    ui->Image2->SetImage(TileCropResultBmp);
}

void TileCropEditor::Img_tilecropMouseLeave()
{
    // Leaving the view ends the drag without a new cut, so Image2 keeps the last release's picture
    // until the next release or Crop.
    geometry_.EndDrag();
}

void TileCropEditor::CropClicked()
{
    if (TileCropSourceBmp.isNull())
        return;
    // Cut again so the emitted picture matches the rectangle now shown.
    CropTileImage();
    ui->Image2->SetImage(TileCropResultBmp);
    emit CropMade(loadedTile_, loadedName_, TileCropResultBmp);
    // Whoever stores the crop may also refuse it: the tile's picture is shown
    // as it is now, the crop in it only once it was taken.
    const TTilelib& lib = *EditTilelib;
    // The prepared picture is read again only while the library still holds the loaded tile under
    // the same file name; otherwise Image1 is left as it was.
    const int i = loadedTile_;
    if (i < 0 || i >= lib.Count || i >= TileCapacity || lib.items[i].filename.str() != loadedName_)
        return;
    const QImage prepared = ReadTilePicture(lib, i);
    ui->Image1->SetImage(prepared.isNull() ? TileCropSourceBmp : prepared);
}
