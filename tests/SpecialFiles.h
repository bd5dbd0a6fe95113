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

// Watches a FIFO while a reader runs on this thread: a reader that opens
// the FIFO blocks until a writer comes, so after a while the guard opens it
// for writing and closes it again, which lets the reader see an empty file,
// and reports that the reader hung.
class TFifoGuard {
public:
    explicit TFifoGuard(const QString& fifo, std::chrono::milliseconds patience = std::chrono::seconds(5))
        : fifo_(QFile::encodeName(fifo))
        , thread_([this, patience] { Watch(patience); })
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
    void Watch(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!done_) {
            if (wake_.wait_until(lock, until) == std::cv_status::timeout && !done_) {
                hung_ = true;
                lock.unlock();
                // Release the reader (again and again, should it reopen).
                while (true) {
                    const int fd = ::open(fifo_.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    std::lock_guard again(mutex_);
                    if (done_)
                        return;
                }
            }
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
