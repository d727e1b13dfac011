/*
 * Checks when the handler set with setMainQueueWakeHandler is called for work that reaches the
 * main queue by async, sync, a delay or a MainQueueWakeBatch. The handlers mostly count their
 * calls or open a Gate. The test thread then plays the loop: queued work runs only once it calls
 * drainMain or runMainUntil. The handler, the clock and the queue belong to the whole process, so
 * each test relies on the fixture's TearDown having cleared what the one before it left.
 */
#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/Gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using dispatchtests::Gate;

// Removes the handler and leaves no work behind for the next test.
class MainQueueWakeTest : public ::testing::Test {
protected:
    // The handler goes first: the tests' lambdas capture locals that no longer exist here, so work
    // posted during the drain must not reach one.
    void TearDown() override {
        setMainQueueWakeHandler(nullptr);
        setDispatchClockForTesting(nullptr);
        drainMain();
    }
};

TEST_F(MainQueueWakeTest, WorkPostedFromAnotherThreadWakesAfterItIsQueued) {
    Gate woken;
    std::atomic<bool> wokenOnPoster{false};
    std::thread::id poster;
    std::atomic<bool> ran{false};
    std::mutex posterMutex;
    setMainQueueWakeHandler([&] {
        std::lock_guard lock(posterMutex);
        wokenOnPoster = std::this_thread::get_id() == poster;
        woken.open();
    });

    std::thread thread([&] {
        {
            // The lock is held only for the assignment. The handler runs on this same thread
            // inside async below and takes posterMutex again, which would deadlock if it were
            // still held.
            std::lock_guard lock(posterMutex);
            poster = std::this_thread::get_id();
        }
        DispatchQueue::main().async([&] { ran = true; });
    });
    ASSERT_TRUE(woken.waitOpen());
    thread.join();
    EXPECT_TRUE(wokenOnPoster.load()) << "the handler runs on the thread that queued the work";
    EXPECT_FALSE(ran.load()) << "the handler only wakes; the work waits for the loop";

    drainMain();  // what the woken loop does
    EXPECT_TRUE(ran.load());
}

TEST_F(MainQueueWakeTest, HandlerMayQueueMoreWorkItself) {
    // Queuing from the handler would deadlock if the handler ran under the queue's lock.
    std::atomic<int> wakes{0};
    std::vector<int> ran;
    setMainQueueWakeHandler([&] {
        // fetch_add returns the old count, so only the first wake (0) posts again. The second wake
        // sees 1 and stops; without the check each wake would queue another item without end.
        if (wakes.fetch_add(1) == 0) DispatchQueue::main().async([&] { ran.push_back(2); });
    });

    DispatchQueue::main().async([&] { ran.push_back(1); });
    drainMain();

    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(MainQueueWakeTest, SyncFromAnotherThreadWakesTheLoop) {
    Gate woken;
    setMainQueueWakeHandler([&] { woken.open(); });
    std::atomic<bool> ran{false};
    std::thread thread([&] { DispatchQueue::main().sync([&] { ran = true; }); });

    ASSERT_TRUE(woken.waitOpen());
    // sync keeps its thread blocked until the closure has run here, so the loop has to turn before
    // the join; joining first would wait for ever.
    ASSERT_TRUE(runMainUntil([&] { return ran.load(); }, 5s));
    thread.join();
}

TEST_F(MainQueueWakeTest, DelayedWorkWakesWhenItIsDueOnTheRealClock) {
    Gate woken;
    std::atomic<int> wakes{0};
    setMainQueueWakeHandler([&] {
        ++wakes;
        woken.open();
    });
    bool ran = false;
    // Taken before the work is posted, so the measured time can't come out shorter than the 30 ms
    // delay.
    const auto start = std::chrono::steady_clock::now();
    DispatchQueue::main().asyncAfter(30ms, [&] { ran = true; });

    ASSERT_TRUE(woken.waitOpen());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms) << "no wake before the work is due";
    EXPECT_EQ(wakes.load(), 1);
    drainMain();
    EXPECT_TRUE(ran);
}

