/*
 * Opens one cell of the mosaic: OpenCellPicker shows the cell's details, asks
 * mproject->GetGoodTileList for its candidate tiles in CellEditorTileList and draws them into the
 * strip CandidateStripBmp, of which the scroll bar chooses the window shown in Image2. A press on
 * that window picks a slot, and CandidatePressed puts that candidate into the cell, records a hand
 * edit and redraws the cell. CellPickerGuard, PickerCell and the copy shownCell_ tie the steps
 * together: both entry points return at once while the guard is down, and a pick is refused when
 * the cell no longer equals the copy.
 */
#include "TilePicker.h"

#include "ui_TilePicker.h"

#include "BusyCursor.h"
#include "CellEditing.h"
#include "EngineState.h"
#include "GoodTileList.h"
#include "HandEdits.h"
#include "LocaleNumbers.h"
#include "MosaicCanvas.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "Previews.h"
#include "ThumbnailCache.h"
#include "TileLibrary.h"
#include "TileMatching.h"
#include "WindowPlacement.h"
#include "WizardViews.h"

#include <QCloseEvent>
#include <QPainter>
#include <QShowEvent>

// -1, -1 while no cell has been opened.
TPoint PickerCell{-1, -1};
// Starts false; OpenCellPicker and CandidatePressed return at once while it is false, and each
// TPickerGuard sets it true when it goes out of scope.
bool CellPickerGuard = false;
// Empty until a cell is opened; FormCreate empties it again.
QImage CandidateStripBmp;

namespace {

constexpr TAlphaColor PanelGrey = 0xF0F0F0F0;
// The view is wider than the window: presses right of it pick the next slot.
constexpr int StripViewWidth = 537;

// Lowers the guard for the time a cell is opened or picked, and raises it
// again on every way out.
class TPickerGuard {
public:
    // While a guard lives, a nested OpenCellPicker or CandidatePressed returns at once.
    TPickerGuard() { CellPickerGuard = false; }
    ~TPickerGuard() { CellPickerGuard = true; }
    TPickerGuard(const TPickerGuard&) = delete;
    TPickerGuard& operator=(const TPickerGuard&) = delete;
};

QString RgbText(TAlphaColor c)
{
    int a, r, g, b;
    Color_ToARGB(c, a, b, g, r);
    return QStringLiteral("R%1 G%2 B%3").arg(r).arg(g).arg(b);
}

QImage GreyPicture(int w, int h, float scale)
{
    // Sized in device pixels and marked with the scale, so it lays out at w x h units.
    QImage img(static_cast<int>(w * scale), static_cast<int>(h * scale), QImage::Format_ARGB32);
    img.fill(QColor::fromRgba(PanelGrey));
    img.setDevicePixelRatio(scale);
    return img;
}

} // namespace

TCellInfoTexts CellInfoTexts(TPoint address)
{
    TCellInfoTexts t;
    const TCell* cell = Project_CellAt(address);
    // No cell leaves all four texts empty.
    if (!cell)
        return t;
    t.Pos = QStringLiteral("Pos: X") + FormatLocaleFloat(cell->CellCenterReal.X, 6, 2) + QStringLiteral(" Y") +
            FormatLocaleFloat(cell->CellCenterReal.Y, 6, 2);
    t.Color = RgbText(cell->ICinfo.ci1.rgb);
    t.TileID = QStringLiteral("Tile ID: %1").arg(cell->TileID);
    // A cell that matching left empty, or whose tile the library does not
    // hold, has no tile to compare.
    if (Tile_InLibrary(cell->TileID)) {
        const TimgColorInfo& tile = MainTilelib->items[cell->TileID].ICinfo;
        t.Caption = QStringLiteral("Current Diff= %1 ").arg(Color_Distance_R(cell->ICinfo, tile)) +
                    RgbText(tile.ci1.rgb);
    } else {
        t.Caption = QStringLiteral("Current Diff= no tile");
    }
    return t;
}

QString CandidateGroupText(int32_t count)
{
    return QStringLiteral("Images Match the Cell: %1").arg(CandidateStrip_Shown(count));
}

TilePicker::TilePicker(TMosaicCanvas& canvas, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::TilePicker>())
    , canvas_(canvas)
{
    ui->setupUi(this);
    SetFixedSizeWindow(this, 723, 281);
    ui->Image2->SetNaturalSize(true);
    connect(ui->ScrollBar_cellpicker, &QScrollBar::valueChanged, this, [this] { ShowCandidateWindow(); });
    connect(ui->Image2, &TImageView::ImagePressed, this, [this](QPointF pos) { CandidatePressed(pos.x()); });
    FormCreate();
}

TilePicker::~TilePicker() = default;

void TilePicker::FormCreate()
{
    // Taken once at creation; the placeholders and every strip window use it.
    PickerScale = static_cast<float>(devicePixelRatioF());
    CandidateStripBmp = QImage();
    // Grey placeholders until a cell is opened.
    ui->Image1->SetImage(GreyPicture(128, 153, PickerScale));
    ui->Image2->SetImage(GreyPicture(StripViewWidth, CandidateSlotHeight, PickerScale));
    // One slot per step, one window per page.
    ui->ScrollBar_cellpicker->setSingleStep(CandidateSlotWidth);
    ui->ScrollBar_cellpicker->setPageStep(CandidateWindowWidth);
}

