/*
 * Pages_Write spreads a job's pages over tasks on a thread pool of its own. Each task claims page
 * numbers from a shared counter and draws every page it takes into one bitmap of its own.
 * Meanwhile the caller polls a semaphore, shows the percent written and processes events. The
 * number of tasks is bounded by the pages, the pool's threads and 1 GiB of bitmaps in all.
 * ProductionPool hands the same pool to other outputs.
 */
#include "PageWriter.h"

#include "SafeFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

namespace {

// The page bitmaps of all threads together stay below this many bytes.
constexpr qint64 MaxBitmapBytes = qint64(1) << 30;

// The pool is created on first use.
Q_GLOBAL_STATIC(QThreadPool, PagePoolInstance)

// The pool's threads draw text, and Qt keeps each thread's fonts in storage
// that is gone once the program's static objects go; threads still alive by
// then leave their fonts allocated. They end while the application object
// goes, before that.
void EndPoolThreads()
{
    if (PagePoolInstance.exists())
        PagePoolInstance()->waitForDone();
}

QThreadPool* PagePool()
{
    // A function-local static is initialised once, so the post routine is registered only on the
    // first call.
    static const bool ended = [] {
        qAddPostRoutine(EndPoolThreads);
        return true;
    }();
    Q_UNUSED(ended);
    return PagePoolInstance();
}

struct TJobState {
    std::atomic<int> Next{0};
    std::atomic<int> Written{0};
    std::atomic<bool> Stop{false};
    QMutex Mutex;
    int FailedPage = INT_MAX; // the lowest page that failed
    QString Error;
    QSemaphore Finished;

    void Fail(int page, const QString& error)
    {
        // Stop is set before the lock is taken, so other workers stop claiming pages without
        // waiting on the mutex.
        Stop = true;
        QMutexLocker lock(&Mutex);
        if (page < FailedPage) {
            FailedPage = page;
            Error = error;
        }
    }
};

// Takes pages until none is left or one has failed, drawing them into one
// bitmap; afterPage runs after each page written.
void Work(const TPageJob& job, TJobState& state, const std::function<void()>& afterPage)
{
    // Allocated once per worker. It is checked inside the loop, so a failed allocation is reported
    // against the page the worker claimed, and a worker that finds no page left reports nothing.
    QImage bmp(job.Size, QImage::Format_RGB32);
    for (int page = state.Next++; page < job.Count && !state.Stop; page = state.Next++) {
        if (bmp.isNull()) {
            state.Fail(page, QStringLiteral("Not enough memory for a page of %1 x %2 pixels.")
                                 .arg(job.Size.width())
                                 .arg(job.Size.height()));
            return;
        }
        job.Draw(page, bmp);
        QString error;
        if (!Pages_SaveJpeg(bmp, job.File(page), &error)) {
            state.Fail(page, error);
            return;
        }
        ++state.Written;
        if (afterPage)
            afterPage();
    }
}

int WorkerCount(const TPageJob& job)
{
    QThreadPool* pool = PagePool();
    // A pool thread waiting on tasks queued on its own pool could hold a thread those tasks need,
    // so such a call runs inline.
    if (pool->contains(QThread::currentThread()))
        return 1;
    // Four bytes per pixel of RGB32. A 5000 x 4000 page takes 80,000,000 bytes, so 1 GiB allows 13
    // workers; the page count and the pool's thread count can lower that.
    const qint64 bytes = std::max<qint64>(1, qint64(job.Size.width()) * job.Size.height() * 4);
    const qint64 byMemory = std::max<qint64>(1, MaxBitmapBytes / bytes);
    return static_cast<int>(std::min<qint64>({job.Count, pool->maxThreadCount(), byMemory}));
}

void ShowProgress(TProgressBar* progress, int written, int count)
{
    // count is positive here, because Pages_Write returns early for a job with no pages.
    Progress_SetValue(progress, written * 100.0 / count);
}

} // namespace

TPageWriteResult Pages_Write(const TPageJob& job, TProgressBar* progress)
{
    TPageWriteResult result;
    if (job.Count <= 0 || job.Size.isEmpty() || !job.Draw || !job.File)
        return result;
    const auto state = std::make_shared<TJobState>();
    const int workers = WorkerCount(job);

    // Inline, the bar moves and events run after each page, on this thread.
    if (workers <= 1) {
        Work(job, *state, [&] {
            ShowProgress(progress, state->Written, job.Count);
            Progress_ProcessEvents(progress);
        });
    } else {
        QThreadPool* pool = PagePool();
        for (int t = 0; t < workers; ++t)
            pool->start([&job, state] {
                Work(job, *state, {});
                state->Finished.release();
            });
        // Each worker releases once when it ends; every 40 ms the loop shows the percent written
        // so far.
        while (!state->Finished.tryAcquire(workers, 40)) {
            ShowProgress(progress, state->Written, job.Count);
            Progress_ProcessEvents(progress);
        }
    }

    result.Written = state->Written;
    result.Error = state->Error;
    // The bar returns to 0 whether or not the job succeeded.
    Progress_SetValue(progress, 0);
    return result;
}

QThreadPool* ProductionPool()
{
    return PagePool();
}

bool Pages_SaveJpeg(const QImage& bmp, const QString& file, QString* error)
{
    return SafeFile_WritePicture(bmp, file, "jpg", error);
}

QStringList Pages_NotReplaceable(const QStringList& files)
{
    QStringList refused;
    for (const QString& f : files)
        if (!SafeFile_CanReplace(f))
            refused << f;
    return refused;
}

QStringList Pages_ExistingFiles(const QStringList& files)
{
    QStringList existing;
    for (const QString& f : files) {
        const QFileInfo info(f);
        // isSymLink also catches a link whose target is missing, which exists() reports as absent.
        if (info.exists() || info.isSymLink())
            existing << f;
    }
    return existing;
}
