/*
 * Exercises line capture and the fatal error exit of the console functions. A test creates a
 * ConsoleCapture, prints through consolePrint, and reads the collected lines back from the
 * capture. The newest living capture takes the lines, so the scopes and the order of construction
 * in a test are part of what it checks.
 */
#include "platform/foundation/Console.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ConsoleTest, CaptureRecordsLinesInOrder) {
    platform::ConsoleCapture capture;
    platform::consolePrint("first");
    platform::consolePrint("");
    platform::consolePrint("third line");
    EXPECT_THAT(capture.lines(), ElementsAre("first", "", "third line"));
    EXPECT_TRUE(capture.contains("rd li"));
    EXPECT_FALSE(capture.contains("fourth"));
}

TEST(ConsoleTest, NewestCaptureReceivesLinesAndOuterResumesAfterIt) {
    platform::ConsoleCapture outer;
    platform::consolePrint("before");
    {
        platform::ConsoleCapture inner;
        platform::consolePrint("inside");
        EXPECT_THAT(inner.lines(), ElementsAre("inside"));
    }
    platform::consolePrint("after");
    EXPECT_THAT(outer.lines(), ElementsAre("before", "after"));
}

TEST(ConsoleTest, OlderCaptureEndingFirstLeavesNewerOneInstalled) {
    // Held by pointer so that it can end before the newer capture; two plain locals would be
    // destroyed in reverse order of construction.
    auto older = std::make_unique<platform::ConsoleCapture>();
    platform::ConsoleCapture newer;
    older.reset();
    platform::consolePrint("still captured");
    EXPECT_THAT(newer.lines(), ElementsAre("still captured"));
}

TEST(ConsoleTest, CapturesWholeLinesFromSeveralThreads) {
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 200;
    platform::ConsoleCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                platform::consolePrint("thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    // After the joins all 8 * 200 = 1600 prints have returned, so the count below is exact.
    for (auto& thread : threads) thread.join();

    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threadCount * linesPerThread));
    // Per thread, the lines arrive whole and in the order that thread printed them.
    std::vector<int> next(threadCount, 0);
    for (const auto& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threadCount);
        // next[t] is the line number due from thread t. Taking i + 1 rather than counting up means
        // one gap is reported once: if 7 follows 5, only 7 fails and 8 is expected next.
        EXPECT_EQ(i, next[t]) << line;
        next[t] = i + 1;
    }
}

TEST(ConsoleTest, CaptureStartsEmpty) {
    platform::consolePrint("printed before the capture");
    platform::ConsoleCapture capture;
    EXPECT_THAT(capture.lines(), IsEmpty());
}

TEST(ConsoleDeathTest, FatalErrorPrintsMessageAndAborts) {
    // In this style the child process starts the test program afresh instead of going on from a
    // bare fork, which is fragile once a process has used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(platform::fatalError("store model missing"), "Fatal error: store model missing");
}

}  // namespace
