#include "platform/desktop/RunLoop.hpp"

#include "DesktopTestSupport.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform::desktop {
namespace {

using namespace std::chrono_literals;
using desktoptests::waitFor;

class RunLoopTest : public desktoptests::DesktopTest {};

TEST_F(RunLoopTest, WorkPostedFromOtherThreadsRunsOnTheMainThreadInOrder) {
    std::vector<int> ran;  // main thread only
    std::atomic<int> offMain{0};
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            DispatchQueue::main().async([&, i] {
                if (!isMainThread()) ++offMain;
                ran.push_back(i);
            });
        }
    });
    ASSERT_TRUE(waitFor([&] { return ran.size() == 100; }, 5s));
    poster.join();
    EXPECT_EQ(offMain.load(), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ran[i], i);
}

TEST_F(RunLoopTest, EveryTurnOfWorkFromAnotherThreadReachesTheAppLoopWithoutARecheck) {
    // The app's loop, unlike runUntil, has no timer of its own: work from another thread runs
    // only because its wake reached the loop. Work queued while earlier work still waits for its
    // drain sends no wake of its own, so the poster goes in turns of one to four items, each turn
    // after the loop ran the last: a turn finds the loop asleep, or still draining.
    constexpr int turns = 300;
    std::vector<int> ran;  // main thread only
    std::mutex mutex;
    std::condition_variable progressed;
    int ranCount = 0;  // guarded by mutex
    bool posterDone = false;  // guarded by mutex
    bool gaveUp = false;
    // Only a lost wake lets this fire.
    const guint watchdog = ::g_timeout_add_seconds(30, [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        quitDesktopMainLoop();
        return G_SOURCE_REMOVE;
    }, &gaveUp);
    std::thread poster([&] {
        int queued = 0;
        for (int turn = 0; turn < turns; ++turn) {
            for (int item = 0; item <= turn % 4; ++item) {
                DispatchQueue::main().async([&, index = queued++] {
                    ran.push_back(index);
                    std::lock_guard lock(mutex);
                    ++ranCount;
                    progressed.notify_all();
                });
            }
            std::unique_lock lock(mutex);
            progressed.wait(lock, [&] { return ranCount == queued; });
        }
        DispatchQueue::main().async([] { quitDesktopMainLoop(); });
        std::lock_guard lock(mutex);
        posterDone = true;
        progressed.notify_all();
    });
    runDesktopMainLoop();
    // After a lost wake the poster still waits for its turn: run what it queued until it ends.
    for (;;) {
        drainMain();
        std::lock_guard lock(mutex);
        if (posterDone) break;
    }
    poster.join();
    if (!gaveUp) ::g_source_remove(watchdog);
    EXPECT_FALSE(gaveUp) << "work queued from another thread sat in the queue with the loop asleep";
    ASSERT_EQ(ran.size(), static_cast<size_t>(turns / 4 * (1 + 2 + 3 + 4)));
    for (size_t index = 0; index < ran.size(); ++index) ASSERT_EQ(ran[index], static_cast<int>(index));
}

TEST_F(RunLoopTest, EachWakeRunsOnlyTheWorkAlreadyWaitingSoGLibSourcesInterleave) {
    // Work that keeps re-posting itself must not starve the GLib loop: other sources (GTK's
    // events, WebKit's replies) get their turn between drains.
    int reposts = 0;
    std::function<void()> again = [&] {
        ++reposts;
        DispatchQueue::main().async(again);
    };
    bool idleRan = false;
    DispatchQueue::main().async(again);
    ::g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &idleRan, nullptr);

    EXPECT_TRUE(waitFor([&] { return idleRan; }, 5s));
    const int stopAt = reposts;
    // The one queued now posts this last one, which ends the chain: nothing is left queued.
    again = [&] { ++reposts; };
    ASSERT_TRUE(waitFor([&] { return reposts == stopAt + 2; }, 5s));
}

TEST_F(RunLoopTest, DelayedWorkRunsWhenDue) {
    bool ran = false;
    const auto start = std::chrono::steady_clock::now();
    DispatchQueue::main().asyncAfter(40ms, [&] { ran = true; });
    ASSERT_TRUE(waitFor([&] { return ran; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterItsTimeoutWhileStillRunningWork) {
    bool ranOther = false;
    DispatchQueue::main().async([&] { ranOther = true; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitFor([] { return false; }, 60ms));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ranOther);
    EXPECT_GE(elapsed, 60ms);
    EXPECT_LT(elapsed, 2s);
}

TEST_F(RunLoopTest, RunUntilSeesAConditionThatAnotherThreadSetsWithoutPosting) {
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    EXPECT_TRUE(waitFor([&] { return flag.load(); }, 5s));
    setter.join();
}

TEST_F(RunLoopTest, AHoldKeepsMainQueueWorkWaitingWhileTheGLibLoopRuns) {
    bool ran = false;
    bool idleRan = false;
    {
        MainQueueHold hold;
        DispatchQueue::main().async([&] { ran = true; });
        ::g_idle_add_full(G_PRIORITY_LOW, [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        }, &idleRan, nullptr);
        // Other GLib sources keep running; the main queue does not.
        while (!idleRan) ::g_main_context_iteration(nullptr, TRUE);
        EXPECT_FALSE(ran);
    }
    EXPECT_TRUE(waitFor([&] { return ran; }, 5s)) << "the work runs once the hold is gone";
}

TEST_F(RunLoopTest, NestedRunUntilInsideMainQueueWorkKeepsDrainingTheQueue) {
    std::vector<std::string> ran;
    DispatchQueue::main().async([&] {
        ran.push_back("outer");
        DispatchQueue::main().async([&] { ran.push_back("inner"); });
        EXPECT_TRUE(runUntil([&] { return ran.size() == 2; }, 5s));
        ran.push_back("outer done");
    });
    ASSERT_TRUE(waitFor([&] { return ran.size() == 3; }, 5s));
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner", "outer done"}));
}

TEST_F(RunLoopTest, DesktopMainLoopRunsWorkUntilQuitFromAnotherThread) {
    bool ran = false;
    std::thread quitter;
    DispatchQueue::main().async([&] {
        ran = true;
        quitter = std::thread([] { quitDesktopMainLoop(); });
    });
    runDesktopMainLoop();
    quitter.join();
    EXPECT_TRUE(ran);

    // Quitting from main-queue work on the main thread ends it too.
    int count = 0;
    DispatchQueue::main().async([&] { ++count; });
    DispatchQueue::main().async([&] {
        ++count;
        quitDesktopMainLoop();
    });
    runDesktopMainLoop();
    EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace platform::desktop
