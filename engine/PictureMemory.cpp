/*
 * Hands out shares of one byte budget in the order they are asked for, under one mutex. Take waits
 * on a condition variable until its ticket is served and its bytes fit. The TPictureMemory it
 * returns gives the bytes back through Give when it is released, destroyed or overwritten by a
 * move.
 */
#include "PictureMemory.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

// The shared budget is 1 GiB, 1073741824 bytes.
constexpr qint64 SharedBudgetBytes = qint64(1024) * 1024 * 1024;

} // namespace

TPictureMemory::TPictureMemory(TPictureMemory&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr))
    , bytes_(std::exchange(other.bytes_, 0))
{
}

TPictureMemory& TPictureMemory::operator=(TPictureMemory&& other) noexcept
{
    if (this != &other) {
        // This object's own share is given back before it takes over the other's, so that share is
        // not kept held.
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void TPictureMemory::Release()
{
    if (budget_)
        budget_->Give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

// A capacity of 0 or less becomes 1.
TPictureBudget::TPictureBudget(qint64 capacity)
    : capacity_(std::max<qint64>(capacity, 1))
{
}

TPictureMemory TPictureBudget::Take(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    std::unique_lock lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    // A ticket must be served and also fit, so a later small share never passes an earlier large
    // one. With used_ == 0, a share larger than the capacity goes through alone, e.g. 2 GiB
    // against the 1 GiB budget.
    const auto fits = [&] { return serving_ == ticket && (used_ == 0 || used_ + bytes <= capacity_); };
    QThreadPool* pool = nullptr;
    if (!fits()) {
        lock.unlock();
        if (QThreadPool::globalInstance()->contains(QThread::currentThread())) {
            pool = QThreadPool::globalInstance();
            pool->releaseThread();
        }
        lock.lock();
        changed_.wait(lock, fits);
    }
    used_ += bytes;
    peak_ = std::max(peak_, used_);
    // The turn passes on only once this share is counted.
    ++serving_;
    lock.unlock();
    // The next in line may fit as well.
    changed_.notify_all();
    if (pool)
        pool->reserveThread();
    return TPictureMemory(this, bytes);
}

void TPictureBudget::Give(qint64 bytes)
{
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    changed_.notify_all();
}

qint64 TPictureBudget::InUse() const
{
    std::lock_guard lock(mutex_);
    return used_;
}

qint64 TPictureBudget::Peak() const
{
    std::lock_guard lock(mutex_);
    return peak_;
}

void TPictureBudget::ResetPeak()
{
    std::lock_guard lock(mutex_);
    peak_ = used_;
}

TPictureBudget& PictureMemory_Shared()
{
    static TPictureBudget budget(SharedBudgetBytes);
    return budget;
}
