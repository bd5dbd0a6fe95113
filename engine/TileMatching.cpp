// Tile matching: colour distances, the repetition limits, candidate lists and
// the search passes that assign a tile to every cell.
#include "TileMatching.h"

#include "ColorStats.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "GoodTileList.h"
#include "MatchLookahead.h"
#include "MatchTables.h"
#include "MosaicProject.h"
#include "Progress.h"
#include "TileLibrary.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace {

TMatchKernel CurrentKernel = TMatchKernel::Fast;
bool LookaheadOn = true;

// The packed tables of the pass that is running; null outside a pass and with
// the plain kernel. Each pass packs afresh (when it first needs a list),
// because the user interface may run between passes.
TMatchTables* ActiveTables = nullptr;

TMatchTables& SharedTables()
{
    static TMatchTables* tables = new TMatchTables();
    return *tables;
}

class TPassTables {
public:
    TPassTables()
    {
        if (CurrentKernel == TMatchKernel::Plain)
            return;
        SharedTables().Reset(CurrentKernel);
        ActiveTables = &SharedTables();
    }
    ~TPassTables() { ActiveTables = nullptr; }
    TPassTables(const TPassTables&) = delete;
    TPassTables& operator=(const TPassTables&) = delete;
};

int RingCount(const TprojectCFG& cfg)
{
    return std::clamp<int>(cfg.AddonTilesCount, 0, AddonCapacity);
}

bool Eligible(const TCell& cell, int32_t priority)
{
    return cell.enable && cell.TileID == -1 && cell.PriLevel == priority;
}

// One of the best min(Count, Random_level) candidates, uniformly; the best
// when that is 1 or less.
const TGoodTileRec& PickCandidate(const TGoodTileList& gtl)
{
    const int32_t m = std::min(gtl.Count, RenderOption.Random_level);
    const int32_t k = m > 1 ? Random(m) : 0;
    return gtl.Tiles[k];
}

// The first eligible index from start on, wrapping; -1 if none.
int FirstEligible(const uint8_t* eligible, int n, int start)
{
    for (int i = start; i < n; ++i)
        if (eligible[i])
            return i;
    for (int i = 0; i < start; ++i)
        if (eligible[i])
            return i;
    return -1;
}

// One use-every-tile pass: every library tile, enabled or not and without the
// repetition limits, goes to its best free grid cell. Returns how many tiles
// found a cell.
int32_t PlaceEveryTileOnce(TMosaicProject& p, TProgressBar* Pbar)
{
    Progress_ProcessEvents(Pbar);
    const int rows = Grid_Rows(p.cfg);
    const int cols = Grid_Cols(p.cfg);
    const int count = LibraryTileCount();
    int32_t placed = 0;

    if (CurrentKernel != TMatchKernel::Plain) {
        TFreeCellTable table;
        table.Prepare(p, CurrentKernel);
        for (int i = 0; i < count; ++i) {
            const int32_t rx = Random(cols);
            const int32_t ry = Random(rows);
            const int32_t target = table.BestCell(MainTilelib->items[i].ICinfo, rx, ry);
            if (target < 0)
                continue;
            p.Cell_SetTile(p.Cells[target / cols][target % cols], i);
            table.Take(target);
            ++placed;
        }
        return placed;
    }

    for (int i = 0; i < count; ++i) {
        const int32_t rx = Random(cols);
        const int32_t ry = Random(rows);
        const TimgColorInfo& tileInfo = MainTilelib->items[i].ICinfo;
        double best = 4294967295.0;
        TCell* target = nullptr;
        for (int j = 0; j < rows; ++j) {
            const int y = j + ry >= rows ? j + ry - rows : j + ry;
            for (int k = 0; k < cols; ++k) {
                const int x = k + rx >= cols ? k + rx - cols : k + rx;
                TCell& cell = p.Cells[y][x];
                if (!cell.enable || cell.TileID != -1)
                    continue;
                const double d = Color_Distance(cell.ICinfo, tileInfo);
                if (d < best) {
                    best = d;
                    target = &cell;
                }
            }
        }
        if (target) {
            p.Cell_SetTile(*target, i);
            ++placed;
        }
    }
    return placed;
}

