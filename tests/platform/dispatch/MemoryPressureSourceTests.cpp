// Memory-pressure sources: which events reach a handler and with what data, where and in what
// order handlers run, suspension and cancellation, and the hub's counts.
#include "platform/dispatch/MemoryPressureSource.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/dispatch/Gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

using dispatchtests::Gate;
using Levels = MemoryPressureSource::Levels;

// What one source's handler saw, in order; any thread.
class EventLog {
public:
    // Stores the level and the thread under one lock, so that entry i of both vectors describes
    // the same event, then wakes waitForCount.
    void add(Levels levels, std::thread::id thread) {
        std::lock_guard lock(mutex_);
        events_.push_back(levels);
        threads_.push_back(thread);
        changed_.notify_all();
    }
    // Returns false on timeout. Events that arrived before the call count too, since the predicate
    // is checked before waiting. It is satisfied by at least count events, so callers compare the
    // whole list afterwards to catch extra ones.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can compare it while handlers may still be
    // adding.
    std::vector<Levels> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    // Guards both vectors; changed_ is signalled while it is held.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Levels> events_;
    std::vector<std::thread::id> threads_;
};

// The handler should see the event's bits that are also in the mask, and should not run when none
// are left. With mask warning, the event warning | critical arrives as warning, while critical
// alone leaves 0 and is passed by. The bit 0x8 lies outside even the full mask and is stripped
// from the last case.
TEST(MemoryPressureSourceTest, HandlerSeesTheEventLevelsWithinItsMask) {
    struct Case {
        Levels mask;
        Levels event;
        std::optional<Levels> seen;  // nothing: the event passes the source by
    };
    const Case cases[] = {
        {MemoryPressureSource::all, MemoryPressureSource::warning, MemoryPressureSource::warning},
        {MemoryPressureSource::all, MemoryPressureSource::critical, MemoryPressureSource::critical},
        {MemoryPressureSource::all, MemoryPressureSource::normal, MemoryPressureSource::normal},
        {MemoryPressureSource::all, MemoryPressureSource::warning | MemoryPressureSource::critical,
         MemoryPressureSource::warning | MemoryPressureSource::critical},
        {MemoryPressureSource::warning, MemoryPressureSource::warning | MemoryPressureSource::critical,
         MemoryPressureSource::warning},
        {MemoryPressureSource::warning, MemoryPressureSource::critical, std::nullopt},
        {MemoryPressureSource::all, 0, std::nullopt},
        {MemoryPressureSource::all, 0x8 | MemoryPressureSource::normal, MemoryPressureSource::normal},
    };
    for (const Case& c : cases) {
        // Each case gets a new queue, source and log, so data() starts at 0, which the branch for
        // unseen events relies on.
        auto queue = DispatchQueue::makeSerial("pressure-mask");
        auto source = MemoryPressureSource::create(c.mask, queue.get());
        EventLog log;
        // Captures a raw pointer because the source holds the handler; a shared handle in here
        // would make the source keep itself alive.
        source->setEventHandler([&log, raw = source.get()] { log.add(raw->data(), std::this_thread::get_id()); });
        source->resume();
        simulateMemoryPressureForTesting(c.event);
        queue->sync([] {});  // a handler queued by the event has run by now
        const auto events = log.events();
        if (c.seen) {
            EXPECT_EQ(events, std::vector<Levels>{*c.seen}) << "mask " << c.mask << " event " << c.event;
            EXPECT_EQ(source->data(), *c.seen) << "outside the handler: the last event";
        } else {
            EXPECT_TRUE(events.empty()) << "mask " << c.mask << " event " << c.event;
            EXPECT_EQ(source->data(), 0u);
        }
        // The log is destroyed before the source, as it was declared later, so the source is
        // cancelled while the log still exists.
        source->cancel();
    }
}

TEST(MemoryPressureSourceTest, DefaultQueueIsGlobalAndHandlersOfOneSourceNeverOverlapAndKeepOrder) {
    auto source = MemoryPressureSource::create(MemoryPressureSource::all);
    EventLog log;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> onMain{0};
    source->setEventHandler([&, raw = source.get()] {
        // fetch_add returns the number of handlers already inside, so anything but 0 means that
        // two runs overlap.
        if (running.fetch_add(1) != 0) ++overlaps;
        if (isMainThread()) ++onMain;
        log.add(raw->data(), std::this_thread::get_id());
        running.fetch_sub(1);
    });
    source->resume();
    std::vector<Levels> sent;
    for (int i = 0; i < 300; ++i) {
        // Cycles through 1, 2, 4, 1 and so on. Neighbouring events always differ, so swapped or
        // merged deliveries would show up in the comparison with sent.
        const Levels level = Levels{1} << (i % 3);
        sent.push_back(level);
        simulateMemoryPressureForTesting(level);
    }
    // Waits by count because sync on a global queue runs inline on the caller and so can't serve
    // as a barrier for earlier work.
    ASSERT_TRUE(log.waitForCount(sent.size()));
    source->cancel();
    EXPECT_EQ(log.events(), sent);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(onMain.load(), 0);
}

