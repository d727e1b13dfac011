/*
 * Exercises registration, posting and removal on a NotificationCenter, with delivery either on the
 * posting thread or through an executor given by the observer. ThreadExecutor provides such a
 * queue, and Signal lets two threads agree on the order of their steps. The tests hold the center
 * to a strict removal rule: a removed observer is skipped even if a post has already copied the
 * observer list or a delivery is waiting in a queue. Callbacks may also call back into the center.
 */
#include "platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;
using platform::ScopedObserver;

// Longest time waitUntilIdle() and Signal::wait() block. On a timeout they return the state of
// their condition, so a lost delivery fails an assertion instead of hanging there.
constexpr auto bound = 10s;

// A queue served by one thread of its own; it can hold work back so a test can act before a
// delivery runs.
class ThreadExecutor : public platform::Executor {
public:
    ThreadExecutor() : thread_([this] { run(); }) {}
    // Work still queued runs before the thread ends: stopping_ lets run() pass its wait, but it
    // returns only on an empty queue. Whatever queued work refers to must therefore live until
    // this join has finished.
    ~ThreadExecutor() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            paused_ = false;
        }
        changed_.notify_all();
        thread_.join();
    }

    void execute(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        // The worker and waitUntilIdle() wait on the same condition variable, so waking just one
        // waiter could pick the one that has nothing to do.
        changed_.notify_all();
    }

    // Holds back only work not yet taken from the queue; an item already running finishes. No
    // wake-up is needed, since pausing cannot make a waiting condition true.
    void pause() {
        std::lock_guard lock(mutex_);
        paused_ = true;
    }
    void resume() {
        {
            std::lock_guard lock(mutex_);
            paused_ = false;
        }
        changed_.notify_all();
    }
    // An empty queue is not enough, because run() removes an item before calling it; running_
    // covers that last item. If work is queued while paused, this waits out the bound and returns
    // false.
    bool waitUntilIdle() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return queue_.empty() && !running_; });
    }
    // Counts waiting items only; the one being run has already left the queue.
    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || (!paused_ && !queue_.empty()); });
            if (queue_.empty()) return;  // stopping and drained
            auto work = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop, so no other thread can see an empty queue with
            // running_ still false while this item is outstanding.
            running_ = true;
            // The mutex is not recursive: work that called execute() on this queue would deadlock
            // if the lock were still held, and other threads could not add work meanwhile.
            lock.unlock();
            work();
            lock.lock();
            running_ = false;
            // Wakes waitUntilIdle(), whose condition may have become true with the end of this
            // item.
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool paused_ = false;
    bool stopping_ = false;
    bool running_ = false;
    // Declared last because members are initialised in declaration order: run() starts at once and
    // needs the mutex, the queue and the flags to exist.
    std::thread thread_;
};

// A one-shot signal with a bounded wait.
class Signal {
public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    // raised_ is never cleared, so a wait that begins after raise() returns at once and the two
    // calls may come in either order.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

TEST(NotificationCenter, DeliversSynchronouslyInRegistrationOrderToMatchingNames) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto caller = std::this_thread::get_id();
    auto first = center.addObserver("Changed", [&](const Notification& n) {
        // No queue was given at registration, so the callback must run inside post(), on the
        // caller's own thread.
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(n.name, "Changed");
        ASSERT_TRUE(n.object.has_value());
        calls.push_back("first:" + std::any_cast<std::string>(n.object) + ":" + n.userInfo.value("k", ""));
    });
    auto second = center.addObserver("Changed", [&](const Notification& n) {
        calls.push_back(std::string("second:") + (n.userInfo.is_object() ? "object" : "other"));
    });
    auto other = center.addObserver("Other", [&](const Notification&) { calls.push_back("other"); });

