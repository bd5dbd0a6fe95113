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
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Makes a FIFO at path (any file there is replaced).
inline void MakeFifo(const QString& path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Watches a FIFO while a reader runs in this process. A reader that opens
// the FIFO for reading blocks in the open until a writer comes. The guard
// calls the reader hung only on proof, never after a while: some thread of
// this process sleeps in the open of a FIFO, and a non-blocking open of this
// FIFO for writing succeeds, which it does only while the FIFO is open for
// reading. That open also releases the reader, which then reads an empty
// file. A reader that is merely slow is waited for.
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
    // The first line of a file of /proc, without its line end.
    static std::string ReadLine(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return line;
    }

    // A thread of this process sleeps in the open of a FIFO that has no
    // writer: the kernel names the place it waits at, or, where it names
    // none, the thread sleeps in an open without O_NONBLOCK.
    static bool SomeThreadWaitsInAFifoOpen()
    {
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            const std::string dir = task.path().string();
            const std::string wchan = ReadLine(dir + "/wchan");
            if (wchan == "wait_for_partner" || wchan == "fifo_open")
                return true;
            if (!wchan.empty() && wchan != "0")
                continue;
            // No place named: the system call and its flags.
            std::istringstream call(ReadLine(dir + "/syscall"));
            long number = -1;
            unsigned long a0 = 0, a1 = 0, a2 = 0;
            call >> number >> std::hex >> a0 >> a1 >> a2;
            if (!call)
                continue;
            unsigned long flags = ~0ul;
#ifdef SYS_open
            if (number == SYS_open)
                flags = a1;
#endif
            if (number == SYS_openat)
                flags = a2;
            const std::string stat = ReadLine(dir + "/stat");
            const size_t end = stat.rfind(')');
            const bool sleeping = end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
            if (flags != ~0ul && !(flags & O_NONBLOCK) && sleeping)
                return true;
        }
        return false;
    }

    void Watch()
    {
        std::unique_lock lock(mutex_);
        while (!done_) {
            if (SomeThreadWaitsInAFifoOpen()) {
                const int fd = ::open(fifo_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // Proven: a reader waits on this FIFO. The open released
                    // it; it is released again should it open once more.
                    hung_ = true;
                    ::close(fd);
                }
            }
            // A short look again; Finish wakes it at once.
            wake_.wait_for(lock, std::chrono::milliseconds(10));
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
