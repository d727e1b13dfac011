// The main queue, the global pool and serial queues. Timers and clocks live in
// DispatchTimers.cpp, the semaphore in DispatchSemaphore.cpp.
#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/DispatchInternal.hpp"
#include "platform/foundation/Console.hpp"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// ---- Which queues the current thread is running -------------------------------------------
//
// A `sync` that waits for a queue the caller is itself running can never return. Each thread
// keeps the identities of the queues it is running work for: the serial queue whose item is
// running, plus, for work that arrived through `sync`, everything the waiting caller was
// running. The main thread always runs the main queue.

using Ownership = std::vector<const void*>;

thread_local Ownership tlsOwnership;

// Identity of the main queue in ownership lists.
const int mainQueueIdentity = 0;

Ownership currentOwnership() {
    Ownership result = tlsOwnership;
    if (isMainThread()) result.push_back(&mainQueueIdentity);
    return result;
}

bool owns(const void* identity) {
    if (identity == &mainQueueIdentity && isMainThread()) return true;
    return std::find(tlsOwnership.begin(), tlsOwnership.end(), identity) != tlsOwnership.end();
}

// Installs an ownership list for the duration of one work item; nests.
class OwnershipScope {
public:
    explicit OwnershipScope(Ownership ownership) : saved_(std::exchange(tlsOwnership, std::move(ownership))) {}
    ~OwnershipScope() { tlsOwnership = std::move(saved_); }
    OwnershipScope(const OwnershipScope&) = delete;
    OwnershipScope& operator=(const OwnershipScope&) = delete;

private:
    Ownership saved_;
};

[[noreturn]] void syncDeadlock(const std::string& label) {
    fatalError("DispatchQueue::sync on queue \"" + label +
               "\" from work that this queue is running (directly or through other sync calls); "
               "it would wait for itself forever");
}

// A work item as queued: what to run and the ownership to run it under.
struct Item {
    DispatchQueue::Work work;
    Ownership ownership;
};

// Lets a `sync` caller wait until its item has run. Lives on the caller's stack; the runner
// touches nothing of it after `markDone` releases the lock.
class SyncCompletion {
public:
    void markDone() {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_one();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

void nameThisThread(const std::string& name) {
    // The kernel keeps at most 15 bytes of a thread name.
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

// ---- Main queue -----------------------------------------------------------------------------

// This thread's batch of main-thread wakes (MainQueueWakeBatch, MainQueueWakesAtOnce).
struct WakeBatch {
    int depth = 0;      // batches alive on this thread, 0 under a MainQueueWakesAtOnce
    bool owed = false;  // work was queued in the batch and the main thread not woken for it
};
thread_local WakeBatch tlsWakeBatch;

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue("main") {}

    void async(Work work) override {
        dispatch_internal::requireWork(work, "DispatchQueue::async");
        push(Item{std::move(work), {}}, Wake::whenTheBatchEnds);
    }

    void sync(Work work) override {
        dispatch_internal::requireWork(work, "DispatchQueue::sync");
        if (owns(&mainQueueIdentity)) syncDeadlock(label());
        Ownership ownership = currentOwnership();
        ownership.push_back(&mainQueueIdentity);
        SyncCompletion completion;
        // The caller waits for it: never held back by a batch.
        push(Item{[&work, &completion] {
                      work();
                      completion.markDone();
                  },
                  std::move(ownership)},
             Wake::now);
        completion.wait();
    }

    // Wakes the main thread for the work that this thread's batch held back, if any.
    void wakeForTheBatch() {
        if (!std::exchange(tlsWakeBatch.owed, false)) return;
        arrived_.notify_one();
        wake();
    }

    // Number of items waiting right now.
    std::size_t pendingCount() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    // Runs the oldest item, waiting for one until `deadline`. Returns whether an item ran.
    bool runOne(std::optional<Clock::time_point> deadline) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            auto hasWork = [this] { return !items_.empty(); };
            if (deadline) {
                if (!arrived_.wait_until(lock, *deadline, hasWork)) return false;
            } else {
                arrived_.wait(lock, hasWork);
            }
            item = std::move(items_.front());
            items_.pop_front();
        }
        {
            OwnershipScope scope(std::move(item.ownership));
            item.work();
        }
        // The closure is destroyed here, outside the lock: its captures may post more work.
        item = Item{};
        return true;
    }

