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

class TMatchTables {
public:
    // Forgets the packed tiles; the next BuildList packs the tiles of
    // MainTilelib again with this kernel.
    void Reset(TMatchKernel kernel);
    // What TMosaicProject::GetGoodTileList gives for this cell.
    void BuildList(const TMosaicProject& p, const TCell& cell, TGoodTileList& gtl, bool bypassAC);
    // The use count of a tile changed (it was just assigned): the tables
    // keep a copy of the use counts from when they were packed.
    void NoteUse(int32_t id);

private:
    void Prepare(const TMosaicProject& p);
    void MarkWindow(const TMosaicProject& p, const TCell& cell);
    bool Allows(int32_t k) const;
    void WriteSorted(TGoodTileList& gtl, int32_t m);
    void BuildRound(const TCell& cell, TGoodTileList& gtl);
    void BuildFive(const TCell& cell, TGoodTileList& gtl);

    TMatchKernel kernel_ = TMatchKernel::Fast;
    bool prepared_ = false;
    bool round_ = false;
    bool vector_ = false;
    TFiveWeights weights_;
    std::vector<int32_t> ids_; // library index of every packed tile
    int32_t nPad_ = 0;         // packed tiles rounded up to a multiple of four
    // Not round: the five colours of every packed tile.
    TFiveColourTable five_;
    std::vector<double> distances_;
    std::vector<int32_t> diffs_;
    // Round: for every tile and turn the weighted grid and whole-area colours
    // as bytes and the weighted sum of their squares; per tile and channel
    // the range of the weighted channel sums over the twelve turns.
    std::vector<uint8_t> turnBytes_;
    std::vector<int32_t> turnSquares_;
    std::vector<int32_t> sumLow_[3];
    std::vector<int32_t> sumHigh_[3];
    std::vector<int64_t> bounds_;
    // Round: best turns already computed for the current cell.
    std::vector<uint32_t> bestStamp_;
    std::vector<int32_t> bestDiff_;
    std::vector<int32_t> bestTurn_;
    uint32_t cellStamp_ = 0;
    std::vector<int32_t> scratch_;
    std::vector<uint64_t> keys_;
    int32_t ruledOut_ = 0; // tiles the limits ruled out near the last cell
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
