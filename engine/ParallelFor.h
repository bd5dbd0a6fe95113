// Work spread over the threads of Qt's global pool.
#pragma once

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

// Runs fn(i) for i = 0 .. n - 1 on the threads of Qt's global pool and waits
// for them. Qt itself splits large fills and conversions across that pool
// unless it is called from one of its threads, so running the work there
// keeps the painting inside each task on its own thread. From a thread of
// the pool, or with a pool of one thread, the work runs here in order.
template <typename Fn>
void ParallelFor(int n, Fn fn)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int tasks = std::min(n, pool->maxThreadCount());
    if (tasks <= 1 || pool->contains(QThread::currentThread())) {
        for (int i = 0; i < n; ++i)
            fn(i);
        return;
    }
    std::atomic<int> next{0};
    // Shared so that a task still inside release() never outlives it.
    const auto finished = std::make_shared<QSemaphore>();
    for (int t = 0; t < tasks; ++t)
        pool->start([&next, &fn, n, finished] {
            for (int i = next++; i < n; i = next++)
                fn(i);
            finished->release();
        });
    finished->acquire(tasks);
}
