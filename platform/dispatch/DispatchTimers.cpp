// Delayed work: the installed clock, the real clock's timer thread, and the manual clock.
#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/DispatchInternal.hpp"
#include "platform/foundation/Console.hpp"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

using TimePoint = DispatchClock::TimePoint;

// One piece of delayed work and where it goes when due.
struct Delayed {
    DispatchQueue* queue = nullptr;
    std::shared_ptr<DispatchQueue> keepAlive;  // set for serial queues
    DispatchQueue::Work work;

    void hand() {
        queue->async(std::move(work));
        // This may be the last handle of a serial queue, whose release waits for the queue's
        // work: let a pool thread do that, so neither the timer thread nor `advance` can stall
        // behind it (or deadlock when that work waits for the caller).
        if (keepAlive) DispatchQueue::global().async([released = std::move(keepAlive)] {});
    }
};

// Ordered by due time, then by scheduling order across all clocks.
using DelayedKey = std::pair<TimePoint, std::uint64_t>;
using DelayedMap = std::map<DelayedKey, Delayed>;

std::uint64_t nextSequence() {
    static std::atomic<std::uint64_t> sequence{0};
    return sequence.fetch_add(1, std::memory_order_relaxed);
}

// Removes and returns, in order, every entry due at `now`.
std::vector<Delayed> takeDue(DelayedMap& entries, TimePoint now) {
    std::vector<Delayed> due;
    while (!entries.empty() && entries.begin()->first.first <= now) {
        due.push_back(std::move(entries.extract(entries.begin()).mapped()));
    }
    return due;
}

class RealClock final : public DispatchClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Waits for the real clock's due times on one thread, created on first use, never destroyed.
class TimerThread {
public:
    TimerThread() {
        std::thread([this] { run(); }).detach();
    }

    void add(TimePoint due, Delayed delayed) {
        bool earliest = false;
        {
            std::lock_guard lock(mutex_);
            earliest = entries_.empty() || due < entries_.begin()->first.first;
            entries_.emplace(DelayedKey{due, nextSequence()}, std::move(delayed));
        }
        if (earliest) changed_.notify_one();
    }

private:
    void run() {
        ::pthread_setname_np(::pthread_self(), "dispatch-timer");
        std::unique_lock lock(mutex_);
        for (;;) {
            if (entries_.empty() || entries_.begin()->first.first == TimePoint::max()) {
                changed_.wait(lock);
                continue;
            }
            const TimePoint next = entries_.begin()->first.first;
            if (std::chrono::steady_clock::now() < next) {
                changed_.wait_until(lock, next);
                continue;
            }
            std::vector<Delayed> due = takeDue(entries_, std::chrono::steady_clock::now());
            lock.unlock();
            for (Delayed& delayed : due) delayed.hand();
            due.clear();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    DelayedMap entries_;
};

TimerThread& timerThread() {
    static TimerThread* const thread = new TimerThread;  // never destroyed, see the header
    return *thread;
}

// The installed clock; null means the real one.
struct InstalledClock {
    std::mutex mutex;
    std::shared_ptr<DispatchClock> clock;
};

InstalledClock& installedClock() {
    static InstalledClock* const installed = new InstalledClock;  // never destroyed
    return *installed;
}

std::shared_ptr<DispatchClock> currentClock() {
    InstalledClock& installed = installedClock();
    std::lock_guard lock(installed.mutex);
    return installed.clock;
}

// What `dispatchClock()` hands out: a reference that never dangles when tests swap clocks.
class ForwardingClock final : public DispatchClock {
public:
    TimePoint now() const override {
        if (std::shared_ptr<DispatchClock> clock = currentClock()) return clock->now();
        return real_.now();
    }

private:
    RealClock real_;
};

}  // namespace

struct ManualClock::Pending {
    std::mutex mutex;
    DelayedMap entries;
};

ManualClock::ManualClock() : pending_(std::make_unique<Pending>()) {}
ManualClock::~ManualClock() = default;

ManualClock::TimePoint ManualClock::now() const {
    return TimePoint(std::chrono::nanoseconds(nanoseconds_.load(std::memory_order_acquire)));
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    if (by < std::chrono::nanoseconds::zero()) fatalError("ManualClock::advance: time cannot move backwards");
    std::vector<Delayed> due;
    {
        std::lock_guard lock(pending_->mutex);
        const TimePoint target = dispatch_internal::deadlineAfter(now(), by);
        nanoseconds_.store(target.time_since_epoch().count(), std::memory_order_release);
        due = takeDue(pending_->entries, target);
    }
    for (Delayed& delayed : due) delayed.hand();
}

void DispatchQueue::asyncAfter(std::chrono::nanoseconds delay, Work work) {
    dispatch_internal::requireWork(work, "DispatchQueue::asyncAfter");
    if (delay <= std::chrono::nanoseconds::zero()) {
        async(std::move(work));
        return;
    }
    Delayed delayed{this, dispatch_internal::retainIfSerial(*this), std::move(work)};
    std::shared_ptr<DispatchClock> clock = currentClock();
    if (auto* manual = dynamic_cast<ManualClock*>(clock.get())) {
        // The due time is read under the clock's lock, so a concurrent advance cannot slip
        // between reading the time and filing the work.
        std::lock_guard lock(manual->pending_->mutex);
        const TimePoint due = dispatch_internal::deadlineAfter(manual->now(), delay);
        manual->pending_->entries.emplace(DelayedKey{due, nextSequence()}, std::move(delayed));
        return;
    }
    timerThread().add(dispatch_internal::deadlineAfter(std::chrono::steady_clock::now(), delay),
                      std::move(delayed));
}

void setDispatchClockForTesting(std::shared_ptr<DispatchClock> clock) {
    InstalledClock& installed = installedClock();
    std::shared_ptr<DispatchClock> previous;
    {
        std::lock_guard lock(installed.mutex);
        previous = std::exchange(installed.clock, std::move(clock));
    }
    // `previous` may be the last owner of a manual clock and its pending work; let it go
    // outside the lock.
}

const DispatchClock& dispatchClock() {
    static ForwardingClock* const clock = new ForwardingClock;  // never destroyed
    return *clock;
}

}  // namespace platform
