/*
 * Tests the main queue and the helpers that pump it from the main thread. Posted work runs only
 * while the test itself calls `runMainUntil` or `drainMain`, so each test posts, pumps and then
 * checks what ran. `runMainUntil` pumps until a condition holds or its timeout passes, while
 * `drainMain` runs just what is already waiting. Values touched only by main-queue work and the
 * test body need no lock, since both are on the main thread.
 */
#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/Gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using dispatchtests::Gate;

class MainQueueTest : public ::testing::Test {
protected:
    // Leaves no work behind for the next test in the same process.
    void TearDown() override { drainMain(); }
};

TEST_F(MainQueueTest, WorkPostedFromManyThreadsRunsOnTheMainThreadInPostingOrder) {
    constexpr int threadCount = 8;
    constexpr int itemsPerThread = 200;
    constexpr int total = threadCount * itemsPerThread;

    // Posting under one lock gives the posts a total order to compare the runs against.
    std::mutex postingLock;
    // Guarded by `postingLock`. The ticket is drawn and the work posted under the same hold; if
    // the lock were released in between, a later ticket could be posted first and the order check
    // would fail wrongly.
    int nextTicket = 0;
    std::vector<int> ran;  // main thread only
    std::atomic<int> offMain{0};

    std::vector<std::thread> posters;
    for (int t = 0; t < threadCount; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < itemsPerThread; ++i) {
                std::lock_guard lock(postingLock);
                const int ticket = nextTicket++;
                DispatchQueue::main().async([&, ticket] {
                    if (!isMainThread()) ++offMain;
                    ran.push_back(ticket);
                });
            }
        });
    }
    // The main thread pumps while the posters may still be posting. All 8 * 200 = 1600 items have
    // run when this succeeds, so the joins below have little left to wait for.
    ASSERT_TRUE(runMainUntil([&] { return ran.size() == total; }, 10s));
    for (auto& poster : posters) poster.join();

    EXPECT_EQ(offMain.load(), 0);
    for (int i = 0; i < total; ++i) ASSERT_EQ(ran[i], i) << "item " << i << " ran out of order";
}

TEST_F(MainQueueTest, WorkPostedByRunningWorkQueuesBehindWhatWasAlreadyWaiting) {
    std::vector<std::string> ran;
    DispatchQueue::main().async([&] {
        ran.push_back("first");
        DispatchQueue::main().async([&] { ran.push_back("posted by first"); });
    });
    // Posted before anything is pumped, so "second" is already waiting when "first" runs and posts
    // its own item behind it.
    DispatchQueue::main().async([&] { ran.push_back("second"); });

    ASSERT_TRUE(runMainUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first"}));
}

TEST_F(MainQueueTest, RunMainUntilGivesUpAfterItsTimeout) {
    bool ranOther = false;
    DispatchQueue::main().async([&] { ranOther = true; });

    const auto start = std::chrono::steady_clock::now();
    // The predicate never holds, so only the timeout can end this call. The upper bound of 2s is
    // loose to allow for a slow machine.
    EXPECT_FALSE(runMainUntil([] { return false; }, 50ms));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(ranOther) << "waiting work still runs while waiting";
    EXPECT_GE(elapsed, 50ms);
    EXPECT_LT(elapsed, 2s);
}

TEST_F(MainQueueTest, RunMainUntilChecksThePredicateBeforeRunningWork) {
    bool ran = false;
    DispatchQueue::main().async([&] { ran = true; });

    // A condition that already holds returns without pumping, so the posted work stays queued
    // until the drain.
    EXPECT_TRUE(runMainUntil([] { return true; }));
    EXPECT_FALSE(ran);
    drainMain();
    EXPECT_TRUE(ran);
}

TEST_F(MainQueueTest, RunMainUntilNoticesAConditionSetByAnotherThreadWithoutMainWork) {
    std::atomic<bool> flag{false};
    // The thread sets the flag without posting anything, so no main-queue work signals the change.
    // Finishing within 2s, against a 10s timeout, shows that the predicate is checked again while
    // the queue is idle.
    std::thread setter([&] { flag = true; });

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(runMainUntil([&] { return flag.load(); }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    setter.join();
}

TEST_F(MainQueueTest, DrainMainRunsOnlyTheWorkAlreadyWaiting) {
    std::vector<std::string> ran;
    DispatchQueue::main().async([&] {
        ran.push_back("a");
        DispatchQueue::main().async([&] { ran.push_back("posted by a"); });
    });
    DispatchQueue::main().async([&] { ran.push_back("b"); });

    // The first drain runs "a" and "b"; the item "a" posts meanwhile arrives too late for it and
    // waits for the second. Work that keeps reposting itself therefore cannot hold a drain
    // forever.
    drainMain();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    drainMain();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "posted by a"}));
    drainMain();  // an empty queue returns at once
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(MainQueueTest, SyncFromAnotherThreadRunsOnTheMainThreadAndWaits) {
    bool ranOnMain = false;
    int value = 0;
    std::atomic<bool> returned{false};
    std::atomic<int> seenAfterReturn{0};

    std::thread caller([&] {
        DispatchQueue::main().sync([&] {
            ranOnMain = isMainThread();
            value = 42;
        });
        // `value` is a plain int written on the main thread; reading it here relies on `sync`
        // returning only after the block has finished. `returned` is set last, so the waiting test
        // sees the stored copy.
        seenAfterReturn = value;
        returned = true;
    });
    // The main thread must pump before it joins: the caller is blocked in `sync` until its block
    // runs here, so joining first would deadlock.
    ASSERT_TRUE(runMainUntil([&] { return returned.load(); }));
    caller.join();

    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(seenAfterReturn.load(), 42);
}

TEST_F(MainQueueTest, OnlyTheProcessMainThreadIsTheMainThread) {
    EXPECT_TRUE(isMainThread());
    // Starts as true, so the check passes only if the other thread really stored false; the join
    // makes that store complete before it is read.
    std::atomic<bool> otherIsMain{true};
    std::thread([&] { otherIsMain = isMainThread(); }).join();
    EXPECT_FALSE(otherIsMain.load());
}

TEST_F(MainQueueTest, TheMainQueueIsAnExecutorThatRunsLater) {
    Executor& executor = DispatchQueue::main();
    bool ran = false;
    executor.execute([&] { ran = true; });
    // Even when called on the main thread, `execute` queues the work instead of running it inline.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(runMainUntil([&] { return ran; }));
    EXPECT_EQ(DispatchQueue::main().label(), "main");
}

}  // namespace
}  // namespace platform
