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

TEST(DispatchSemaphoreTest, AWaiterMayDestroyTheSemaphoreAsSoonAsItsWaitReturns) {
    // The waiter that has not blocked yet is the dangerous one: it can see the count the moment
    // the signaller lets go of the lock. If signal() touched the semaphore after that, it would
    // run on freed memory (ThreadSanitizer and AddressSanitizer report it).
    enum class Waiting { polling, blocking, withATimeout };
    const Waiting styles[] = {Waiting::polling, Waiting::blocking, Waiting::withATimeout};
    constexpr int rounds = 100;
    for (Waiting style : styles) {
        SCOPED_TRACE(static_cast<int>(style));
        for (int round = 0; round < rounds; ++round) {
            auto* semaphore = new DispatchSemaphore;
            DispatchQueue::global().async([semaphore] { semaphore->signal(); });
            bool taken = false;
            switch (style) {
            case Waiting::polling: {
                const auto deadline = std::chrono::steady_clock::now() + 5s;
                while (!(taken = semaphore->wait(0ns)) && std::chrono::steady_clock::now() < deadline) {
                }
                break;
            }
            case Waiting::blocking:
                semaphore->wait();
                taken = true;
                break;
            case Waiting::withATimeout:
                taken = semaphore->wait(5s);
                break;
            }
            if (!taken) {
                ADD_FAILURE() << "round " << round << ": the signal never came";
                return;  // the signaller may still hold the semaphore: leak it rather than free it
            }
            delete semaphore;
        }
    }
}

}  // namespace
}  // namespace platform