// What one visit of a cell did.
struct TVisit {
    bool placed = false;
    bool drew = false; // the pick used a random number
};

// Builds the cell's candidate list (or takes the one built ahead) and assigns
// one of the best.
TVisit PlaceCandidate(TMosaicProject& p, TCell& cell, TListLookahead* ahead, int32_t index)
{
    if (!ahead || !ahead->Take(index, *GoodTileList))
        p.GetGoodTileList(cell, *GoodTileList, false);
    if (GoodTileList->Count <= 0)
        return {};
    TVisit visit{true, std::min(GoodTileList->Count, RenderOption.Random_level) > 1};
    const TGoodTileRec& pick = PickCandidate(*GoodTileList);
    p.Cell_SetTile_R(cell, pick.TileID, pick.R);
    if (ActiveTables)
        ActiveTables->NoteUse(pick.TileID);
    return visit;
}

// Lists built ahead for a pass, while the pass runs with the packed tables;
// none otherwise.
void StartLookahead(std::optional<TListLookahead>& ahead, TMosaicProject& p, bool ring, int32_t cells)
{
    if (LookaheadOn && ActiveTables && TListLookahead::Worthwhile(cells))
        ahead.emplace(p, *ActiveTables, ring);
}

// The cells a round-based pass visits in its remaining rounds when every
// visit places a tile and each pick draws one random number exactly when
// pickDraws: the rounds' start cells from the random numbers to come.
std::vector<int32_t> PlanVisits(const uint8_t* eligible, int n, int rounds, bool randomStart, bool pickDraws)
{
    TRandomPreview rng;
    std::vector<uint8_t> left(eligible, eligible + n);
    int remaining = static_cast<int>(std::count(left.begin(), left.end(), uint8_t(1)));
    std::vector<int32_t> order;
    for (int round = 0; round < rounds && remaining > 0; ++round) {
        const int c = FirstEligible(left.data(), n, randomStart ? rng.Random(n) : 0);
        order.push_back(c);
        left[c] = 0;
        --remaining;
        if (pickDraws)
            rng.Random(2);
    }
    return order;
}

// A plan that keeps failing costs more than it saves.
constexpr int MaxReplans = 32;

// The rounds of a random-start or index-order pass: each round visits the
// first eligible cell from its start, which keeps its tile or stays
// eligible. place(c) visits cell c and diffuses its error.
template <class Place>
void VisitRounds(TMosaicProject& p, uint8_t* eligible, int n, bool randomStart, bool ring, Place place)
{
    int remaining = static_cast<int>(std::count(eligible, eligible + n, uint8_t(1)));
    std::optional<TListLookahead> ahead;
    StartLookahead(ahead, p, ring, remaining);
    const bool pickDraws = RenderOption.Random_level > 1;
    int replans = 0;
    if (ahead && !ahead->Plan(PlanVisits(eligible, n, n, randomStart, pickDraws)))
        ahead.reset();
    for (int round = 0; round < n; ++round) {
        const int start = randomStart ? Random(n) : 0;
        if (remaining == 0)
            continue;
        const int c = FirstEligible(eligible, n, start);
        const TVisit visit = place(c, ahead ? &*ahead : nullptr);
        if (visit.placed) {
            eligible[c] = 0;
            --remaining;
        }
        const bool foreseen = visit.placed && (!randomStart || visit.drew == pickDraws);
        if (ahead && !ahead->Visited(foreseen)) {
            if (++replans > MaxReplans || !ahead->Plan(PlanVisits(eligible, n, n - round - 1, randomStart, pickDraws)))
                ahead.reset();
        }
    }
}

} // namespace

void Matching_SetKernel(TMatchKernel kernel)
{
    CurrentKernel = kernel;
}

