// Candidate lists of the cells a search pass is about to visit, built on the
// other cores while the pass assigns tiles one cell after the other.
//
// A pass is sequential only through what earlier visits leave behind: the
// colour error they diffuse into neighbours, the tiles they put into the
// repeat windows of later cells, and the use counts. A list built ahead
// therefore waits until the visits that diffuse into its cell are done, and
// leaves out only the tiles the limits already exclude for good (tiles at
// their use limit, tiles of the repeat window's cells that have had their
// visit): it holds the nearest of the other tiles beyond the list's
// capacity (by distance, then library index, as the list orders them), one
// more for every window cell still to be visited before its own, and the
// visit itself takes out what the limits exclude at that moment. The first
// 100 that remain are the exact list whenever at least 100 remain or the
// list held every tile it could; otherwise the visit builds its list as
// before.
#pragma once

#include "GoodTileList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TMatchTables;
class TMosaicProject;
struct TCell;

class TListLookahead {
public:
    // ring: the pass visits ring cells (index into AddonTiles); otherwise
    // grid cells, index y * columns + x. Packs the tables if needed.
    TListLookahead(TMosaicProject& p, TMatchTables& tables, bool ring);
    ~TListLookahead();
    TListLookahead(const TListLookahead&) = delete;
    TListLookahead& operator=(const TListLookahead&) = delete;

    // Whether building ahead can pay for a pass over this many cells: more
    // than one thread in Qt's pool, and not called from one of its threads.
    static bool Worthwhile(int32_t cells);

    // The cells the pass will visit, in order, when every visit goes as
    // foreseen. Stops any plan before. False when too few of the lists could
    // be built side by side to pay (nothing is built ahead then), as in row
    // order with diffusion.
    bool Plan(std::vector<int32_t> order);
    // The list of the next visit, to cell c: true with exactly the list
    // TMatchTables::BuildList gives under the repetition limits; false when
    // the plan did not foresee this visit (the plan stops) or the list built
    // ahead falls short once the limits have filtered it.
    bool Take(int32_t c, TGoodTileList& gtl);
    // The visit of the cell of the last Take is over: its tile assigned and
    // its error diffused. foreseen false: it went otherwise than the plan
    // assumed, and the plan stops. Returns whether the plan still runs.
    bool Visited(bool foreseen);

private:
    struct TSlot;
    struct TWaiter;
    struct TTaskScratch;
    void Stop();
    bool WaitForVisits(TWaiter& w, int32_t visits);
    void WakeWaiters(int32_t visits);
    void Work(int32_t task);
    void Build(int32_t q, TTaskScratch& scratch, TSlot& slot);
    const TCell& CellAt(int32_t c) const;
    std::vector<int32_t> Sources(int32_t c) const;

    TMosaicProject& p_;
    TMatchTables& tables_;
    bool ring_;
    int32_t cols_ = 0;
    int32_t cells_ = 0;
    int32_t maxCapacity_ = 0;
    int32_t depth_ = 0;
    int32_t tasks_ = 0;
    bool limitMax_ = false;
    int32_t maxUses_ = 0;

    std::vector<int32_t> order_;
    std::vector<int32_t> need_; // visits done before plan entry q may be built
    std::vector<int32_t> position_;
    int32_t pos_ = 0;           // plan entry of the next visit
    bool running_ = false;
    int32_t started_ = 0;       // tasks started for the plan

    std::unique_ptr<TSlot[]> slots_; // ring of depth_ lists, entry q in q % depth_
    std::unique_ptr<TWaiter[]> waiters_; // one per task
    std::vector<TGoodTileRec> recs_;
    std::vector<std::unique_ptr<TTaskScratch>> scratch_; // one per task, the last for this thread
    std::unique_ptr<std::atomic<uint8_t>[]> maxed_;      // tiles at their use limit
    std::atomic<int32_t> visited_{0};
    std::atomic<int32_t> nextClaim_{0};
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> planned_{0}; // publishes a plan to the tasks it starts
    // Tasks still running; shared, so that a task that signals its end never
    // outlives what it signals.
    std::shared_ptr<std::atomic<int32_t>> runningTasks_;
};
