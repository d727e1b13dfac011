/*
 * Exercises DispatchQueue: order, exclusion and threads of serial queues, concurrency of global
 * ones, misuse that ends the process, and exit with work outstanding. Closures capture test locals
 * by reference, so a test waits for its work before it returns: with an empty sync as a barrier,
 * by releasing the queue, through a Gate, or by polling an atomic in runMainUntil. Misuse and exit
 * run in child processes, as they end the process they happen in.
 */
#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/Gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using dispatchtests::Gate;

// ---- Serial queues --------------------------------------------------------------------------

TEST(SerialQueueTest, RunsItsWorkOneAtATimeInOrderOffTheMainThread) {
    auto queue = DispatchQueue::makeSerial("serial-order");
    constexpr int count = 500;
    std::vector<int> ran;  // touched only by the queue, read after sync
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> onMain{0};

    for (int i = 0; i < count; ++i) {
        queue->async([&, i] {
            // The old value is 0 unless another item is between this line and the fetch_sub, so
            // any other value means an overlap.
            if (running.fetch_add(1) != 0) ++overlaps;
            if (isMainThread()) ++onMain;
            ran.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue->sync([] {});  // FIFO: everything posted before has run

    ASSERT_EQ(ran.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) ASSERT_EQ(ran[i], i);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_EQ(queue->label(), "serial-order");
}

TEST(SerialQueueTest, SyncFromManyThreadsInterleavesWithAsyncWithoutOverlap) {
    auto queue = DispatchQueue::makeSerial("serial-sync");
    // Deliberately not atomic: if two items ever overlapped, increments could be lost and the
    // total below would fall short.
    int counter = 0;  // guarded by the queue itself
    std::atomic<int> wrongThread{0};
    constexpr int threadCount = 6;
    constexpr int rounds = 100;

    std::vector<std::thread> callers;
    for (int t = 0; t < threadCount; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                queue->async([&] { ++counter; });
                // A value that no increment can produce; it would survive only if sync returned
                // before its closure had run.
                int seen = -1;
                queue->sync([&] {
                    if (isMainThread()) ++wrongThread;
                    seen = ++counter;
                });
                // The value produced inside sync is visible once sync returns.
                if (seen <= 0) ++wrongThread;
            }
        });
    }
    for (auto& caller : callers) caller.join();

    int total = 0;
    // All callers have been joined, so every async was posted before this sync and has run by now.
    // The total must be 6 * 100 * 2 = 1200.
    queue->sync([&] { total = counter; });
    EXPECT_EQ(total, threadCount * rounds * 2);
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST(SerialQueueTest, ReleasingTheLastHandleFinishesThePostedWorkFirst) {
    constexpr int count = 1000;
    std::atomic<int> ran{0};
    auto queue = DispatchQueue::makeSerial("serial-release");
    for (int i = 0; i < count; ++i) queue->async([&] { ran.fetch_add(1); });

    // Blocks until the queue has worked through what was posted, so the count can be checked at
    // once. It also means that no closure touches ran after the test returns.
    queue.reset();
    EXPECT_EQ(ran.load(), count);
}

TEST(SerialQueueTest, ReleasedByItsOwnWorkItFinishesTheRestOnItsThread) {
    Gate start;
    Gate lastRan;
    // Starts as true so that the check fails if the last item never stores its result.
    std::atomic<bool> lastOnMain{true};
    auto queue = DispatchQueue::makeSerial("serial-self");

    // Holds the queue until the test has dropped its own handle. Otherwise the second closure
    // could be gone before reset, and the last release would happen here instead of on the queue's
    // thread.
    queue->async([&] { start.waitOpen(); });
    queue->async([keep = queue] {});  // its closure holds what becomes the last handle
    queue->async([&] {
        lastOnMain = isMainThread();
        lastRan.open();
    });
    queue.reset();
    start.open();

    ASSERT_TRUE(lastRan.waitOpen());
    EXPECT_FALSE(lastOnMain.load());
}

// ---- Global queues --------------------------------------------------------------------------

TEST(GlobalQueueTest, RunsWorkConcurrently) {
    // Each item waits (bounded) until the other has started: only concurrent runs both succeed.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    std::atomic<int> metTheOther{0};
    std::atomic<int> finished{0};
    std::atomic<int> onMain{0};

    auto item = [&] {
        if (isMainThread()) ++onMain;
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // Waiting releases the mutex, so the other item can get in and raise started to 2. Run one
        // after the other, the first would time out after 5 s and only the second would count,
        // leaving metTheOther at 1.
        if (changed.wait_for(lock, 5s, [&] { return started == 2; })) ++metTheOther;
        // The test may return as soon as `finished` reaches 2, taking the mutex with it: let go of
        // it first, so that raising the count is the last touch of the test's state.
        lock.unlock();
        ++finished;
    };
    DispatchQueue::global().async(item);
    DispatchQueue::global(QualityOfService::background).async(item);

    ASSERT_TRUE(runMainUntil([&] { return finished.load() == 2; }));
    EXPECT_EQ(metTheOther.load(), 2);
    EXPECT_EQ(onMain.load(), 0);
}

TEST(GlobalQueueTest, SyncRunsInlineOnTheCaller) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    // The calling thread itself runs the closure, so ranOn is set when sync returns.
    DispatchQueue::global(QualityOfService::utility).sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
}

