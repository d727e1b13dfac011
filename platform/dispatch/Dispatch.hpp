#pragma once
// Work queues in place of the platform's dispatch library: the main queue (a run loop on the
// process's main thread), global concurrent queues on a small thread pool, serial queues,
// delayed work against a replaceable clock, and counting semaphores.
//
// Threads: every function here may be called from any thread, except `runMain`,
// `runMainUntil` and `drainMain`, which only the main thread calls (elsewhere they stop the
// process). Empty work is a programming error and stops the process too.
//
// Ownership: the main queue, the global queues, the pool and the timer thread are created on
// first use and deliberately never destroyed, so process exit neither joins nor races them.
// A serial queue belongs to its shared_ptr holders (and to delayed work aimed at it).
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
    // A new serial queue: its work runs one item at a time, in order, off the main thread, on a
    // thread of its own. When the last holder lets go, the queue still runs the work already
    // posted: the releasing thread waits for it (unless it is the queue's own thread, in which
    // case the queue finishes in the background).
    static std::shared_ptr<DispatchQueue> makeSerial(std::string label);

    // Runs `work` later on this queue.
    virtual void async(Work work) = 0;
    // Runs `work` on this queue and waits for it. Calling it for the serial queue (or the main
    // queue) that is running the caller would never return, so it stops the process instead;
    // this includes a chain of `sync` calls that leads back to a queue the caller is running.
    // On a global queue the work runs inline on the calling thread.
    virtual void sync(Work work) = 0;
    // Runs `work` on this queue once `delay` has passed on the dispatch clock (at once when
    // `delay` is not positive). A queue made by `makeSerial` is kept alive until the work has
    // been handed to it; any other queue must outlive the delay.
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
// whether the predicate held. The predicate is checked before each item and after the last,
// and every few milliseconds while the queue is idle, so a condition that another thread makes
// true without posting to the main queue is noticed too. Main thread only; this is how tests
// wait for completions.
bool runMainUntil(const std::function<bool()>& predicate,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the main-queue work that is already waiting, then returns. Main thread only.
void drainMain();

// Lets another run loop (the desktop's GLib main loop) drive the main queue: `handler` is called
// after each piece of work is queued on the main queue (delayed work included, when the timer
// hands it over; work queued in a MainQueueWakeBatch, once when the batch ends), from the thread
// that queued it and never under a lock of the dispatch layer.
// It must be quick and must not run the work itself: it only wakes the loop, which then calls
// `drainMain`. An empty handler removes it. Any thread; a handler being replaced may still be
// running on another thread when this returns.
void setMainQueueWakeHandler(std::function<void()> handler);

// While one lives, main-queue work that this thread queues with `async` is queued at once and
// in order, but the main thread is woken for it only once, when the outermost batch of this
// thread ends: for a thread that hands over a burst of results, as the network thread does with
// the transfers that end in one of its turns. Every wake costs the queuing thread a system call
// and the main thread a turn of its loop. `sync` wakes at once, with the work held back before
// it. Not movable; lives on the stack of the thread that made it.
class MainQueueWakeBatch {
public:
    MainQueueWakeBatch();
    ~MainQueueWakeBatch();
    MainQueueWakeBatch(const MainQueueWakeBatch&) = delete;
    MainQueueWakeBatch& operator=(const MainQueueWakeBatch&) = delete;
};

// Inside a MainQueueWakeBatch, for code that may wait for main-queue work it queues itself (a
// client's hook): while one lives, main-queue work that this thread queues wakes the main thread
// at once, together with the work the batch held back. Entering it wakes nobody, so such code
// must not wait for work queued before it (that waits for the batch's end). The batch goes on
// when it ends.
class MainQueueWakesAtOnce {
public:
    MainQueueWakesAtOnce();
    ~MainQueueWakesAtOnce();
    MainQueueWakesAtOnce(const MainQueueWakesAtOnce&) = delete;
    MainQueueWakesAtOnce& operator=(const MainQueueWakesAtOnce&) = delete;

private:
    int heldDepth_;
};

// The time that delayed work is measured against. The real clock follows the steady clock; a
// test installs a ManualClock and moves time itself.
class DispatchClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~DispatchClock() = default;
    virtual TimePoint now() const = 0;
};

// A clock that moves only when told. Delayed work that falls due while advancing is handed to
// its queue, in due order (ties in the order they were scheduled), before `advance` returns.
// Time never moves backwards: a negative `by` stops the process. Delayed work still waiting
// when the clock is destroyed is dropped.
class ManualClock final : public DispatchClock {
public:
    ManualClock();
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() const override;
    void advance(std::chrono::nanoseconds by);

private:
    friend class DispatchQueue;  // asyncAfter files its work here
    struct Pending;
    std::atomic<std::int64_t> nanoseconds_{0};
    std::unique_ptr<Pending> pending_;
};

// Installs `clock` for all delayed work (nullptr restores the real clock). Work already
// scheduled keeps its due time on the clock it was scheduled on. A clock other than a
// ManualClock is only read: delays under it are waited for in real time. Tests only.
void setDispatchClockForTesting(std::shared_ptr<DispatchClock> clock);
// The installed clock. The reference stays valid for the whole process: it forwards to
// whichever clock is installed at the time of each `now()`.
const DispatchClock& dispatchClock();

// A counting semaphore. A negative start value stops the process.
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
