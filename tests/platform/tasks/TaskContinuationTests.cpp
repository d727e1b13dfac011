/*
 * Checks how continuations are run and chained. Without an executor they go to the main queue, so
 * the tests must turn that queue themselves with runMainUntil() or drainMain() before looking at
 * results; the immediate executor and a given queue need no such turn. onSuccess passes an error
 * by and hands it down the chain, while continueWith sees either outcome. Variables without
 * synchronisation are touched on one thread, or read after the other thread is joined.
 */
#include "platform/tasks/Task.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/dispatch/Gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using dispatchtests::Gate;

const Error failure{"TaskTests", 42};

class TaskContinuationTest : public ::testing::Test {
protected:
    // Runs what is still on the main queue, so that work left by one test does not run in the
    // middle of the next.
    void TearDown() override { drainMain(); }
};

// Follows one chain from 2 to 20 to an error. The second step returns a faulted Task<std::string>,
// so the third, which would take its string, is passed over, and the error arrives unchanged in
// the Task<int> that continueWith receives.
TEST_F(TaskContinuationTest, AChainStopsAtTheFirstErrorAndCarriesItToTheEnd) {
    std::vector<std::string> steps;  // main thread only
    std::atomic<int> offMain{0};
    auto step = [&](std::string name) {
        // The step counts itself when it runs elsewhere than on the main thread; the total is
        // compared with zero at the end.
        if (!isMainThread()) ++offMain;
        steps.push_back(std::move(name));
    };

    std::optional<Error> seenAtEnd;
    const Task<void> end = Task<int>::fromResult(2)
                               .onSuccess([&](int value) {
                                   step("times ten");
                                   return value * 10;
                               })
                               .onSuccess([&](int value) {
                                   step("fails");
                                   EXPECT_EQ(value, 20);
                                   return Task<std::string>::fromError(failure);
                               })
                               .onSuccess([&](const std::string&) {
                                   step("skipped");
                                   return 0;
                               })
                               .continueWith([&](const Task<int>& before) {
                                   step("sees the outcome");
                                   seenAtEnd = before.error();
                               });

    ASSERT_TRUE(runMainUntil([&] { return end.isCompleted(); }));
    EXPECT_EQ(steps, (std::vector<std::string>{"times ten", "fails", "sees the outcome"}));
    EXPECT_EQ(seenAtEnd, failure);
    EXPECT_FALSE(end.isFaulted()) << "continueWith handled the error";
    EXPECT_EQ(offMain.load(), 0);
}

