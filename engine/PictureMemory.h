// One budget of memory for decoded pictures, shared by every thread. Photos,
// tile pictures and thumbnails are decoded on the pool's threads side by
// side; each decode first takes its share of the budget and waits while the
// others hold too much of it, so that together they never need more than the
// budget, however many threads decode at once.
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TPictureBudget;

// A share of a budget, given back when it is destroyed or released.
class TPictureMemory {
public:
    TPictureMemory() = default;
    ~TPictureMemory() { Release(); }
    TPictureMemory(TPictureMemory&& other) noexcept;
    TPictureMemory& operator=(TPictureMemory&& other) noexcept;
    TPictureMemory(const TPictureMemory&) = delete;
    TPictureMemory& operator=(const TPictureMemory&) = delete;

    void Release();
    qint64 Bytes() const { return bytes_; }

private:
    friend class TPictureBudget;
    TPictureMemory(TPictureBudget* budget, qint64 bytes)
        : budget_(budget)
        , bytes_(bytes)
    {
    }
    TPictureBudget* budget_ = nullptr;
    qint64 bytes_ = 0;
};

class TPictureBudget {
public:
    explicit TPictureBudget(qint64 capacity);

    // Waits until bytes fit beside the shares held, then holds them. Shares
    // are handed out in the order they were asked for, so a large one is not
    // passed over for ever by small ones; one larger than the whole budget
    // is handed out when no other share is held. A thread of Qt's global
    // pool lends its place in the pool while it waits, so that work the
    // holders hand to the pool (Qt splits large conversions and scalings
    // across it) still finds a thread.
    TPictureMemory Take(qint64 bytes);

    qint64 Capacity() const { return capacity_; }
    qint64 InUse() const;
    // The most held at once since the last ResetPeak.
    qint64 Peak() const;
    void ResetPeak();

private:
    friend class TPictureMemory;
    void Give(qint64 bytes);

    const qint64 capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    qint64 used_ = 0;
    qint64 peak_ = 0;
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
};

// The budget of all picture decodes of the program.
TPictureBudget& PictureMemory_Shared();
