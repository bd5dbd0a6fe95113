#include "MatchLookahead.h"

#include "EngineState.h"
#include "MatchTables.h"
#include "MosaicProject.h"
#include "TileLibrary.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <climits>

// One list built ahead. tag is 4 q + state for plan entry q: state 1 while
// it is built, 2 when done; a tag of an earlier entry means free.
struct TListLookahead::TSlot {
    std::atomic<int32_t> tag{-4};
    int32_t count = 0;
    int32_t capacity = 0;
    TGoodTileRec* recs = nullptr;
};

struct TListLookahead::TTaskScratch {
    TListScratch list;
    uint8_t excluded[TileCapacity];
};

// A task waiting for the visits to reach target; woken through wake alone,
// so that each visit wakes only the tasks it lets go on.
struct TListLookahead::TWaiter {
    std::atomic<int32_t> target{INT32_MAX};
    std::atomic<uint32_t> wake{0};
};

namespace {

// Entries beyond what the list needs, for tiles that reach their use limit
// between the list's building and its visit.
constexpr int32_t UseLimitSlack = 4;

constexpr int32_t Building = 1;
constexpr int32_t Built = 2;

int32_t Tag(int32_t q, int32_t state)
{
    return q * 4 + state;
}

int32_t TagEntry(int32_t tag)
{
    return tag >> 2; // -1 for the first free tag
}

} // namespace

TListLookahead::TListLookahead(TMosaicProject& p, TMatchTables& tables, bool ring)
    : p_(p), tables_(tables), ring_(ring)
{
    tables_.Prepare(p);
    if (ring_) {
        cells_ = std::clamp<int>(p.cfg.AddonTilesCount, 0, AddonCapacity);
    } else {
        cols_ = Grid_Cols(p.cfg);
        cells_ = Grid_Rows(p.cfg) * cols_;
    }
    // A list holds at most one entry more than the list's capacity for every
    // cell of the repeat window, and some for tiles that reach their use
    // limit while it waits.
    int64_t window = 0;
    if (RenderOption.Rpt_LimitRadius) {
        const int64_t side = 2 * std::clamp<int64_t>(RenderOption.Rpt_radius, 0, 1000) + 1;
        window = ring_ ? side : side * side;
    }
    maxCapacity_ = GoodTileCapacity + UseLimitSlack + static_cast<int32_t>(std::min<int64_t>(window, 900));
    limitMax_ = RenderOption.Rpt_LimitMax;
    maxUses_ = RenderOption.Rpt_max;

    tasks_ = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    depth_ = std::max(512, 32 * tasks_);
    slots_ = std::make_unique<TSlot[]>(depth_);
    waiters_ = std::make_unique<TWaiter[]>(tasks_);
    recs_.resize(size_t(depth_) * maxCapacity_);
    for (int32_t i = 0; i < depth_; ++i)
        slots_[i].recs = &recs_[size_t(i) * maxCapacity_];
    for (int32_t t = 0; t <= tasks_; ++t)
        scratch_.push_back(std::make_unique<TTaskScratch>());
    maxed_ = std::make_unique<std::atomic<uint8_t>[]>(TileCapacity);
    for (int i = 0; i < TileCapacity; ++i)
        maxed_[i].store(limitMax_ && i < LibraryTileCount() && MainTilelib->items[i].usecount >= maxUses_ ? 1 : 0,
                        std::memory_order_relaxed);
    position_.assign(cells_, -1);
    runningTasks_ = std::make_shared<std::atomic<int32_t>>(0);
}

TListLookahead::~TListLookahead()
{
    Stop();
}

bool TListLookahead::Worthwhile(int32_t cells)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    return cells >= 16 && pool->maxThreadCount() > 1 && !pool->contains(QThread::currentThread());
}

const TCell& TListLookahead::CellAt(int32_t c) const
{
    return ring_ ? p_.AddonTiles[c] : p_.Cells[c / cols_][c % cols_];
}

