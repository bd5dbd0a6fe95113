/*
 * Lists MainTilelib's tiles with thumbnails in a tool window; choosing a row sets the global
 * PenTile, and PaintCell puts that tile into a pressed cell, records a hand edit and redraws the
 * cell on the canvas. FillTilePenList has to be called to fill the list and to bring PenTile
 * within the library. Hiding the window, other than by the system, turns PenMode off.
 */
#include "TilePen.h"

#include "ui_TilePen.h"

#include "BusyCursor.h"
#include "CellEditing.h"
#include "EngineState.h"
#include "HandEdits.h"
#include "MosaicCanvas.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "ParallelFor.h"
#include "Previews.h"
#include "ThumbnailCache.h"
#include "TileLibrary.h"
#include "WindowPlacement.h"
#include "WizardViews.h"

#include <QHideEvent>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QShowEvent>

#include <vector>

int32_t PenTile = 0;

namespace {

constexpr int ThumbSide = 32;
constexpr TAlphaColor White = 0xFFFFFFFF;

} // namespace

int32_t PenTileAfterFill(int32_t penTile, int32_t count)
{
    // Example: pen 12 with 10 tiles gives 0, pen -1 gives 0, any pen with 0 tiles gives 0; pen 3
    // with 10 tiles stays 3.
    return penTile >= 0 && penTile < count ? penTile : 0;
}

TilePen::TilePen(TMosaicCanvas& canvas, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::TilePen>())
    , canvas_(canvas)
{
    ui->setupUi(this);
    SetFixedSizeWindow(this, 242, 482);
    connect(ui->ListView1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { PenTileChosen(ui->ListView1->row(item)); });
    connect(ui->Button1, &QPushButton::clicked, this, &QWidget::close);
}

TilePen::~TilePen() = default;

void TilePen::FillTilePenList()
{
    const TBusyCursor busy(QStringLiteral("the filling of the tile pen's list"));
    ui->ListView1->clear();
    // Clamped so the loops never pass the capacity or run with a negative count.
    const int count = std::clamp<int32_t>(MainTilelib->Count, 0, TileCapacity);
    // Sharp on a high-density screen; decoded once, then kept by the cache.
    const double dpr = devicePixelRatioF();
    // Truncated: ratio 1.25 gives 40-pixel thumbnails.
    const int side = static_cast<int>(ThumbSide * dpr);
    std::vector<QImage> thumbs(count);
    // Each index writes only its own slot of thumbs; the list items are built afterwards, in
    // order, on this thread.
    ParallelFor(count, [&](int i) {
        const QImage photo = SharedThumbnails().Thumbnail(MainTilelib->GetFullName(i), QSize(side, side));
        // Fitted on a white side x side square.
        Bmp_Thumbnail(photo, thumbs[i], side, side, White);
    });
    for (int i = 0; i < count; ++i) {
        QPixmap icon = QPixmap::fromImage(thumbs[i]);
        icon.setDevicePixelRatio(dpr);
        // The row's text is the index from 0, the same number PenTile holds.
        ui->ListView1->addItem(new QListWidgetItem(QIcon(icon), QString::number(i)));
    }
    // The marked row is the tile the pen paints.
    PenTile = PenTileAfterFill(PenTile, count);
    // An empty list gets no current row.
    if (count > 0)
        ui->ListView1->setCurrentRow(PenTile);
    ShowPenTile();
}

void TilePen::PenTileChosen(int row)
{
    // Checked against the library's count, not the clamped count of rows.
    if (row < 0 || row >= MainTilelib->Count)
        return;
    PenTile = row;
    ShowPenTile();
}

void TilePen::ShowPenTile()
{
    // A pen tile outside the library clears the preview.
    if (!Tile_InLibrary(PenTile)) {
        ui->Image1->SetImage(QImage());
        return;
    }
    const QImage photo = SharedThumbnails().Thumbnail(MainTilelib->GetFullName(PenTile),
                                                      QSize(CandidateSlotWidth, CandidateSlotWidth));
    QImage preview;
    Bmp_ColorInfoPreview(MainTilelib->items[PenTile].ICinfo, photo, preview);
    ui->Image1->SetImage(preview);
}

bool TilePen::PaintCellWithTile(TPoint p, int32_t tile)
{
    const TCell* cell = Project_CellAt(p);
    // No cell, a cell that is not enabled, or one that already holds the tile: false, without a
    // message.
    if (!cell || !cell->enable || cell->TileID == tile)
        return false;
    if (!Tile_InLibrary(tile)) {
        MessageDlg(this, QStringLiteral("The pen's tile %1 is not in the tile library. Choose a tile in the pen's list.")
                             .arg(tile),
                   TMsgDlgType::Information);
        return false;
    }
    // The cell as it was, so the canvas can redraw over the old tile.
    const TCell before = *cell;
    // Cell_PaintTile may refuse; then no hand edit is recorded and nothing is redrawn.
    if (!Cell_PaintTile(p, tile))
        return false;
    HandEdits_Note();
    canvas_.RedrawCell(p, before);
    return true;
}

void TilePen::PaintCell(TPoint p)
{
    // A negative pen tile paints nothing.
    if (PenTile >= 0)
        PaintCellWithTile(p, PenTile);
}

QListWidget* TilePen::List() const
{
    return ui->ListView1;
}

TImageView* TilePen::Preview() const
{
    return ui->Image1;
}

void TilePen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show by the system, such as restoring from minimised, keeps the window where it was.
    if (!event->spontaneous())
        CentreOnOwner(this);
}

void TilePen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a deliberate hide turns the pen off; a hide with the minimised owner does not.
    if (!event->spontaneous())
        PenMode = false;
}