TEST(GlobalQueueTest, EveryQualityOfServiceRunsWork) {
    const QualityOfService classes[] = {QualityOfService::userInteractive, QualityOfService::userInitiated,
                                        QualityOfService::defaultClass, QualityOfService::utility,
                                        QualityOfService::background};
    std::atomic<int> ran{0};
    for (QualityOfService qos : classes) DispatchQueue::global(qos).async([&] { ran.fetch_add(1); });
    // One item for each of the five classes; a class that ran nothing would leave the count below
    // 5 until the wait gives up.
    EXPECT_TRUE(runMainUntil([&] { return ran.load() == 5; }));
}

// ---- Programming errors stop the process ------------------------------------------------------

struct FatalCase {
    const char* name;
    // Called only in the child process of a death test, so it may stop the process.
    std::function<void()> run;
    const char* message;  // regular expression on the standard error
};

TEST(DispatchDeathTest, WaitingForAQueueThatIsRunningTheCallerStops) {
    // The threadsafe style runs the test binary afresh for the child. A bare fork would copy only
    // the calling thread, and queues started earlier would have lost theirs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase cases[] = {
        {"sync on its own serial queue",
         [] {
             auto queue = DispatchQueue::makeSerial("own");
             // The inner closure could start only after the outer one returned, and the outer one
             // waits for it.
             queue->sync([&] { queue->sync([] {}); });
         },
         "sync on queue \"own\" from work that this queue is running"},
        {"sync back to a serial queue through another one",
         [] {
             auto first = DispatchQueue::makeSerial("first");
             auto second = DispatchQueue::makeSerial("second");
             // While second runs its work, first is still busy waiting for it. The check therefore
             // has to follow the chain of waiting queues, not just look at the queue running the
             // current work.
             first->sync([&] { second->sync([&] { first->sync([] {}); }); });
         },
         "sync on queue \"first\" from work"},
        {"sync on the main queue from the main thread", [] { DispatchQueue::main().sync([] {}); },
         "sync on queue \"main\" from work"},
        {"sync back to the main queue through a serial queue",
         [] {
             auto queue = DispatchQueue::makeSerial("via");
             // The main thread waits in the outer sync and so can't run main-queue work. It counts
             // as running the main queue even though no main-queue item is active.
             queue->sync([] { DispatchQueue::main().sync([] {}); });
         },
         "sync on queue \"main\" from work"},
        {"pumping the main queue off the main thread",
         [] { std::thread([] { runMainUntil([] { return false; }, 1ms); }).join(); },
         "runMainUntil called off the main thread"},
        {"empty work", [] { DispatchQueue::global().async(DispatchQueue::Work{}); },
         "DispatchQueue::async was given empty work"},
    };
    for (const FatalCase& fatal : cases) {
        SCOPED_TRACE(fatal.name);
        // Passes only if the child dies and its standard error matches the pattern.
        EXPECT_DEATH(fatal.run(), fatal.message);
    }
}

// ---- Process exit ---------------------------------------------------------------------------

TEST(DispatchExitTest, ExitIsCleanWhileThePoolIsBusyAndTimersArePending) {
    // std::exit runs static destructors while one pool thread is blocked for good, two timers are
    // an hour away, an item sits undrained on the main queue and a static serial queue has yet to
    // be destroyed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exits with 0 only if no static teardown crashes, hangs or reports a leak.
    EXPECT_EXIT(
        {
            auto* never = new DispatchSemaphore;  // outlives exit on purpose
            DispatchQueue::global().async([never] { never->wait(); });
            DispatchQueue::main().asyncAfter(std::chrono::hours(1), [] {});
            DispatchQueue::global().asyncAfter(std::chrono::hours(1), [] {});
            static std::shared_ptr<DispatchQueue> serial = DispatchQueue::makeSerial("at-exit");
            serial->async([] {});
            DispatchQueue::main().async([] {});  // left waiting on the main queue
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