// The cells whose diffusion reaches cell c: the grid's left, upper-left,
// upper and upper-right neighbours; the ring's previous cell.
std::vector<int32_t> TListLookahead::Sources(int32_t c) const
{
    std::vector<int32_t> sources;
    if (!RenderOption.R_EnableDither)
        return sources;
    if (ring_) {
        if (c > 0)
            sources.push_back(c - 1);
        return sources;
    }
    const int32_t x = c % cols_;
    const int32_t y = c / cols_;
    const int32_t near[4][2] = {{x - 1, y}, {x - 1, y - 1}, {x, y - 1}, {x + 1, y - 1}};
    for (const auto& n : near)
        if (n[0] >= 0 && n[0] < cols_ && n[1] >= 0)
            sources.push_back(n[1] * cols_ + n[0]);
    return sources;
}

bool TListLookahead::Plan(std::vector<int32_t> order)
{
    Stop();
    for (int32_t c : order_)
        position_[c] = -1;
    order_ = std::move(order);
    const int32_t n = static_cast<int32_t>(order_.size());
    for (int32_t q = 0; q < n; ++q)
        position_[order_[q]] = q;
    need_.assign(n, 0);
    // Lists that wait for the visit just before theirs cannot be built side
    // by side with anything: in row order with diffusion, nearly all.
    int32_t waitForLast = 0;
    for (int32_t q = 0; q < n; ++q) {
        for (int32_t s : Sources(order_[q]))
            if (position_[s] >= 0 && position_[s] < q)
                need_[q] = std::max(need_[q], position_[s] + 1);
        waitForLast += q > 0 && need_[q] == q;
    }
    for (int32_t i = 0; i < depth_; ++i)
        slots_[i].tag.store(Tag(-1, 0), std::memory_order_relaxed);
    pos_ = 0;
    visited_.store(0, std::memory_order_relaxed);
    nextClaim_.store(0, std::memory_order_relaxed);
    stop_.store(false, std::memory_order_relaxed);
    running_ = n > 0 && waitForLast * 2 <= n;
    if (!running_)
        return false;
    started_ = std::min(tasks_, n);
    runningTasks_->store(started_);
    planned_.fetch_add(1, std::memory_order_release);
    for (int32_t t = 0; t < started_; ++t) {
        waiters_[t].target.store(INT32_MAX);
        QThreadPool::globalInstance()->start([this, t, running = runningTasks_] {
            planned_.load(std::memory_order_acquire);
            Work(t);
            if (running->fetch_sub(1, std::memory_order_acq_rel) == 1)
                running->notify_all();
        });
    }
    return true;
}

void TListLookahead::Stop()
{
    if (started_ > 0) {
        stop_.store(true);
        for (int32_t t = 0; t < started_; ++t) {
            waiters_[t].wake.fetch_add(1);
            waiters_[t].wake.notify_one();
        }
        for (int32_t left = runningTasks_->load(std::memory_order_acquire); left > 0;
             left = runningTasks_->load(std::memory_order_acquire))
            runningTasks_->wait(left, std::memory_order_acquire);
        started_ = 0;
    }
    running_ = false;
}

void TListLookahead::Build(int32_t q, TTaskScratch& scratch, TSlot& slot)
{
    // What is known for good when the building starts: the visits before
    // `visited` are done, with their tiles and use counts.
    const int32_t visited = visited_.load(std::memory_order_acquire);
    const int32_t count = LibraryTileCount();
    for (int32_t id = 0; id < count; ++id)
        scratch.excluded[id] = maxed_[id].load(std::memory_order_relaxed);
    const int32_t c = order_[q];
    const TCell& cell = CellAt(c);
    int32_t unknown = 0;
    auto windowCell = [&](int32_t w) {
        const int32_t at = position_[w];
        if (at >= q && at >= 0)
            return; // visited after this cell, free at its visit
        if (at < 0 || at < visited) {
            // Not visited in this plan (its tile does not change), or visited.
            const int32_t id = CellAt(w).TileID;
            if (id >= 0 && id < count)
                scratch.excluded[id] = 1;
        } else {
            ++unknown;
        }
    };
    const TRepeatWindow w = RepeatWindow(p_, cell);
    if (w.kind == TRepeatWindow::Grid && !ring_) {
        for (int32_t y = w.y0; y <= w.y1; ++y)
            for (int32_t x = w.x0; x <= w.x1; ++x)
                windowCell(y * cols_ + x);
    } else if (w.kind == TRepeatWindow::Ring && ring_) {
        for (int32_t k = w.y0; k <= w.y1; ++k)
            windowCell(k);
    } else if (w.kind != TRepeatWindow::None) {
        unknown = maxCapacity_; // a window of the other kind of cells
    }
    slot.capacity = std::min(maxCapacity_, GoodTileCapacity + UseLimitSlack + unknown);
    slot.count = tables_.Nearest(cell.ICinfo, scratch.list, slot.capacity, scratch.excluded, slot.recs);
}

