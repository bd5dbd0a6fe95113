// Pages drawn and written on worker threads: every page once under its name,
// the calling thread free to work while they are made, and the files that
// exist already.
#include "PageWriter.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

// A progress bar whose event processing runs a piece of work.
class WorkingBar : public TProgressBar {
public:
    explicit WorkingBar(std::function<void()> work)
        : work_(std::move(work))
    {
    }
    void ProcessEvents() override
    {
        if (work_) {
            work_();
            work_ = nullptr;
        }
    }

private:
    std::function<void()> work_;
};

} // namespace

TEST(PageWriter, EveryPageIsDrawnOnceAndWrittenUnderItsName)
{
    QTemporaryDir dir;
    QMutex mutex;
    std::multiset<int> drawn;
    TPageJob job;
    job.Count = 23;
    job.Size = QSize(64, 48);
    job.Draw = [&](int page, QImage& bmp) {
        bmp.fill(QColor(page * 10, 0, 0));
        QMutexLocker lock(&mutex);
        drawn.insert(page);
    };
    job.File = [&](int page) { return dir.filePath(QStringLiteral("p%1.jpg").arg(page)); };
    const TPageWriteResult r = Pages_Write(job, nullptr);
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    EXPECT_EQ(r.Written, 23);
    ASSERT_EQ(drawn.size(), 23u);
    for (int p = 0; p < 23; ++p) {
        EXPECT_EQ(drawn.count(p), 1u) << p;
        const QImage read(job.File(p));
        ASSERT_EQ(read.size(), QSize(64, 48)) << p;
        EXPECT_NEAR(qRed(read.pixel(30, 20)), p * 10, 6) << p;
    }
}

TEST(PageWriter, TheCallingThreadCanUseQtsThreadPoolWhilePagesAreMade)
{
    // Qt's painting of the windows spreads large conversions over its global
    // thread pool and waits for them. The pages must leave that pool free,
    // or the windows, their progress bar included, freeze until the last
    // page is written. Here the first event processing converts a large
    // picture, and every page waits until it is done. A page drawn on a
    // thread of the global pool does not wait: that would never end.
    QTemporaryDir dir;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool converted = false;
    std::atomic<int> onGlobalPool{0};
    TPageJob job;
    job.Count = 2 * QThread::idealThreadCount();
    job.Size = QSize(32, 32);
    job.Draw = [&](int, QImage& bmp) {
        if (QThreadPool::globalInstance()->contains(QThread::currentThread())) {
            ++onGlobalPool;
        } else {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return finished; });
        }
        bmp.fill(Qt::white);
    };
    job.File = [&](int page) { return dir.filePath(QStringLiteral("p%1.jpg").arg(page)); };
    WorkingBar bar([&] {
        QImage big(3000, 3000, QImage::Format_ARGB32);
        big.fill(Qt::gray);
        const QImage rgb = big.convertToFormat(QImage::Format_RGB888);
        {
            std::lock_guard lock(mutex);
            finished = true;
            converted = !rgb.isNull();
        }
        done.notify_all();
    });
    const TPageWriteResult r = Pages_Write(job, &bar);
    EXPECT_TRUE(r.Ok()) << r.Error.toStdString();
    EXPECT_EQ(r.Written, job.Count);
    EXPECT_TRUE(converted);
    EXPECT_EQ(onGlobalPool, 0);
}

TEST(PageWriter, ExistingFilesAreFound)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    const QString folder = dir.filePath(QStringLiteral("b.jpg"));
    const QString missing = dir.filePath(QStringLiteral("c.jpg"));
    const QString link = dir.filePath(QStringLiteral("d.jpg"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), link)); // a broken link
    EXPECT_EQ(Pages_ExistingFiles({file, folder, missing, link}), (QStringList{file, folder, link}));
}