    void setWakeHandler(std::function<void()> handler) {
        auto installed = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
        std::shared_ptr<const std::function<void()>> previous;
        {
            std::lock_guard lock(wakeMutex_);
            previous = std::exchange(wakeHandler_, std::move(installed));
        }
        // `previous` is released here, outside the lock: its captures may be anything.
    }

private:
    enum class Wake { now, whenTheBatchEnds };

    void push(Item item, Wake when) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        WakeBatch& batch = tlsWakeBatch;
        if (when == Wake::whenTheBatchEnds && batch.depth > 0) {
            batch.owed = true;
            return;
        }
        batch.owed = false;  // this wake is also for the work held back before it
        arrived_.notify_one();
        wake();
    }

    // Calls the wake handler, if any, outside every lock of ours.
    void wake() {
        std::shared_ptr<const std::function<void()>> handler;
        {
            std::lock_guard lock(wakeMutex_);
            handler = wakeHandler_;
        }
        if (handler) (*handler)();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Item> items_;
    std::mutex wakeMutex_;
    std::shared_ptr<const std::function<void()>> wakeHandler_;
};

MainQueue& mainQueue() {
    static MainQueue* const queue = new MainQueue;  // never destroyed, see the header
    return *queue;
}

void requireMainThread(const char* caller) {
    if (!isMainThread()) fatalError(std::string(caller) + " called off the main thread");
}

// ---- Global pool ----------------------------------------------------------------------------

class GlobalPool {
public:
    GlobalPool() {
        const unsigned count = std::max(4u, std::thread::hardware_concurrency());
        for (unsigned index = 0; index < count; ++index) {
            // Detached: the pool is never destroyed, and exit must not wait for its threads.
            std::thread([this] { runWorker(); }).detach();
        }
    }

    void post(DispatchQueue::Work work) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(work));
        }
        arrived_.notify_one();
    }

private:
    void runWorker() {
        nameThisThread("dispatch-global");
        std::unique_lock lock(mutex_);
        for (;;) {
            arrived_.wait(lock, [this] { return !items_.empty(); });
            DispatchQueue::Work work = std::move(items_.front());
            items_.pop_front();
            lock.unlock();
            work();
            work = nullptr;  // destroy the closure before taking the lock again
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<DispatchQueue::Work> items_;
};

GlobalPool& globalPool() {
    static GlobalPool* const pool = new GlobalPool;  // never destroyed, see the header
    return *pool;
}

class GlobalQueue final : public DispatchQueue {
public:
    explicit GlobalQueue(std::string label) : DispatchQueue(std::move(label)) {}

    void async(Work work) override {
        dispatch_internal::requireWork(work, "DispatchQueue::async");
        globalPool().post(std::move(work));
    }

    // Inline on the caller: a concurrent queue promises no ordering, and running here cannot
    // starve the pool when pool work itself calls `sync`.
    void sync(Work work) override {
        dispatch_internal::requireWork(work, "DispatchQueue::sync");
        work();
    }
};

// ---- Serial queues --------------------------------------------------------------------------

// What a serial queue's thread needs; shared by the queue object and its thread, so the thread
// can finish the pending work after the queue object is gone.
struct SerialState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items;
    bool closing = false;
};

void runSerialWorker(std::shared_ptr<SerialState> state, std::string label) {
    nameThisThread(label);
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return !state->items.empty() || state->closing; });
        if (state->items.empty()) return;  // closing, and everything posted has run
        Item item = std::move(state->items.front());
        state->items.pop_front();
        lock.unlock();
        {
            OwnershipScope scope(std::move(item.ownership));
            item.work();
        }
        // Outside the lock: the closure may hold the last reference to the queue itself.
        item = Item{};
        lock.lock();
    }
}

