#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(DispatchSemaphoreTest, WaitWithATimeoutGivesUpAfterTheTimeout) {
    DispatchSemaphore semaphore;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(50ms));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 50ms);
    EXPECT_LT(elapsed, 2s);
}

TEST(DispatchSemaphoreTest, TheStartValueCountsTakesWithoutWaiting) {
    DispatchSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.wait(0ns));
    semaphore.wait();
    EXPECT_FALSE(semaphore.wait(0ns));
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(-1ms)) << "a past time-out still takes an available count";
}

TEST(DispatchSemaphoreTest, SignalsFromOtherThreadsReleaseWaitersOnceEach) {
    constexpr int count = 16;
    DispatchSemaphore semaphore;
    std::vector<std::thread> signallers;
    for (int i = 0; i < count; ++i) signallers.emplace_back([&] { semaphore.signal(); });

    for (int i = 0; i < count; ++i) ASSERT_TRUE(semaphore.wait(5s)) << "take " << i;
    for (auto& signaller : signallers) signaller.join();
    EXPECT_FALSE(semaphore.wait(0ns)) << "every signal is taken exactly once";
}

TEST(DispatchSemaphoreTest, AnEndlessTimeoutWaitsForTheSignal) {
    DispatchSemaphore semaphore;
    DispatchQueue::global().async([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(std::chrono::nanoseconds::max()));
}

}  // namespace
}  // namespace platform