// Completes the task on another thread, to show that the main queue decides where the
// continuations run, not the thread that completes.
TEST_F(TaskContinuationTest, MainQueueContinuationsRunOnTheMainThreadInAttachOrder) {
    TaskCompletionSource<int> source;
    std::vector<int> order;  // main thread only
    std::atomic<int> offMain{0};
    for (int i = 0; i < 3; ++i) {
        source.task().onSuccess([&, i](int) {
            if (!isMainThread()) ++offMain;
            order.push_back(i);
        });
    }

    Gate completed;
    DispatchQueue::global().async([&] {
        source.trySetResult(1);
        completed.open();
    });
    // The main thread waits here without turning its queue. The three continuations can therefore
    // be pending at most, which is what the empty order list below shows.
    ASSERT_TRUE(completed.waitOpen());
    EXPECT_TRUE(order.empty()) << "nothing runs until the main queue does";

    // The condition is checked on the main thread, the same one that appends to the list, so the
    // list needs no lock.
    ASSERT_TRUE(runMainUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(offMain.load(), 0);
}

// A task that is already complete gets no shortcut: the continuation is still queued on the main
// queue, so ran stays false until drainMain().
TEST_F(TaskContinuationTest, ContinuationsAttachedAfterCompletionStillRunOnTheirExecutor) {
    bool ran = false;
    const Task<void> after = Task<int>::fromResult(5).continueWith([&](const Task<int>& done) {
        ran = true;
        EXPECT_EQ(*done.result(), 5);
    });
    EXPECT_FALSE(ran) << "the main queue runs it later, not the attaching call";
    drainMain();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(after.isCompleted());
}

// Covers both moments of attaching: before completion, where the completing thread runs the
// continuation, and after it, where the attaching thread does.
TEST_F(TaskContinuationTest, TheImmediateExecutorRunsOnTheCompletingThreadBeforeCompletionReturns) {
    TaskCompletionSource<int> source;
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    source.task().continueWith(
        [&](const Task<int>&) {
            ranOn = std::this_thread::get_id();
            ran = true;
        },
        immediateExecutor());

    std::thread::id completer;
    bool ranBeforeReturn = false;
    std::thread([&] {
        completer = std::this_thread::get_id();
        source.trySetResult(3);
        // Read straight after trySetResult() returns and on the same thread, so true here means
        // the continuation ran inside that call.
        ranBeforeReturn = ran.load();
    }).join();
    // The thread was joined above, which makes its writes to the plain variables visible here.
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(ranOn, completer);

    // Already complete: runs on the attaching thread before the attaching call returns.
    bool inline_ = false;
    source.task().onSuccess([&](int) { inline_ = true; }, immediateExecutor());
    EXPECT_TRUE(inline_);
}

TEST_F(TaskContinuationTest, ContinuationsRunWithoutTheTaskLockHeld) {
    // A continuation that reads the task and attaches to it again would deadlock if the task's
    // lock were held while it runs; the completion is done off the main thread so a fault
    // shows as a bounded wait failing instead of a hung test.
    TaskCompletionSource<int> source;
    const Task<int> task = source.task();
    std::atomic<bool> innerRan{false};
    std::atomic<bool> outerSawValue{false};
    task.continueWith(
        [&](const Task<int>& done) {
            outerSawValue = done.isCompleted() && *done.result() == 9;
            // The task is complete by now, so this inner continuation runs at once, nested in the
            // outer one.
            done.continueWith([&](const Task<int>&) { innerRan = true; }, immediateExecutor());
        },
        immediateExecutor());

    // The lambda holds a copy of the source that completes the same task.
    DispatchQueue::global().async([source]() mutable { source.trySetResult(9); });
    // The five seconds bound the wait: should the other thread get stuck, the assertion fails
    // instead of blocking.
    ASSERT_TRUE(runMainUntil([&] { return innerRan.load(); }, std::chrono::seconds(5)));
    // The outer continuation stores this before it attaches the inner one, so the value is settled
    // once innerRan is true.
    EXPECT_TRUE(outerSawValue.load());
}

// A continuation that returns a Task<std::string> gives a Task<std::string>, not a task within a
// task. The outer task takes over the value or the error of the inner one.
TEST_F(TaskContinuationTest, AContinuationReturningATaskIsFollowed) {
    struct Case {
        const char* name;
        bool innerFails;
    };
    for (const Case& flatten : {Case{"inner succeeds", false}, Case{"inner fails", true}}) {
        SCOPED_TRACE(flatten.name);
        TaskCompletionSource<std::string> inner;
        const Task<std::string> outer =
            Task<void>::completed().continueWith([inner](const Task<void>&) { return inner.task(); });
        // Runs the continuation, so the outer task now depends on the inner one alone, which is
        // still pending.
        drainMain();
        EXPECT_FALSE(outer.isCompleted()) << "waits for the returned task";

        if (flatten.innerFails) {
            inner.trySetError(failure);
        } else {
            inner.trySetResult("inner value");
        }
        // Following the inner task needs no further main-queue turn.
        ASSERT_TRUE(outer.isCompleted());
        if (flatten.innerFails) {
            EXPECT_EQ(outer.error(), failure);
        } else {
            EXPECT_EQ(*outer.result(), "inner value");
        }
    }
}

// A continuation of a void task takes no argument. The first step returns nothing and so gives
// another void task; the second returns an int, which makes the end of the chain a Task<int>.
TEST_F(TaskContinuationTest, VoidTasksChainWithoutValues) {
    TaskCompletionSource<void> source;
    int calls = 0;
    const Task<int> counted = source.task()
                                  .onSuccess([&] { ++calls; })
                                  .onSuccess([&] {
                                      ++calls;
                                      return calls;
                                  });
    source.setResult();
    ASSERT_TRUE(runMainUntil([&] { return counted.isCompleted(); }));
    // Both steps add one, and the second returns the count after its own addition: 0, 1, 2.
    EXPECT_EQ(*counted.result(), 2);

    // Starts true and is cleared by the continuation alone, so it stays true when the error passes
    // that step by.
    bool skipped = true;
    const Task<void> failed = Task<void>::fromError(failure).onSuccess([&] { skipped = false; });
    ASSERT_TRUE(runMainUntil([&] { return failed.isCompleted(); }));
    EXPECT_TRUE(skipped);
    EXPECT_EQ(failed.error(), failure);
}

TEST_F(TaskContinuationTest, ContinuationsRunOnTheGivenQueue) {
    auto queue = DispatchQueue::makeSerial("task-continuations");
    // Starts true, so the final check also fails if the continuation never ran.
    std::atomic<bool> onMain{true};
    const Task<int> doubled = Task<int>::fromResult(21).onSuccess(
        [&](int value) {
            onMain = isMainThread();
            return value * 2;
        },
        *queue);
    // A serial queue runs its blocks in order, so this empty block cannot finish before the
    // continuation queued ahead of it. The task can then be read without turning the main queue.
    queue->sync([] {});  // the continuation was queued before this
    ASSERT_TRUE(doubled.isCompleted());
    EXPECT_EQ(*doubled.result(), 42);
    EXPECT_FALSE(onMain.load());
}

}  // namespace
}  // namespace platform
