#pragma once
// Work queues in place of the platform's dispatch library: the main queue (a run loop on the
// process's main thread), global concurrent queues on a small thread pool, serial queues,
// delayed work against a replaceable clock, and counting semaphores.
//
// Threads: every function here may be called from any thread, except `runMain` and
// `runMainUntil`, which only the main thread calls.
//
//   platform::DispatchQueue::global().async([] {
//       auto result = work();
//       platform::DispatchQueue::main().async([result] { show(result); });
//   });
#include "platform/foundation/Executor.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Quality-of-service classes; accepted and ignored (every global queue shares one pool).
enum class QualityOfService { userInteractive, userInitiated, defaultClass, utility, background };

class DispatchQueue : public Executor {
public:
    using Work = std::function<void()>;

    // The queue run by the main thread's run loop.
    static DispatchQueue& main();
    // A concurrent queue on the shared thread pool.
    static DispatchQueue& global(QualityOfService qos = QualityOfService::defaultClass);
    // A new serial queue: its work runs one item at a time, in order, off the main thread.
    static std::shared_ptr<DispatchQueue> makeSerial(std::string label);

    // Runs `work` later on this queue.
    virtual void async(Work work) = 0;
    // Runs `work` on this queue and waits for it. Calling it for the serial queue (or the main
    // queue) that is running the caller would never return, so it stops the process instead.
    virtual void sync(Work work) = 0;
    // Runs `work` on this queue once `delay` has passed on the dispatch clock.
    void asyncAfter(std::chrono::nanoseconds delay, Work work);

    const std::string& label() const { return label_; }
    void execute(Work work) override { async(std::move(work)); }

protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

private:
    std::string label_;
};

// True on the process's main thread (the one that runs `main`).
bool isMainThread();

// The app's run loop: runs main-queue work forever. Main thread only.
[[noreturn]] void runMain();
// Runs main-queue work until `predicate` holds or `timeout` of real time has passed; returns
// whether the predicate held. The predicate is checked before each item and after the last.
// Main thread only; this is how tests wait for completions.
bool runMainUntil(const std::function<bool()>& predicate,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the main-queue work that is already waiting, then returns. Main thread only.
void drainMain();

// The time that delayed work is measured against. The real clock follows the steady clock; a
// test installs a ManualClock and moves time itself.
class DispatchClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~DispatchClock() = default;
    virtual TimePoint now() const = 0;
};

// A clock that moves only when told. Delayed work that falls due while advancing is handed to
// its queue, in due order, before `advance` returns.
class ManualClock final : public DispatchClock {
public:
    TimePoint now() const override;
    void advance(std::chrono::nanoseconds by);

private:
    std::atomic<std::int64_t> nanoseconds_{0};
};

// Installs `clock` for all delayed work (nullptr restores the real clock). Work already
// scheduled keeps its due time on the clock it was scheduled on. Tests only.
void setDispatchClockForTesting(std::shared_ptr<DispatchClock> clock);
const DispatchClock& dispatchClock();

// A counting semaphore.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    ~DispatchSemaphore();
    DispatchSemaphore(const DispatchSemaphore&) = delete;
    DispatchSemaphore& operator=(const DispatchSemaphore&) = delete;

    void signal();
    void wait();
    // Waits at most `timeout` of real time; returns whether the semaphore was taken.
    bool wait(std::chrono::nanoseconds timeout);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