TEST(MemoryPressureSourceTest, HandlerRunsOnTheGivenSerialQueue) {
    auto queue = DispatchQueue::makeSerial("pressure-target");
    std::thread::id queueThread;
    // A serial queue runs sync work on its own thread, which gives the id that both deliveries
    // must report below.
    queue->sync([&] { queueThread = std::this_thread::get_id(); });
    auto source = MemoryPressureSource::create(MemoryPressureSource::all, queue.get());
    EventLog log;
    source->setEventHandler([&log, raw = source.get()] { log.add(raw->data(), std::this_thread::get_id()); });
    source->resume();
    simulateMemoryPressureForTesting(MemoryPressureSource::critical);
    simulateMemoryPressureForTesting(MemoryPressureSource::normal);
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.threads(), (std::vector<std::thread::id>{queueThread, queueThread}));
    source->cancel();
}

TEST(MemoryPressureSourceTest, OnlyResumedUncancelledSourcesReceiveEventsAndCount) {
    // Sources of earlier tests may still be held by their last delivery for a moment.
    ASSERT_TRUE(waitForMemoryPressureSourceCountForTesting(0));
    // Both counts cover the whole process; having waited for 0 above is what makes the exact
    // comparisons below possible.
    const std::size_t existing = 0;
    const std::size_t live = 0;
    auto queue = DispatchQueue::makeSerial("pressure-life");
    auto source = MemoryPressureSource::create(MemoryPressureSource::all, queue.get());
    EventLog log;
    source->setEventHandler([&log, raw = source.get()] { log.add(raw->data(), std::this_thread::get_id()); });
    // The two counts differ: the first includes a source from its creation until it is destroyed,
    // the second only while it is resumed and not cancelled. A new source starts suspended, so it
    // raises only the first.
    EXPECT_EQ(memoryPressureSourceCountForTesting(), existing + 1);
    EXPECT_EQ(liveMemoryPressureSourceCountForTesting(), live);

    simulateMemoryPressureForTesting(MemoryPressureSource::warning);  // suspended: passes by
    // Acts as a barrier: a handler queued by the event would have run before sync returns, so an
    // empty log means that none was queued.
    queue->sync([] {});
    EXPECT_TRUE(log.events().empty());

    source->resume();
    source->resume();  // no effect
    EXPECT_TRUE(waitForLiveMemoryPressureSourcesForTesting(live + 1));
    // Still one more than before, so the second resume has not counted the source twice.
    EXPECT_EQ(liveMemoryPressureSourceCountForTesting(), live + 1);
    simulateMemoryPressureForTesting(MemoryPressureSource::critical);
    ASSERT_TRUE(log.waitForCount(1));

    source->cancel();
    EXPECT_TRUE(source->isCancelled());
    // Checked without waiting: the live count has dropped by the time cancel returns. The count of
    // existing sources stays up until the handle is released below.
    EXPECT_EQ(liveMemoryPressureSourceCountForTesting(), live);
    source->resume();  // a cancelled source stays cancelled
    source->setEventHandler([] { ADD_FAILURE() << "handler set after cancel ran"; });
    simulateMemoryPressureForTesting(MemoryPressureSource::warning);
    queue->sync([] {});
    // Only the event sent between resume and cancel is in the log; those before and after left no
    // trace.
    EXPECT_EQ(log.events(), std::vector<Levels>{MemoryPressureSource::critical});
    EXPECT_EQ(memoryPressureSourceCountForTesting(), existing + 1);

    source.reset();  // its last delivery may still hold it for a moment
    EXPECT_TRUE(waitForMemoryPressureSourceCountForTesting(existing));
    EXPECT_EQ(memoryPressureSourceCountForTesting(), existing);
}

