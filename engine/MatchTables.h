// Tile and cell statistics packed into contiguous arrays for the search, and
// the fast forms of the candidate list and of the use-every-tile cell search.
// Both give exactly what the plain forms in TileMatching.cpp give.
#pragma once

#include "Colors.h"
#include "MosaicProject.h"
#include "TileLibrary.h"
#include "TileMatching.h"

#include <cstdint>
#include <vector>

class TGoodTileList;
struct TGoodTileRec;

// The cells within the repeat radius of a cell: a window of grid rows and
// columns, or a range of ring cell indices in rows y0..y1 (x unused). Kind
// None means no radius test applies.
struct TRepeatWindow {
    enum Kind { None, Grid, Ring } kind = None;
    int32_t y0 = 0, y1 = -1, x0 = 0, x1 = -1;
};
TRepeatWindow RepeatWindow(const TMosaicProject& p, const TCell& cell);
// Calls visit(tile id) for every cell of the window in storage order until
// visit returns false.
template <class F>
void RepeatWindow_ForEachTile(const TMosaicProject& p, const TRepeatWindow& w, F visit)
{
    if (w.kind == TRepeatWindow::Grid) {
        for (int32_t y = w.y0; y <= w.y1; ++y)
            for (int32_t x = w.x0; x <= w.x1; ++x)
                if (!visit(p.Cells[y][x].TileID))
                    return;
    } else if (w.kind == TRepeatWindow::Ring) {
        for (int32_t k = w.y0; k <= w.y1; ++k)
            if (!visit(p.AddonTiles[k].TileID))
                return;
    }
}

// Five colours (whole area and quadrants) of many records, column by column
// (red and green interleaved as 16-bit pairs), padded with zeros to a
// multiple of eight records.
struct TFiveColourTable {
    std::vector<int16_t> RG[5];
    std::vector<int32_t> B[5];
    std::vector<float> L[5];
    int32_t n = 0;
    int32_t nPad = 0;
    void Resize(int32_t count);
    void Set(int32_t i, const TimgColorInfo& info);
};

// The five colours of one record.
struct TFiveColours {
    int32_t R[5], G[5], B[5];
    float L[5];
    void Set(const TimgColorInfo& info);
};

// How the five-colour distance is weighted, read from RenderOption.
struct TFiveWeights {
    bool rgbOnly = false;
    float wL = 0;
    float wC = 0;
};

// Working space of one thread that builds lists from a TMatchTables.
struct TListScratch {
    std::vector<double> distances;
    std::vector<int32_t> diffs;
    std::vector<int64_t> bounds;
    std::vector<int32_t> scratch;
    std::vector<uint64_t> keys;
    // Round: best turns already computed for the current cell.
    std::vector<uint32_t> bestStamp;
    std::vector<int32_t> bestDiff;
    std::vector<int32_t> bestTurn;
    uint32_t cellStamp = 0;
    int32_t ruledOut = 0; // tiles the filter ruled out near the last cell
};

class TMatchTables {
public:
    // Forgets the packed tiles; the next BuildList packs the tiles of
    // MainTilelib again with this kernel.
    void Reset(TMatchKernel kernel);
    // Packs the tiles now if they are not packed yet.
    void Prepare(const TMosaicProject& p);
    // What TMosaicProject::GetGoodTileList gives for this cell.
    void BuildList(const TMosaicProject& p, const TCell& cell, TGoodTileList& gtl, bool bypassAC);
    // The use count of a tile changed (it was just assigned): the tables
    // keep a copy of the use counts from when they were packed.
    void NoteUse(int32_t id);

    // The first `capacity` entries of the list of every packed tile whose
    // byte in `excluded` (by library index; null: none) is zero, in list
    // order (distance, then library index), each with its best turn; returns
    // how many were written to out. Reads only the packed tables, so threads
    // may call it at once, each with its own scratch. Prepare first.
    int32_t Nearest(const TimgColorInfo& cellInfo, TListScratch& s, int32_t capacity, const uint8_t* excluded,
                    TGoodTileRec* out) const;
    int32_t PackedCount() const { return static_cast<int32_t>(ids_.size()); }
    // Sets up the repetition limits of a cell for AllowsTile.
    void LimitsFor(const TMosaicProject& p, const TCell& cell);
    // TileAvailabilityCheck of the cell given to LimitsFor.
    bool AllowsTile(int32_t id) const;

private:
    void MarkWindow(const TMosaicProject& p, const TCell& cell);
    bool Allows(int32_t k) const { return AllowsTile(ids_[k]); }
    void FitScratch(TListScratch& s) const;
    template <class Allowed>
    int32_t NearestRound(const TimgColorInfo& cellInfo, TListScratch& s, int32_t capacity, Allowed allowed,
                         TGoodTileRec* out) const;
    template <class Allowed>
    int32_t NearestFive(const TimgColorInfo& cellInfo, TListScratch& s, int32_t capacity, Allowed allowed,
                        TGoodTileRec* out) const;

    TMatchKernel kernel_ = TMatchKernel::Fast;
    bool prepared_ = false;
    bool round_ = false;
    bool vector_ = false;
    TFiveWeights weights_;
    std::vector<int32_t> ids_; // library index of every packed tile
    int32_t nPad_ = 0;         // packed tiles rounded up to a multiple of four
    // Not round: the five colours of every packed tile.
    TFiveColourTable five_;
    // Round: for every tile and turn the weighted grid and whole-area colours
    // as bytes and the weighted sum of their squares; per tile and channel
    // the range of the weighted channel sums over the twelve turns.
    std::vector<uint8_t> turnBytes_;
    std::vector<int32_t> turnSquares_;
    std::vector<int32_t> sumLow_[3];
    std::vector<int32_t> sumHigh_[3];
    TListScratch main_; // BuildList's
    // Repeat limits of the current cell.
    bool checkRepeats_ = false;
    bool limitMax_ = false;
    int32_t maxUses_ = 0;
    int32_t uses_[TileCapacity] = {};
    bool windowMarked_ = false;
    uint32_t stampNow_ = 0;
    uint32_t stamp_[TileCapacity] = {};
};

// The use-every-tile pass: the grid cells' five colours and which cells are
// still free (enabled, no tile).
class TFreeCellTable {
public:
    void Prepare(const TMosaicProject& p, TMatchKernel kernel);
    // The first free cell of least Color_Distance to the tile in the scan
    // that starts at (rx, ry) and wraps round rows and columns; -1 if none.
    // The index is y * columns + x.
    int32_t BestCell(const TimgColorInfo& tileInfo, int32_t rx, int32_t ry);
    void Take(int32_t index);

private:
    bool vector_ = false;
    TFiveWeights weights_;
    int32_t rows_ = 0;
    int32_t cols_ = 0;
    TFiveColourTable five_;
    std::vector<double> dist_;
    std::vector<uint8_t> free_;
    int32_t freeCount_ = 0;
};