void Matching_SetLookahead(bool on)
{
    LookaheadOn = on;
}

int32_t LibraryTileCount()
{
    return std::clamp<int32_t>(MainTilelib->Count, 0, TileCapacity);
}

double Color_Distance(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo)
{
    const bool rgbOnly = RenderOption.R_RGBmatch;
    const double wL = RenderOption.R_WeightofL;
    const double wC = RenderOption.R_WeightofC;
    double sum = 0;
    for (int c = 0; c < 5; ++c) {
        const TColorInfo15& a = c == 0 ? cellInfo.ci1 : cellInfo.ci4[c - 1];
        const TColorInfo15& b = c == 0 ? tileInfo.ci1 : tileInfo.ci4[c - 1];
        const int32_t dR = a.rgba.r - b.rgba.r;
        const int32_t dG = a.rgba.g - b.rgba.g;
        const int32_t dB = a.rgba.b - b.rgba.b;
        const int32_t rgb = dR * dR + dG * dG + dB * dB;
        if (rgbOnly) {
            sum += static_cast<double>(rgb);
        } else {
            const float dL = a.Lab.X - b.Lab.X;
            const float dL2 = dL * dL;
            sum += wL * static_cast<double>(dL2) + wC * static_cast<double>(rgb);
        }
    }
    return sum;
}

int32_t Color_Distance_R(const TimgColorInfo& cellInfo, const TimgColorInfo& tileInfo)
{
    auto squares = [](const Trgba& a, const Trgba& b) {
        const int32_t dR = a.r - b.r;
        const int32_t dG = a.g - b.g;
        const int32_t dB = a.b - b.b;
        return dR * dR + dG * dG + dB * dB;
    };
    int32_t sum = 0;
    for (int k = 0; k < 64; ++k)
        sum += DiscWeights[k] * squares(cellInfo.ci64[k].rgba, tileInfo.ci64[k].rgba);
    return sum + squares(cellInfo.ci1.rgba, tileInfo.ci1.rgba);
}

bool TMosaicProject::TileAvailabilityCheck(const TCell& cell, int32_t tileid) const
{
    if (tileid < 0 || tileid >= LibraryTileCount())
        return false;
    if (RenderOption.Rpt_LimitMax && MainTilelib->items[tileid].usecount >= RenderOption.Rpt_max)
        return false;
    bool repeated = false;
    RepeatWindow_ForEachTile(*this, RepeatWindow(*this, cell), [&](int32_t id) {
        repeated = id == tileid;
        return !repeated;
    });
    return !repeated;
}

void TMosaicProject::GetGoodTileList(const TCell& cell, TGoodTileList& gtl, bool bypassAC)
{
    if (ActiveTables) {
        ActiveTables->BuildList(*this, cell, gtl, bypassAC);
        return;
    }
    gtl.clear();
    const bool round = cfg.BaseTileShape == 20;
    const int count = LibraryTileCount();
    for (int i = 0; i < count; ++i) {
        if (!MainTilelib->ItemEnable[i] || !(bypassAC || TileAvailabilityCheck(cell, i)))
            continue;
        const TTile& tile = MainTilelib->items[i];
        if (round) {
            int32_t h = Color_Distance_R(cell.ICinfo, tile.ICinfoS[0]);
            int32_t g = 0;
            for (int j = 1; j < TileTurns; ++j) {
                const int32_t d = Color_Distance_R(cell.ICinfo, tile.ICinfoS[j]);
                if (d < h) {
                    h = d;
                    g = j;
                }
            }
            gtl.TryAddTile_R(i, g, h);
        } else {
            gtl.TryAddTile(i, SafeTrunc(Color_Distance(cell.ICinfo, tile.ICinfo)));
        }
    }
}

