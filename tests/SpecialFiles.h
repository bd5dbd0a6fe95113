// Hostile surroundings for readers and writers: FIFOs under the names of
// files, and a disk that fills up.
#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a FIFO at path (any file there is replaced).
inline void MakeFifo(const QString& path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Watches a FIFO while a reader runs on this thread. A reader that opens
// the FIFO blocks until a writer comes; the guard looks again and again
// whether anyone holds the FIFO open for reading (only then can it be opened
// for writing without waiting), and if so opens and closes it, which lets
// the reader see an empty file, and reports that the reader hung. No time
// limit decides: a slow reader that never opens the FIFO passes.
class TFifoGuard {
public:
    explicit TFifoGuard(const QString& fifo)
        : fifo_(QFile::encodeName(fifo))
        , thread_([this] { Watch(); })
    {
    }
    ~TFifoGuard() { Finish(); }

    // Stops watching; true when the reader had to be released.
    bool Finish()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return hung_;
    }

private:
    void Watch()
    {
        std::unique_lock lock(mutex_);
        while (!done_) {
            // Fails with ENXIO while nobody has the FIFO open for reading.
            const int fd = ::open(fifo_.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                hung_ = true;
                ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
        }
    }

    const QByteArray fifo_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> hung_ {false};
    std::thread thread_;
};

// While it lives, no file of this process may grow beyond limit bytes:
// writes beyond it fail as they do on a full disk (EFBIG in place of ENOSPC).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved_;
        r.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*oldHandler_)(int) = SIG_DFL;
};
