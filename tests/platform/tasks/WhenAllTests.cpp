/*
 * Checks the task that whenAll() makes from a list: it stays pending until the last listed task
 * has completed, then succeeds or carries one error. No test turns the main queue, so the combined
 * task must complete within the call that completes the last input.
 */
#include "platform/tasks/Task.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

const Error early{"TaskTests", 1};
const Error late{"TaskTests", 2};

// The completion order is the reverse of the list order for the two failures: late arrives first,
// yet early is reported because its task stands earlier in the list.
TEST(WhenAllTest, FaultsWithTheFirstErrorInListOrderOnceAllHaveCompleted) {
    TaskCompletionSource<int> succeeds;
    TaskCompletionSource<int> failsFirstInList;
    TaskCompletionSource<int> failsSecondInList;
    const Task<void> all = whenAll(std::vector<Task<int>>{succeeds.task(), failsFirstInList.task(),
                                                           failsSecondInList.task()});

    failsSecondInList.trySetError(late);
    EXPECT_FALSE(all.isCompleted()) << "an error does not end the wait early";
    succeeds.trySetResult(1);
    EXPECT_FALSE(all.isCompleted());
    failsFirstInList.trySetError(early);

    ASSERT_TRUE(all.isCompleted());
    EXPECT_EQ(all.error(), early);
}

TEST(WhenAllTest, SucceedsWhenEveryTaskSucceeds) {
    TaskCompletionSource<void> pending;
    const Task<void> all = whenAll(std::vector<Task<void>>{Task<void>::completed(), pending.task()});
    EXPECT_FALSE(all.isCompleted());
    pending.trySetResult();
    ASSERT_TRUE(all.isCompleted());
    EXPECT_FALSE(all.isFaulted());
}

// With no inputs there is no later completion that could finish the task, so it has to be complete
// when returned.
TEST(WhenAllTest, AnEmptyListIsAlreadyComplete) {
    const Task<void> all = whenAll(std::vector<Task<int>>{});
    EXPECT_TRUE(all.isCompleted());
    EXPECT_FALSE(all.isFaulted());
}

}  // namespace
}  // namespace platform