void TMosaicProject::Search_withoptions(TProgressBar* Pbar)
{
    if (RenderOption.Rpt_useall)
        Search_Pos_for_tile(Pbar);
    if (RenderOption.Rpt_LimitMin) {
        // The use-all pass counts as the first minimum-repeat pass; the lowered
        // count stays in the options.
        if (RenderOption.Rpt_useall && RenderOption.Rpt_min > INT32_MIN)
            --RenderOption.Rpt_min;
        // Once a pass places nothing, no later pass can: stop there.
        const int32_t passes = RenderOption.Rpt_min;
        for (int32_t i = 0; i < passes; ++i)
            if (PlaceEveryTileOnce(*this, Pbar) == 0)
                break;
    }
    for (int32_t p = 0; p <= 2; ++p) {
        if (RenderOption.R_Scanline)
            Orvt_Search_Tile_for_pos_Scanline(p, Pbar);
        else
            Orvt_Search_Tile_for_pos_Random(p, Pbar);
        Search_Tile_for_AddOn(!RenderOption.R_Scanline, p, Pbar);
    }
    cfg.searchDone = true;
}

void TMosaicProject::Search_Pos_for_tile(TProgressBar* Pbar)
{
    PlaceEveryTileOnce(*this, Pbar);
}

void TMosaicProject::Orvt_Search_Tile_for_pos_Scanline(int32_t priority, TProgressBar* Pbar)
{
    Progress_ProcessEvents(Pbar);
    TPassTables tables;
    const int rows = Grid_Rows(cfg);
    const int cols = Grid_Cols(cfg);
    // The order of the visits does not depend on what they find.
    std::vector<int32_t> order;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (Eligible(Cells[y][x], priority))
                order.push_back(y * cols + x);
    std::optional<TListLookahead> ahead;
    StartLookahead(ahead, *this, false, static_cast<int32_t>(order.size()));
    if (ahead && !ahead->Plan(order))
        ahead.reset();
    for (int32_t c : order) {
        const int x = c % cols;
        const int y = c / cols;
        if (PlaceCandidate(*this, Cells[y][x], ahead ? &*ahead : nullptr, c).placed)
            Cell_SetDither_R(x, y);
        if (ahead)
            ahead->Visited(true);
    }
}

void TMosaicProject::Orvt_Search_Tile_for_pos_Random(int32_t priority, TProgressBar* Pbar)
{
    Progress_ProcessEvents(Pbar);
    TPassTables tables;
    const int rows = Grid_Rows(cfg);
    const int cols = Grid_Cols(cfg);
    const int n = rows * cols;
    // Which cells can still be chosen; only this pass's assignments change it.
    uint8_t eligible[GridRowCapacity * GridColCapacity];
    for (int c = 0; c < n; ++c)
        eligible[c] = Eligible(Cells[c / cols][c % cols], priority) ? 1 : 0;
    VisitRounds(*this, eligible, n, true, false, [&](int c, TListLookahead* ahead) {
        const int x = c % cols;
        const int y = c / cols;
        const TVisit visit = PlaceCandidate(*this, Cells[y][x], ahead, c);
        if (visit.placed)
            Cell_SetDither_R(x, y);
        return visit;
    });
}

void TMosaicProject::Search_Tile_for_AddOn(bool randomsearch, int32_t priority, TProgressBar* Pbar)
{
    Progress_ProcessEvents(Pbar);
    const int n = RingCount(cfg);
    if (n == 0)
        return;
    TPassTables tables;
    uint8_t eligible[AddonCapacity];
    for (int c = 0; c < n; ++c)
        eligible[c] = Eligible(AddonTiles[c], priority) ? 1 : 0;
    VisitRounds(*this, eligible, n, randomsearch, true, [&](int c, TListLookahead* ahead) {
        TCell& cell = AddonTiles[c];
        // A ring cell keeps the rotation of its layout, not the tile's turn.
        const double rotate = cell.Rotate;
        const TVisit visit = PlaceCandidate(*this, cell, ahead, c);
        if (visit.placed) {
            cell.Rotate = rotate;
            Cell_SetDither_addonR(c);
        } else {
            Progress_Beep(Pbar);
        }
        return visit;
    });
}
