// Ends the test program when a step on the test's thread does not come back
// within a generous patience: a step that hangs for good (a layout that
// never ends, say) then fails the test instead of holding the run. It
// judges no speed: a step that ends at all, however slowly, passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class THangWatchdog {
public:
    explicit THangWatchdog(std::string step, std::chrono::seconds patience = std::chrono::minutes(3))
        : step_(std::move(step))
        , thread_([this, patience] { Watch(patience); })
    {
    }
    ~THangWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    THangWatchdog(const THangWatchdog&) = delete;
    THangWatchdog& operator=(const THangWatchdog&) = delete;

private:
    void Watch(std::chrono::seconds patience)
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, patience, [this] { return done_; }))
            return;
        std::fprintf(stderr, "FAILED: %s did not come back within %lld s; the program hangs.\n", step_.c_str(),
                     static_cast<long long>(patience.count()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    const std::string step_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};