class SerialQueue final : public DispatchQueue, public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(std::string label)
        : DispatchQueue(std::move(label)), state_(std::make_shared<SerialState>()),
          thread_(runSerialWorker, state_, this->label()) {}

    ~SerialQueue() override {
        {
            std::lock_guard lock(state_->mutex);
            state_->closing = true;
        }
        state_->changed.notify_one();
        if (thread_.get_id() == std::this_thread::get_id()) {
            // Released by its own work: the thread finishes the rest on its own.
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Work work) override {
        dispatch_internal::requireWork(work, "DispatchQueue::async");
        push(Item{std::move(work), Ownership{state_.get()}});
    }

    void sync(Work work) override {
        dispatch_internal::requireWork(work, "DispatchQueue::sync");
        if (owns(state_.get())) syncDeadlock(label());
        Ownership ownership = currentOwnership();
        ownership.push_back(state_.get());
        SyncCompletion completion;
        push(Item{[&work, &completion] {
                      work();
                      completion.markDone();
                  },
                  std::move(ownership)});
        completion.wait();
    }

private:
    void push(Item item) {
        {
            std::lock_guard lock(state_->mutex);
            state_->items.push_back(std::move(item));
        }
        state_->changed.notify_one();
    }

    std::shared_ptr<SerialState> state_;
    std::thread thread_;
};

}  // namespace

// ---- Public functions -----------------------------------------------------------------------

DispatchQueue& DispatchQueue::main() { return mainQueue(); }

DispatchQueue& DispatchQueue::global(QualityOfService qos) {
    // One object per class so labels say what was asked for; all share the pool.
    static GlobalQueue* const queues[] = {
        new GlobalQueue("global.userInteractive"), new GlobalQueue("global.userInitiated"),
        new GlobalQueue("global.default"),         new GlobalQueue("global.utility"),
        new GlobalQueue("global.background"),
    };
    const auto index = static_cast<std::size_t>(qos);
    return *queues[index < std::size(queues) ? index : 2];
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

bool isMainThread() {
    // Asked on every pass of the main queue: kept per thread rather than two system calls each
    // time. A thread never becomes or stops being the main one (children here only execute).
    static thread_local const bool mainThread = ::gettid() == ::getpid();
    return mainThread;
}

void runMain() {
    requireMainThread("runMain");
    for (;;) mainQueue().runOne(std::nullopt);
}

bool runMainUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    requireMainThread("runMainUntil");
    // Bounds each idle wait, so a predicate made true by another thread is seen promptly.
    constexpr auto idleRecheck = std::chrono::milliseconds(2);
    const auto deadline = dispatch_internal::deadlineAfter(Clock::now(), timeout);
    for (;;) {
        if (predicate()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        mainQueue().runOne(std::min(deadline, dispatch_internal::deadlineAfter(now, idleRecheck)));
    }
}

void setMainQueueWakeHandler(std::function<void()> handler) { mainQueue().setWakeHandler(std::move(handler)); }

MainQueueWakeBatch::MainQueueWakeBatch() { ++tlsWakeBatch.depth; }

MainQueueWakeBatch::~MainQueueWakeBatch() {
    if (--tlsWakeBatch.depth == 0) mainQueue().wakeForTheBatch();
}

MainQueueWakesAtOnce::MainQueueWakesAtOnce() : heldDepth_(std::exchange(tlsWakeBatch.depth, 0)) {}

MainQueueWakesAtOnce::~MainQueueWakesAtOnce() { tlsWakeBatch.depth = heldDepth_; }

void drainMain() {
    requireMainThread("drainMain");
    // Counted rather than swapped out, so work run here that pumps the queue itself still sees
    // the older items first.
    for (std::size_t count = mainQueue().pendingCount(); count > 0; --count) {
        if (!mainQueue().runOne(Clock::now())) break;
    }
}

namespace dispatch_internal {

std::shared_ptr<DispatchQueue> retainIfSerial(DispatchQueue& queue) {
    auto* serial = dynamic_cast<SerialQueue*>(&queue);
    if (serial == nullptr) return nullptr;
    std::shared_ptr<DispatchQueue> strong = serial->weak_from_this().lock();
    if (!strong) fatalError("DispatchQueue::asyncAfter on serial queue \"" + queue.label() + "\" while it is destroyed");
    return strong;
}

void requireWork(const DispatchQueue::Work& work, const char* caller) {
    if (!work) fatalError(std::string(caller) + " was given empty work");
}

}  // namespace dispatch_internal
}  // namespace platform
