/*
 * Checks the completing side of tasks: a source hands out a task, and the first value or error
 * given to the source settles it for good. Later attempts report false and change nothing, also
 * when two threads race. The tests read the outcome through the task, mostly without
 * continuations, so no main queue has to run. The last test checks that an abandoned chain of
 * continuations is freed.
 */
#include "platform/tasks/Task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The two errors differ in their code alone, so comparing with one of them shows which attempt was
// kept.
const Error first{"TaskTests", 1};
const Error second{"TaskTests", 2};

// One attempt to complete a source: with a value, or with an error when `value` is negative.
struct Attempt {
    int value;
    bool completes(TaskCompletionSource<int>& source) const {
        // Zero counts as a value. For instance 7 sets the result 7, -1 sets the error first, and
        // -2, like any other negative number, sets second.
        return value >= 0 ? source.trySetResult(value) : source.trySetError(value == -1 ? first : second);
    }
};

struct OnceCase {
    const char* name;
    Attempt firstAttempt;
    Attempt secondAttempt;
};

// Runs the four pairings of value and error. The second attempt differs from the first in each, so
// an overwritten outcome would show: after {7} and {8} the result must still be 7.
TEST(TaskCompletionTest, OnlyTheFirstCompletionCounts) {
    const OnceCase cases[] = {
        {"value then value", {7}, {8}},
        {"value then error", {7}, {-1}},
        {"error then value", {-1}, {7}},
        {"error then error", {-1}, {-2}},
    };
    for (const OnceCase& once : cases) {
        SCOPED_TRACE(once.name);
        TaskCompletionSource<int> source;
        Task<int> task = source.task();
        EXPECT_TRUE(once.firstAttempt.completes(source));
        EXPECT_FALSE(once.secondAttempt.completes(source));

        EXPECT_TRUE(task.isCompleted());
        if (once.firstAttempt.value >= 0) {
            EXPECT_FALSE(task.isFaulted());
            ASSERT_NE(task.result(), nullptr);
            EXPECT_EQ(*task.result(), once.firstAttempt.value);
            EXPECT_FALSE(task.error().has_value());
        } else {
            EXPECT_TRUE(task.isFaulted());
            EXPECT_EQ(task.result(), nullptr);
            EXPECT_EQ(task.error(), first);
        }
    }
}

TEST(TaskCompletionTest, APendingTaskHasNeitherValueNorError) {
    TaskCompletionSource<std::string> source;
    const Task<std::string> task = source.task();
    EXPECT_FALSE(task.isCompleted());
    EXPECT_FALSE(task.isFaulted());
    EXPECT_EQ(task.result(), nullptr);
    EXPECT_FALSE(task.error().has_value());
}

// Repeats the race 100 times, since a single round could easily have one thread finish before the
// other begins.
TEST(TaskCompletionTest, OfTwoThreadsCompletingAtOnceExactlyOneWins) {
    for (int round = 0; round < 100; ++round) {
        TaskCompletionSource<int> source;
        std::atomic<int> continuationRuns{0};
        // The immediate executor runs this on the thread that completes the task, so the count is
        // final once both threads are joined.
        source.task().continueWith([&](const Task<int>&) { ++continuationRuns; }, immediateExecutor());

        // Holds each thread until both have arrived, which brings the two attempts as close
        // together as possible.
        std::latch startLine(2);
        // Plain bools are enough: each is written by one thread and read after the joins.
        bool valueWon = false;
        bool errorWon = false;
        std::thread withValue([&] {
            startLine.arrive_and_wait();
            valueWon = source.trySetResult(round);
        });
        std::thread withError([&] {
            startLine.arrive_and_wait();
            errorWon = source.setError(first);
        });
        withValue.join();
        withError.join();

        // Two bools that differ mean exactly one attempt reported success; both true or both false
        // would fail here.
        ASSERT_NE(valueWon, errorWon) << "round " << round;
        const Task<int> task = source.task();
        EXPECT_EQ(task.isFaulted(), errorWon);
        if (valueWon) {
            EXPECT_EQ(*task.result(), round);
        }
        EXPECT_EQ(continuationRuns.load(), 1);
    }
}

TEST(TaskCompletionTest, AVoidTaskCompletesWithoutAValue) {
    TaskCompletionSource<void> source;
    EXPECT_FALSE(source.task().isCompleted());
    EXPECT_TRUE(source.setResult());
    EXPECT_FALSE(source.trySetResult());
    EXPECT_FALSE(source.trySetError(first));
    EXPECT_TRUE(source.task().isCompleted());
    EXPECT_FALSE(source.task().isFaulted());

    EXPECT_TRUE(Task<void>::completed().isCompleted());
    EXPECT_EQ(Task<void>::fromError(second).error(), second);
}

TEST(TaskCompletionTest, FactoriesGiveCompletedTasks) {
    const Task<std::string> value = Task<std::string>::fromResult("done");
    ASSERT_TRUE(value.isCompleted());
    EXPECT_EQ(*value.result(), "done");

    const Task<std::string> failed = Task<std::string>::fromError(first);
    EXPECT_TRUE(failed.isFaulted());
    EXPECT_EQ(failed.error(), first);
}

// Each continuation holds its own copy of the shared pointer. When the block ends, the local
// pointer, the source and the temporary tasks go, so the weak pointer expires only if the chain
// has no cycle of references that keeps it alive.
TEST(TaskCompletionTest, ASourceDroppedWithoutCompletingLeavesNothingBehind) {
    std::weak_ptr<int> watched;
    {
        auto captured = std::make_shared<int>(1);
        watched = captured;
        TaskCompletionSource<int> source;
        source.task()
            .continueWith([captured](const Task<int>&) { return *captured; })
            .onSuccess([captured](int) {});
    }
    EXPECT_TRUE(watched.expired()) << "a pending chain must not keep itself alive";
}

}  // namespace
}  // namespace platform
