// Editing a rendered mosaic by hand: the tile picker's strip of candidate
// tiles, a pick from it, and the tile pen. The windows only call these.
#pragma once

#include "EngineTypes.h"

#include <QImage>

#include <cstdint>

class TGoodTileList;
struct TCell;
struct TGoodTileRec;

// The strip: up to 50 candidates side by side in slots of 128 x 192 pixels,
// of which a window of 512 (four slots) is shown at a time.
constexpr int CandidateSlotWidth = 128;
constexpr int CandidateSlotHeight = 192;
constexpr int CandidateStripSlots = 50;
constexpr int CandidateWindowWidth = 512;

// The number of candidates the strip shows for a list of count.
int CandidateStrip_Shown(int32_t count);
// The largest scroll position: the strip's length beyond the window, 0 when
// everything fits.
int CandidateStrip_ScrollMax(int32_t count);
// The slot under a press at x in the window scrolled to scroll; -1 when the
// press is left of the strip or right of its last drawn candidate.
int CandidateStrip_SlotAt(double x, double scroll, int32_t count);
// Draws the strip: white, and for each shown candidate its photo with the
// tile's colour swatch and 8 x 8 grid below. A photo that cannot be read
// leaves its slot with the colours only.
void CandidateStrip_Draw(const TGoodTileList& list, QImage& strip);

// The cell at an address: (column, row) of the laid-out grid or (index, -1)
// of a ring cell. nullptr for any other address.
TCell* Project_CellAt(TPoint address);

// The tile picker's pick: the cell takes the candidate's tile; a grid cell
// also takes its turn, a ring cell keeps its own. The pen: the cell takes the
// tile and keeps its turn. Either way the tile the cell held loses one use
// and the new one gains one, so the use counts match the cells. False, with
// nothing changed, for a cell that does not exist or is not enabled, or a
// tile that is not in the library.
bool Cell_PickCandidate(TPoint address, const TGoodTileRec& candidate);
bool Cell_PaintTile(TPoint address, int32_t tile);
