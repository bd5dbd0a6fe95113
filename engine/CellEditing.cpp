#include "CellEditing.h"

#include "Canvas.h"
#include "DrawingSupport.h"
#include "EngineState.h"
#include "GoodTileList.h"
#include "MosaicProject.h"
#include "ParallelFor.h"
#include "Previews.h"
#include "ThumbnailCache.h"
#include "TileLibrary.h"

#include <algorithm>
#include <cmath>
#include <vector>

int CandidateStrip_Shown(int32_t count)
{
    return std::clamp<int32_t>(count, 0, CandidateStripSlots);
}

int CandidateStrip_ScrollMax(int32_t count)
{
    const int window = CandidateWindowWidth / CandidateSlotWidth;
    return std::max(0, CandidateStrip_Shown(count) - window) * CandidateSlotWidth;
}

int CandidateStrip_SlotAt(double x, double scroll, int32_t count)
{
    const double at = x + scroll;
    if (!(at >= 0) || !(x >= 0))
        return -1;
    const double slot = std::trunc(at / CandidateSlotWidth);
    // Only drawn candidates can be picked: a list of up to 100 shows 50.
    if (slot >= CandidateStrip_Shown(count))
        return -1;
    return static_cast<int>(slot);
}

void CandidateStrip_Draw(const TGoodTileList& list, QImage& strip)
{
    strip = QImage(CandidateSlotWidth * CandidateStripSlots, CandidateSlotHeight, QImage::Format_ARGB32);
    strip.fill(QColor::fromRgba(0xFFFFFFFF));
    const int shown = CandidateStrip_Shown(list.Count);
    // The previews are made side by side; the thumbnails come from the
    // shared cache, so a strip shown before decodes nothing again.
    std::vector<QImage> previews(shown);
    ParallelFor(shown, [&](int i) {
        const int32_t t = list.Tiles[i].TileID;
        if (!Tile_InLibrary(t))
            return;
        const QImage photo =
            SharedThumbnails().Thumbnail(MainTilelib->GetFullName(t), QSize(CandidateSlotWidth, CandidateSlotWidth));
        Bmp_ColorInfoPreview(MainTilelib->items[t].ICinfo, photo, previews[i]);
    });
    TCanvas canvas(strip);
    if (!canvas.BeginScene())
        return;
    for (int i = 0; i < shown; ++i)
        if (!previews[i].isNull())
            canvas.DrawBitmap(previews[i], QRectF(previews[i].rect()),
                              QRectF(i * CandidateSlotWidth, 0, CandidateSlotWidth, CandidateSlotHeight), 1.0f);
    canvas.EndScene();
}

TCell* Project_CellAt(TPoint address)
{
    const TprojectCFG& cfg = mproject->cfg;
    if (address.Y == -1)
        return address.X >= 0 && address.X < Drawing_Addons(cfg) ? &mproject->AddonTiles[address.X] : nullptr;
    if (address.X < 0 || address.Y < 0 || address.X >= Grid_Cols(cfg) || address.Y >= Grid_Rows(cfg))
        return nullptr;
    return &mproject->Cells[address.Y][address.X];
}

namespace {

// The cell at the address when it may take the tile, else nullptr.
TCell* EditableCell(TPoint address, int32_t tile)
{
    TCell* cell = Project_CellAt(address);
    if (!cell || !cell->enable || !Tile_InLibrary(tile))
        return nullptr;
    return cell;
}

// The tile the cell held gives its use back.
void ReleaseTile(const TCell& cell)
{
    if (Tile_InLibrary(cell.TileID)) {
        int32_t& uses = MainTilelib->items[cell.TileID].usecount;
        uses = std::max(0, uses - 1);
    }
}

} // namespace

bool Cell_PickCandidate(TPoint address, const TGoodTileRec& candidate)
{
    TCell* cell = EditableCell(address, candidate.TileID);
    if (!cell)
        return false;
    ReleaseTile(*cell);
    // A ring cell keeps its place on the ring, as matching leaves it.
    if (address.Y == -1)
        mproject->Cell_SetTile(*cell, candidate.TileID);
    else
        mproject->Cell_SetTile_R(*cell, candidate.TileID, candidate.R);
    return true;
}

bool Cell_PaintTile(TPoint address, int32_t tile)
{
    TCell* cell = EditableCell(address, tile);
    if (!cell)
        return false;
    ReleaseTile(*cell);
    mproject->Cell_SetTile(*cell, tile);
    return true;
}
