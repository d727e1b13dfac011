#pragma once
// A one-shot signal that a test waits on with a bound instead of sleeping. Any thread.
//
//   Gate done;
//   worker.async([&] { done.open(); });  ASSERT_TRUE(done.waitOpen());
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dispatchtests {

class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Whether the gate opened within `timeout`.
    bool waitOpen(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return open_; });
    }
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace dispatchtests
