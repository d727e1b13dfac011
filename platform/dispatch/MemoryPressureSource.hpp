#pragma once
// A memory-pressure event source in place of the platform's dispatch source of that kind: it
// watches a set of pressure levels and runs its handler on a queue once for each pressure event
// whose level is in the set. Linux has no such notification that we rely on, so events come from
// a process-wide hub that tests (and, later, a real backend) feed with
// `simulateMemoryPressureForTesting`.
//
// Threads: every member may be called from any thread. The handler runs on the source's queue
// (the default global queue unless another is given), never two at once for one source and in
// the order the events arrived; `data()` read inside the handler gives that event's levels.
// No lock is held while the handler runs.
// Ownership: the creator holds the source through its shared_ptr; the hub keeps only a weak
// reference, and an event on its way to the handler keeps the source alive until it is handled.
// Destroying the last reference stops further events, like `cancel()` without waiting.
//
//   auto source = platform::MemoryPressureSource::create(platform::MemoryPressureSource::all);
//   source->setEventHandler([source = source.get()] { report(source->data()); });  source->resume();
#include "platform/dispatch/Dispatch.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class MemoryPressureSource : public std::enable_shared_from_this<MemoryPressureSource> {
public:
    // Level bits; a mask is any combination of them.
    using Levels = std::uint32_t;
    static constexpr Levels normal = 0x1;
    static constexpr Levels warning = 0x2;
    static constexpr Levels critical = 0x4;
    static constexpr Levels all = normal | warning | critical;

    using Handler = std::function<void()>;

    // A suspended source watching `levels`, whose handler runs on `queue` (the default global
    // queue when null). A serial queue is kept alive by the source; any other queue lives forever.
    static std::shared_ptr<MemoryPressureSource> create(Levels levels, DispatchQueue* queue = nullptr);

    ~MemoryPressureSource();
    MemoryPressureSource(const MemoryPressureSource&) = delete;
    MemoryPressureSource& operator=(const MemoryPressureSource&) = delete;

    // Sets (or replaces) the handler that later events run; an empty handler drops them.
    void setEventHandler(Handler handler);
    // Starts delivering events; until then, and after `cancel`, events pass the source by.
    // A second call changes nothing.
    void resume();
    // Stops every later event and drops those not yet handled. Returns once no handler of this
    // source is running, unless called from inside its own handler (that one finishes normally).
    void cancel();
    bool isCancelled() const;

    // The levels of the event being handled (inside the handler), else of the last event handled;
    // 0 before the first. Only bits of the watched mask are ever set.
    Levels data() const;
    Levels mask() const { return mask_; }

private:
    struct Token {};

public:
    // Use `create`.
    MemoryPressureSource(Token, Levels levels, DispatchQueue& queue, std::shared_ptr<DispatchQueue> keepQueue);

private:
    friend struct MemoryPressureSourceAccess;
    friend void simulateMemoryPressureForTesting(Levels levels);

    // Queues one event for the handler (hub side).
    void post(Levels levels);
    // Runs queued events one after another on the source's queue.
    void drain();

    const Levels mask_;
    DispatchQueue& queue_;
    const std::shared_ptr<DispatchQueue> keepQueue_;  // set for serial queues

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    Handler handler_;               // guarded by mutex_
    std::deque<Levels> pending_;    // guarded by mutex_
    bool resumed_ = false;          // guarded by mutex_
    bool cancelled_ = false;        // guarded by mutex_
    bool draining_ = false;         // guarded by mutex_; a drain is posted or running
    bool handlerRunning_ = false;   // guarded by mutex_
    std::thread::id handlerThread_; // guarded by mutex_; valid while handlerRunning_
    Levels data_ = 0;               // guarded by mutex_
};

// Hands a pressure event with `levels` to every resumed, uncancelled source whose mask shares a
// bit with it (the handler sees `levels & mask`). Returns once the events are queued; handlers
// run later on their queues. Levels of 0 reach nobody.
void simulateMemoryPressureForTesting(MemoryPressureSource::Levels levels);
// Sources that exist now (created, not yet destroyed), resumed or not.
std::size_t memoryPressureSourceCountForTesting();
// Sources that events reach now: resumed, not cancelled, not destroyed.
std::size_t liveMemoryPressureSourceCountForTesting();
// Waits, at most `timeout`, until at most `count` sources exist; returns whether that happened.
// A source can outlive its creator's last reference briefly while a delivery still holds it.
bool waitForMemoryPressureSourceCountForTesting(std::size_t count,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Waits, at most `timeout`, until at least `count` sources are live; returns whether they were.
bool waitForLiveMemoryPressureSourcesForTesting(std::size_t count,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace platform
