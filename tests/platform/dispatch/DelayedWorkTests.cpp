/*
 * Tests delayed dispatch work, mostly against a manual clock, so that due times are exact and no
 * test has to sleep. The fixture installs its clock, records the names of main-queue work as it
 * runs, and moves time by hand. Advancing the clock only hands due work to its queue; main-queue
 * work still needs a drain before it runs. A last test, outside the fixture, uses the real clock.
 */
#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/Gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using dispatchtests::Gate;

// Installs a manual clock for the test and puts the real one back afterwards.
class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override { setDispatchClockForTesting(clock); }
    void TearDown() override {
        // The real clock returns first, then the drain runs main-queue work that was already
        // handed over, while the fixture its closures point to still exists.
        setDispatchClockForTesting(nullptr);
        drainMain();
    }

    // Posts delayed main-queue work that records `name`.
    void after(std::chrono::nanoseconds delay, std::string name) {
        DispatchQueue::main().asyncAfter(delay, [this, name] { ran.push_back(name); });
    }
    // Moves the clock, then runs what reached the main queue.
    void advanceAndDrain(std::chrono::nanoseconds by) {
        clock->advance(by);
        drainMain();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<std::string> ran;  // main thread only
};

TEST_F(ManualClockTest, WorkRunsOnlyOnceDueInDueOrderWithTiesInSchedulingOrder) {
    // Scheduled out of due order on purpose: "c" goes in first but is due last, and the two 20ms
    // items can be told apart only by scheduling order.
    after(30ms, "c");
    after(10ms, "a");
    after(20ms, "b1");
    after(20ms, "b2");

    advanceAndDrain(9ms);
    EXPECT_TRUE(ran.empty()) << "nothing runs before it is due";

    advanceAndDrain(1ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"a"})) << "due exactly at the new time";

    // One jump passes both 20ms and 30ms, so the order must come from the due times and not from
    // separate advances.
    advanceAndDrain(1h);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b1", "b2", "c"}));
}

TEST_F(ManualClockTest, DelaysCountFromTheTimeOfScheduling) {
    // With the clock at 100ms the work is due at 110ms: still waiting at 109ms, run at 110ms.
    // Counted from zero, it would have been overdue at once.
    advanceAndDrain(100ms);
    after(10ms, "late");
    advanceAndDrain(9ms);
    EXPECT_TRUE(ran.empty());
    advanceAndDrain(1ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"late"}));
}

TEST_F(ManualClockTest, WorkWithoutAPositiveDelayIsPostedAtOnce) {
    after(0ns, "zero");
    after(-5ms, "negative");
    // The clock never moves here, so a plain drain is enough only if such work skips the clock.
    drainMain();
    EXPECT_EQ(ran, (std::vector<std::string>{"zero", "negative"}));
}

TEST_F(ManualClockTest, DueWorkIsHandedToASerialQueueBeforeAdvanceReturns) {
    auto queue = DispatchQueue::makeSerial("delayed-target");
    std::atomic<bool> handed{false};
    // Starts as true so that the final check can pass only if the work ran and stored false.
    std::atomic<bool> ranOnMain{true};
    queue->asyncAfter(5ms, [&] {
        ranOnMain = isMainThread();
        handed = true;
    });
    clock->advance(4ms);
    // An empty sync on a serial queue returns only after everything queued earlier has run, so the
    // flag is settled without sleeping.
    queue->sync([] {});
    EXPECT_FALSE(handed.load());

    clock->advance(1ms);
    queue->sync([] {});  // queued behind the delayed work, if that was handed over in time
    EXPECT_TRUE(handed.load());
    EXPECT_FALSE(ranOnMain.load());
}

TEST_F(ManualClockTest, PendingWorkKeepsItsSerialQueueAlive) {
    Gate ran;
    auto queue = DispatchQueue::makeSerial("delayed-owner");
    queue->asyncAfter(5ms, [&] { ran.open(); });
    queue.reset();  // the pending work holds the queue now

    clock->advance(5ms);
    EXPECT_TRUE(ran.waitOpen());
}

TEST_F(ManualClockTest, ScheduledWorkKeepsTheClockItWasScheduledOn) {
    after(10ms, "on the first clock");
    auto second = std::make_shared<ManualClock>();
    setDispatchClockForTesting(second);

    // An hour on the second clock must not release work that waits for 10ms on the first;
    // `advanceAndDrain` below still moves the first.
    second->advance(1h);
    drainMain();
    EXPECT_TRUE(ran.empty());

    advanceAndDrain(10ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"on the first clock"}));
}

TEST_F(ManualClockTest, TheDispatchClockFollowsTheInstalledClock) {
    const DispatchClock& installed = dispatchClock();
    const auto before = installed.now();
    EXPECT_EQ(before, clock->now());
    clock->advance(250ms);
    EXPECT_EQ(installed.now() - before, 250ms);

    setDispatchClockForTesting(nullptr);
    // Read before the installed clock, so a steady clock can only give an equal or later time in
    // the check.
    const auto real = std::chrono::steady_clock::now();
    EXPECT_GE(installed.now(), real) << "the same reference now reads the real clock";
}

TEST(RealClockTest, DelayedWorkRunsInDueOrderAndNotBeforeItsDelay) {
    using Clock = std::chrono::steady_clock;
    struct Run {
        std::string name;
        Clock::duration after;
    };
    std::vector<Run> runs;  // main thread only
    // Taken before scheduling, so each measured time includes at least the full delay.
    const auto start = Clock::now();
    DispatchQueue::main().asyncAfter(40ms, [&] { runs.push_back({"slow", Clock::now() - start}); });
    DispatchQueue::main().asyncAfter(15ms, [&] { runs.push_back({"fast", Clock::now() - start}); });

    ASSERT_TRUE(runMainUntil([&] { return runs.size() == 2; }, 5s));
    EXPECT_EQ(runs[0].name, "fast");
    EXPECT_GE(runs[0].after, 15ms);
    EXPECT_EQ(runs[1].name, "slow");
    EXPECT_GE(runs[1].after, 40ms);
}

}  // namespace
}  // namespace platform