TEST_F(MainQueueWakeTest, DelayedWorkWakesWhenAManualClockReachesIt) {
    auto clock = std::make_shared<ManualClock>();
    setDispatchClockForTesting(clock);
    std::atomic<int> wakes{0};
    setMainQueueWakeHandler([&] { ++wakes; });
    bool ran = false;
    DispatchQueue::main().asyncAfter(1s, [&] { ran = true; });

    // 999 ms leaves the work 1 ms short. The next step lands on exactly 1 s, and that already
    // counts as due.
    clock->advance(999ms);
    EXPECT_EQ(wakes.load(), 0);
    clock->advance(1ms);
    EXPECT_EQ(wakes.load(), 1) << "advance hands the due work over, which wakes the loop at once";
    drainMain();
    EXPECT_TRUE(ran);
}

TEST_F(MainQueueWakeTest, RemovedOrReplacedHandlerIsNoLongerCalled) {
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    setMainQueueWakeHandler([&] { ++first; });
    // The empty closures stay queued until TearDown; only the act of posting matters. The three
    // posts meet the first handler, the second and none, so each counter ends at 1.
    DispatchQueue::main().async([] {});
    setMainQueueWakeHandler([&] { ++second; });
    DispatchQueue::main().async([] {});
    setMainQueueWakeHandler(nullptr);
    DispatchQueue::main().async([] {});

    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 1);
}

TEST_F(MainQueueWakeTest, WorkQueuedInABatchIsQueuedAtOnceAndWakesOnceWhenTheOutermostBatchEnds) {
    std::atomic<int> wakes{0};
    setMainQueueWakeHandler([&] { ++wakes; });
    // Needs no lock although a worker posts the closures: they run only in drainMain, on the test
    // thread.
    std::vector<int> ran;
    Gate queued;
    Gate mayEnd;
    std::thread thread([&] {
        MainQueueWakeBatch outer;
        DispatchQueue::main().async([&] { ran.push_back(1); });
        {
            MainQueueWakeBatch inner;
            DispatchQueue::main().async([&] { ran.push_back(2); });
        }
        queued.open();
        // Keeps the outer batch open while the test thread drains and looks at the counter.
        mayEnd.waitOpen();
        DispatchQueue::main().async([&] { ran.push_back(3); });
    });

    const bool wasQueued = queued.waitOpen();
    EXPECT_TRUE(wasQueued);
    // A plain if instead of an ASSERT, because returning early would destroy a joinable thread,
    // which ends the process, and would leave the worker waiting on mayEnd.
    if (wasQueued) {
        drainMain();
        EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "the work is in the queue before any wake";
        EXPECT_EQ(wakes.load(), 0) << "an inner batch that ends wakes nobody";
    }
    mayEnd.open();
    thread.join();
    // The batch held back three posts in all, two of them already drained, and its end still gives
    // a single wake.
    EXPECT_EQ(wakes.load(), 1);
    drainMain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainQueueWakeTest, SyncInABatchWakesAtOnce) {
    // The batch cannot end while its thread waits for the main queue.
    Gate woken;
    setMainQueueWakeHandler([&] { woken.open(); });
    std::atomic<bool> ran{false};
    std::thread thread([&] {
        MainQueueWakeBatch batch;
        DispatchQueue::main().async([] {});
        DispatchQueue::main().sync([&] { ran = true; });
    });

    EXPECT_TRUE(woken.waitOpen());
    EXPECT_TRUE(runMainUntil([&] { return ran.load(); }, 5s));
    thread.join();
}

TEST_F(MainQueueWakeTest, WakesAtOnceInsideABatchAlsoWakeForWhatTheBatchHeldBack) {
    std::atomic<int> wakes{0};
    setMainQueueWakeHandler([&] { ++wakes; });
    // Written only by the worker and read after the join, so it needs no lock.
    std::vector<int> wakesSeen;
    std::thread thread([&] {
        MainQueueWakeBatch batch;
        DispatchQueue::main().async([] {});
        wakesSeen.push_back(wakes.load());
        {
            // Lives in a block of its own so that it ends before the third post, which the batch
            // must hold back again.
            MainQueueWakesAtOnce atOnce;
            DispatchQueue::main().async([] {});
            wakesSeen.push_back(wakes.load());
        }
        DispatchQueue::main().async([] {});
        wakesSeen.push_back(wakes.load());
    });
    thread.join();

    // Held back, woken at once (for both), held back again, woken as the batch ends.
    EXPECT_EQ(wakesSeen, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(wakes.load(), 2);
}

}  // namespace
}  // namespace platform