// Sequentially consistent on both sides: either the visit sees the target
// and wakes the task, or the task sees the visit before it sleeps.
bool TListLookahead::WaitForVisits(TWaiter& w, int32_t visits)
{
    while (visited_.load() < visits) {
        if (stop_.load())
            return false;
        w.target.store(visits);
        const uint32_t tick = w.wake.load();
        if (visited_.load() >= visits || stop_.load()) {
            w.target.store(INT32_MAX);
            break;
        }
        w.wake.wait(tick);
    }
    return !stop_.load();
}

void TListLookahead::WakeWaiters(int32_t visits)
{
    for (int32_t t = 0; t < started_; ++t) {
        TWaiter& w = waiters_[t];
        if (w.target.load() <= visits) {
            w.target.store(INT32_MAX);
            w.wake.fetch_add(1);
            w.wake.notify_one();
        }
    }
}

void TListLookahead::Work(int32_t task)
{
    TTaskScratch& scratch = *scratch_[task];
    TWaiter& waiter = waiters_[task];
    const int32_t n = static_cast<int32_t>(order_.size());
    for (;;) {
        const int32_t q = nextClaim_.fetch_add(1, std::memory_order_relaxed);
        if (q >= n)
            return;
        // The cell's colours are final once the visits that diffuse into it
        // are done; its slot is free once entry q - depth_ was taken. A task
        // held back by the slots waits until a quarter of them are free, so
        // that it is not woken at every visit.
        int32_t ready = std::max(need_[q], q - depth_ + 1);
        if (visited_.load(std::memory_order_relaxed) < q - depth_ + 1)
            ready = std::max(ready, q - depth_ * 3 / 4);
        if (!WaitForVisits(waiter, ready))
            return;
        TSlot& slot = slots_[q % depth_];
        int32_t tag = slot.tag.load(std::memory_order_acquire);
        // The visit may have come first and built the list itself.
        if (TagEntry(tag) >= q || !slot.tag.compare_exchange_strong(tag, Tag(q, Building)))
            continue;
        Build(q, scratch, slot);
        slot.tag.store(Tag(q, Built), std::memory_order_release);
        slot.tag.notify_all();
    }
}

bool TListLookahead::Take(int32_t c, TGoodTileList& gtl)
{
    if (!running_ || pos_ >= static_cast<int32_t>(order_.size()) || order_[pos_] != c) {
        Stop();
        return false;
    }
    TSlot& slot = slots_[pos_ % depth_];
    int32_t tag = slot.tag.load(std::memory_order_acquire);
    if (TagEntry(tag) < pos_ && slot.tag.compare_exchange_strong(tag, Tag(pos_, Building))) {
        Build(pos_, *scratch_.back(), slot);
        tag = Tag(pos_, Built);
        slot.tag.store(tag, std::memory_order_relaxed);
    }
    while (tag != Tag(pos_, Built)) {
        slot.tag.wait(tag, std::memory_order_acquire);
        tag = slot.tag.load(std::memory_order_acquire);
    }

    gtl.clear();
    tables_.LimitsFor(p_, CellAt(c));
    int32_t m = 0;
    for (int32_t i = 0; i < slot.count && m < GoodTileCapacity; ++i)
        if (tables_.AllowsTile(slot.recs[i].TileID))
            gtl.Tiles[m++] = slot.recs[i];
    // Short of a full list, it is exact only if it held every tile it could.
    if (m < GoodTileCapacity && slot.count == slot.capacity) {
        gtl.clear();
        return false;
    }
    gtl.Count = m;
    return true;
}

bool TListLookahead::Visited(bool foreseen)
{
    if (!running_)
        return false;
    const int32_t id = CellAt(order_[pos_]).TileID;
    if (limitMax_ && id >= 0 && id < LibraryTileCount() && MainTilelib->items[id].usecount >= maxUses_)
        maxed_[id].store(1, std::memory_order_relaxed);
    ++pos_;
    visited_.store(pos_);
    WakeWaiters(pos_);
    if (!foreseen) {
        Stop();
        return false;
    }
    return true;
}