    center.post("Changed", std::string("sender"), {{"k", "v"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first:sender:v", "second:object"}));

    calls.clear();
    center.post("Nobody");
    // This observer has to go before the next post, whose object is a bool: its any_cast to
    // std::string would throw.
    center.removeObserver(first);
    center.post("Changed", true, nlohmann::json::array());  // a non-object user info arrives as {}
    EXPECT_EQ(calls, (std::vector<std::string>{"second:object"}));

    center.removeObserver(first);  // a second removal is harmless
    // A default-constructed token stands for no registration, and removing it must change nothing.
    center.removeObserver(ObserverToken());
    center.removeObserver(second);
    center.removeObserver(other);
}

TEST(NotificationCenter, ObserverWithAQueueRunsThereAndNotAfterRemoval) {
    NotificationCenter center;
    ThreadExecutor queue;
    std::atomic<int> calls{0};
    auto token = center.addObserver(
        "Changed",
        [&](const Notification& n) {
            EXPECT_EQ(std::this_thread::get_id(), queue.id());
            EXPECT_EQ(std::any_cast<int>(n.object), 7);
            ++calls;
        },
        &queue);
    center.post("Changed", 7);
    // With a queue, post() only hands over the work, so the count may be read only after the queue
    // has drained.
    ASSERT_TRUE(queue.waitUntilIdle());
    EXPECT_EQ(calls.load(), 1);

    // A delivery already waiting on the queue is dropped once the observer is removed.
    queue.pause();
    center.post("Changed", 7);
    // Shows that the delivery really was queued before the removal; otherwise the unchanged count
    // below would prove nothing.
    EXPECT_EQ(queue.pending(), 1u);
    center.removeObserver(token);
    queue.resume();
    ASSERT_TRUE(queue.waitUntilIdle());
    EXPECT_EQ(calls.load(), 1);
}

TEST(NotificationCenter, ObserversMayPostAddAndRemoveFromInsideACall) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Both tokens are captured by reference because the callback is built before addObserver()
    // returns its token. They are filled in by the time the callback needs them.
    ObserverToken self;
    ObserverToken added;
    self = center.addObserver("A", [&](const Notification&) {
        calls.push_back("A");
        // The nested post finishes before this line returns, which puts "B" straight after "A" in
        // the list.
        center.post("B");              // posting from an observer
        center.removeObserver(self);   // removing itself
        if (!added) added = center.addObserver("A", [&](const Notification&) { calls.push_back("late"); });
    });
    auto b = center.addObserver("B", [&](const Notification&) { calls.push_back("B"); });

    center.post("A");
    // The observer added during the post is not part of it.
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
    calls.clear();
    // The first observer removed itself during the earlier post, so only the one added then is
    // left to answer.
    center.post("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
    center.removeObserver(added);
    center.removeObserver(b);
}

TEST(NotificationCenter, CallbackOutlivesItsOwnRemovalWhileRunning) {
    NotificationCenter center;
    auto payload = std::make_shared<std::string>("still here");
    std::string seen;
    ObserverToken token;
    // The payload is captured by value. Once the local pointer is reset, only the registered
    // closure keeps the string alive, and removing the observer inside its own call must not
    // destroy that closure before the call ends.
    token = center.addObserver("A", [&center, &token, &seen, payload](const Notification&) {
        center.removeObserver(token);
        // The closure, and its captured payload, must still be alive here.
        seen = *payload;
    });
    payload.reset();
    center.post("A");
    EXPECT_EQ(seen, "still here");
}

TEST(NotificationCenter, ObserverRemovedWhileAPostIsInFlightIsNotCalled) {
    NotificationCenter center;
    Signal insideFirst;
    Signal removed;
    std::atomic<bool> secondCalled{false};
    // Runs first because it was registered first, and holds the posting thread here until the main
    // thread has removed the second observer.
    auto first = center.addObserver("A", [&](const Notification&) {
        insideFirst.raise();
        EXPECT_TRUE(removed.wait());
    });
    auto second = center.addObserver("A", [&](const Notification&) { secondCalled = true; });

    std::thread poster([&] { center.post("A"); });
    // From here on the post is known to be under way, stopped inside the first callback with the
    // second not yet reached.
    ASSERT_TRUE(insideFirst.wait());
    center.removeObserver(second);  // the post has already taken its copy of the observers
    removed.raise();
    // The post is complete once the thread is joined, so a call to the second observer could no
    // longer arrive after the check.
    poster.join();
    EXPECT_FALSE(secondCalled.load());
    center.removeObserver(first);
}

TEST(NotificationCenter, ScopedObserverRemovesOnDestructionAndMoves) {
    NotificationCenter center;
    int calls = 0;
    {
        ScopedObserver outer;
        {
            ScopedObserver inner(center, center.addObserver("A", [&](const Notification&) { ++calls; }));
            // Moving hands the registration to outer. If inner still removed it at the end of its
            // scope, the next post would count nothing.
            outer = std::move(inner);
        }  // the moved-from inner removes nothing
        center.post("A");
        EXPECT_EQ(calls, 1);
    }
    // outer has been destroyed and took the observer with it, so the count stays at 1.
    center.post("A");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ManyThreadsPostWhileObserversComeAndGo) {
    NotificationCenter center;
    constexpr int posters = 4;
    constexpr int postsEach = 300;
    constexpr int churners = 3;
    constexpr int churnRounds = 200;

    // Each post carries a sequence number taken before it starts; an observer records the latest
    // number as it is removed, so any call carrying a later number came from a post that started
    // after the removal returned.
    std::atomic<std::int64_t> sequence{0};
    std::atomic<int> stableCalls{0};
    std::atomic<int> callsAfterRemoval{0};
    ThreadExecutor queue;
    std::atomic<int> queuedCalls{0};

    auto stable = center.addObserver("Tick", [&](const Notification&) { ++stableCalls; });
    auto queued = center.addObserver("Tick", [&](const Notification&) { ++queuedCalls; }, &queue);

    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p) {
        threads.emplace_back([&] {
            // Numbers run from 1, as fetch_add returns the old value. The sum is still a
            // std::int64_t, which the observers' any_cast needs, since it matches the exact type
            // only.
            for (int i = 0; i < postsEach; ++i) center.post("Tick", sequence.fetch_add(1) + 1);
        });
    }
    for (int c = 0; c < churners; ++c) {
        threads.emplace_back([&] {
            for (int round = 0; round < churnRounds; ++round) {
                // Shared ownership is needed because a post on another thread may still be running
                // the callback after this round has ended. The maximum as starting value means no
                // call counts as late until the removal is recorded.
                auto removedAt = std::make_shared<std::atomic<std::int64_t>>(std::numeric_limits<std::int64_t>::max());
                auto token = center.addObserver("Tick", [&, removedAt](const Notification& n) {
                    if (std::any_cast<std::int64_t>(n.object) > removedAt->load()) ++callsAfterRemoval;
                    // Observers that touch the center while posts run elsewhere must not deadlock.
                    if (std::any_cast<std::int64_t>(n.object) % 50 == 0) center.post("Unobserved");
                });
                center.removeObserver(token);
                // Read only after removeObserver() has returned. If it reads 40, post 41 took its
                // number after the removal and must not reach this observer, while a call from
                // post 40 or earlier may have been in progress and is not counted.
                removedAt->store(sequence.load());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // All posters have been joined, so nothing more can be queued and an idle queue means every
    // delivery is done.
    ASSERT_TRUE(queue.waitUntilIdle());

    // 4 posters times 300 posts gives 1200 calls, with none lost or doubled by the observers
    // coming and going around this one.
    EXPECT_EQ(stableCalls.load(), posters * postsEach);
    EXPECT_EQ(queuedCalls.load(), posters * postsEach);
    EXPECT_EQ(callsAfterRemoval.load(), 0);
    center.removeObserver(stable);
    center.removeObserver(queued);
}

TEST(NotificationCenter, DefaultCenterIsOneObject) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    // The default center outlives this test, so the observer must be removed before calls goes out
    // of scope; the scoped holder does that even if an assertion fails.
    ScopedObserver observer(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(
                                "NotificationCenterTests.Default", [&](const Notification&) { ++calls; }));
    NotificationCenter::defaultCenter().post("NotificationCenterTests.Default");
    EXPECT_EQ(calls, 1);
}

}  // namespace