void TilePicker::OpenCellPicker(int32_t x, int32_t y)
{
    // Refused while the guard is down, which includes the time another open or pick is running.
    if (!CellPickerGuard)
        return;
    TPickerGuard guard;
    // A cell that is not enabled is not drawn and takes no tile.
    const TCell* cell = Project_CellAt(TPoint{x, y});
    // Returns before PickerCell is set, so the previously opened cell stays the one a pick applies
    // to.
    if (!cell || !cell->enable)
        return;
    const TBusyCursor busy(QStringLiteral("the search for the cell's tiles"));
    PickerCell = TPoint{x, y};
    ShowCellInfo(x, y);
    const TCell copy = *cell;
    // Kept so that CandidatePressed can tell whether the cell changed after this.
    shownCell_ = copy;
    mproject->GetGoodTileList(copy, *CellEditorTileList, true);
    const int32_t count = CellEditorTileList->Count;
    // Set before the value, so that the change of the value redraws the window.
    ui->ScrollBar_cellpicker->blockSignals(true);
    ui->ScrollBar_cellpicker->setMaximum(CandidateStrip_ScrollMax(count));
    ui->ScrollBar_cellpicker->setValue(0);
    ui->ScrollBar_cellpicker->blockSignals(false);
    ui->GroupBox2->setTitle(CandidateGroupText(count));
    // The value change above was silent, so the strip and its window are drawn here.
    DrawCandidateStrip();
    ShowCandidateWindow();
}

void TilePicker::ShowCellInfo(int32_t x, int32_t y)
{
    const TPoint address{x, y};
    const TCell* cell = Project_CellAt(address);
    if (!cell)
        return;
    // The tile's photo above the cell's own colours; without a tile, the
    // colours alone.
    QImage photo;
    if (Tile_InLibrary(cell->TileID))
        photo = SharedThumbnails().Thumbnail(MainTilelib->GetFullName(cell->TileID),
                                             QSize(CandidateSlotWidth, CandidateSlotWidth));
    QImage preview;
    Bmp_ColorInfoPreview(cell->ICinfo, photo, preview);
    ui->Image1->SetImage(preview);

    const TCellInfoTexts texts = CellInfoTexts(address);
    ui->Label1->setText(texts.Pos);
    ui->Label2->setText(texts.Color);
    ui->Label3->setText(texts.TileID);
    setWindowTitle(texts.Caption);
}

void TilePicker::DrawCandidateStrip()
{
    CandidateStrip_Draw(*CellEditorTileList, CandidateStripBmp);
}

void TilePicker::ShowCandidateWindow()
{
    // Grey first: any part of the view right of the window stays grey.
    QImage window = GreyPicture(StripViewWidth, CandidateSlotHeight, PickerScale);
    if (!CandidateStripBmp.isNull()) {
        // The offset is in strip units; one single step is one slot, so after two steps the window
        // starts at the third candidate.
        const int off = ui->ScrollBar_cellpicker->value();
        QPainter p(&window);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, CandidateWindowWidth, CandidateSlotHeight), CandidateStripBmp,
                    QRectF(off, 0, CandidateWindowWidth, CandidateSlotHeight));
    }
    ui->Image2->SetImage(window);
}

bool TilePicker::CandidatePressed(double x)
{
    // Refused while the application is busy or while an open or pick is running.
    if (RefusedWhileBusy() || !CellPickerGuard)
        return false;
    // The slot under x at the current offset; -1 when the press is on no candidate.
    const int slot = CandidateStrip_SlotAt(x, ui->ScrollBar_cellpicker->value(), CellEditorTileList->Count);
    if (slot < 0)
        return false;
    TPickerGuard guard;
    const TCell* cell = Project_CellAt(PickerCell);
    // The candidates belong to the cell as it was opened: a render, another
    // project or the pen may have changed it since.
    if (!cell || !(*cell == shownCell_) || !Cell_PickCandidate(PickerCell, CellEditorTileList->Tiles[slot])) {
        MessageDlg(this,
                   QStringLiteral("The mosaic has changed since this cell was opened. Press on the cell in the main "
                                  "view again."),
                   TMsgDlgType::Information);
        return false;
    }
    const TCell before = shownCell_;
    // The copy follows the pick, so a second pick on the same cell is still accepted.
    shownCell_ = *cell;
    HandEdits_Note();
    canvas_.RedrawCell(PickerCell, before);
    // Only the details are refreshed; the candidate strip stays as it was drawn on opening.
    ShowCellInfo(PickerCell.X, PickerCell.Y);
    return true;
}

TImageView* TilePicker::CellPicture() const
{
    return ui->Image1;
}

TImageView* TilePicker::StripWindow() const
{
    return ui->Image2;
}

int TilePicker::ScrollValue() const
{
    return ui->ScrollBar_cellpicker->value();
}

int TilePicker::ScrollMaximum() const
{
    return ui->ScrollBar_cellpicker->maximum();
}

void TilePicker::SetScrollValue(int value)
{
    ui->ScrollBar_cellpicker->setValue(value);
}

QString TilePicker::CandidateGroupTitle() const
{
    return ui->GroupBox2->title();
}

QStringList TilePicker::CellLabels() const
{
    return {ui->Label1->text(), ui->Label2->text(), ui->Label3->text()};
}

void TilePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        CentreOnOwner(this);
}

void TilePicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A window minimised with its owner is hidden spontaneously and still
    // the picker.
    if (!event->spontaneous())
        SelectMode = false;
}

void TilePicker::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A close always turns the picker off, whether or not it came from the system.
    SelectMode = false;
}