TEST(MemoryPressureSourceTest, AnEmptyHandlerDropsEventsAndALaterHandlerSeesOnlyLaterOnes) {
    auto queue = DispatchQueue::makeSerial("pressure-handler");
    auto source = MemoryPressureSource::create(MemoryPressureSource::all, queue.get());
    source->resume();
    // Arrives while the source is resumed but has no handler. It must be lost, not kept for the
    // handler set later.
    simulateMemoryPressureForTesting(MemoryPressureSource::warning);
    queue->sync([] {});
    EventLog log;
    source->setEventHandler([&log, raw = source.get()] { log.add(raw->data(), std::this_thread::get_id()); });
    simulateMemoryPressureForTesting(MemoryPressureSource::critical);
    ASSERT_TRUE(log.waitForCount(1));
    // waitForCount is content with one event. The barrier lets a wrongly kept second one arrive
    // too, so that the exact comparison would fail on it.
    queue->sync([] {});
    EXPECT_EQ(log.events(), std::vector<Levels>{MemoryPressureSource::critical});
    source->cancel();
}

TEST(MemoryPressureSourceTest, CancelReturnsOnlyAfterTheRunningHandlerFinishedAndDropsQueuedEvents) {
    auto source = MemoryPressureSource::create(MemoryPressureSource::all);
    Gate entered;
    Gate proceed;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    source->setEventHandler([&] {
        ++calls;
        entered.open();
        // Holds the handler inside its run, so that the second event stays queued and cancel finds
        // a handler to wait for.
        ASSERT_TRUE(proceed.waitOpen());
        finished = true;
    });
    source->resume();
    simulateMemoryPressureForTesting(MemoryPressureSource::warning);
    simulateMemoryPressureForTesting(MemoryPressureSource::critical);  // queued behind the first
    ASSERT_TRUE(entered.waitOpen());

    std::atomic<bool> finishedWhenCancelReturned{false};
    // cancel blocks until the handler has finished, and the handler waits for proceed, which this
    // thread opens. Calling cancel here directly would leave nobody to open it.
    std::thread canceller([&] {
        source->cancel();
        finishedWhenCancelReturned = finished.load();
    });
    // Let the handler finish only once cancel has begun, so that cancel has something to wait for.
    EXPECT_TRUE(runMainUntil([&] { return source->isCancelled(); }));
    proceed.open();
    canceller.join();
    // finished is set at the handler's very end, so a cancel that returned early would have read
    // false.
    EXPECT_TRUE(finishedWhenCancelReturned.load());
    EXPECT_EQ(calls.load(), 1) << "the queued event is dropped";
}

TEST(MemoryPressureSourceTest, CancelFromItsOwnHandlerDoesNotWait) {
    auto source = MemoryPressureSource::create(MemoryPressureSource::all);
    Gate done;
    // A cancel that waited for the running handler would here wait for itself. The gate opens only
    // if the call comes back, so a hang shows up as a failed wait.
    source->setEventHandler([&done, raw = source.get()] {
        raw->cancel();
        done.open();
    });
    source->resume();
    simulateMemoryPressureForTesting(MemoryPressureSource::critical);
    ASSERT_TRUE(done.waitOpen());
    EXPECT_TRUE(source->isCancelled());
}

TEST(MemoryPressureSourceTest, AnEventOnItsWayKeepsTheSourceAliveAfterTheCreatorLetsGo) {
    // Leftover sources of earlier tests would spoil the exact count of 1 below.
    ASSERT_TRUE(waitForMemoryPressureSourceCountForTesting(0));
    Gate entered;
    Gate proceed;
    EventLog log;
    {
        // The only handle outside the delivery ends with this block while the handler is held at
        // proceed. From then on the raw pointer stays valid just because the delivery still owns
        // the source.
        auto source = MemoryPressureSource::create(MemoryPressureSource::all);
        source->setEventHandler([&, raw = source.get()] {
            entered.open();
            ASSERT_TRUE(proceed.waitOpen());
            log.add(raw->data(), std::this_thread::get_id());  // the source is still intact
        });
        source->resume();
        simulateMemoryPressureForTesting(MemoryPressureSource::warning);
        ASSERT_TRUE(entered.waitOpen());
    }
    EXPECT_EQ(memoryPressureSourceCountForTesting(), 1u) << "held by the event being handled";
    proceed.open();
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.events(), std::vector<Levels>{MemoryPressureSource::warning});
    // The delivery lets go of the last reference once the handler has returned.
    EXPECT_TRUE(waitForMemoryPressureSourceCountForTesting(0));
}

}  // namespace
}  // namespace platform
