// The network thread's own contract, below any session: what a transfer's completion may do to
// the other transfers of its turn.
#include "platform/net/NetworkThread.hpp"
#include "support/ServiceStandIn.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace platform::net_internal;
using testsupport::ScriptedReply;

// Runs `work` on the network thread and waits until it has run, and with it the rest of the
// turn it was posted in.
void onTheNetworkThread(const std::function<void()>& work) {
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    NetworkThread::shared().post([&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ran.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
}

// Two replies held until both requests have arrived end in one turn of the thread, most often;
// the completion of whichever is reported first cancels the other, which has ended too but is
// not reported yet. Each is reported once, and the turn goes on past the cancelled one.
TEST(NetworkThreadTest, ACompletionMayCancelAnotherTransferThatEndedInTheSameTurn) {
    testsupport::ServiceStandIn service;
    service.reply("GET", "/pair", ScriptedReply::text("both"));
    service.holdUntil("GET", "/pair", 2);
    auto& thread = NetworkThread::shared();

    std::mutex mutex;
    std::condition_variable reported;
    std::array<std::uint64_t, 2> ids{};
    std::array<int, 2> reports{};
    for (int round = 0; round < 5; ++round) {
        ids = {};
        reports = {};
        onTheNetworkThread([&] {
            for (std::size_t index = 0; index < ids.size(); ++index) {
                TransferSpec spec;
                spec.url = service.baseURL() + "/pair";
                ids[index] = thread.addTransfer(std::move(spec), [&, index](TransferOutcome) {
                    thread.cancelTransfer(ids[1 - index]);
                    std::lock_guard lock(mutex);
                    ++reports[index];
                    reported.notify_one();
                });
            }
        });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return reports[0] > 0 && reports[1] > 0; }));
        }
        onTheNetworkThread([] {});  // the turn that reported them is over
        EXPECT_EQ(reports[0], 1) << "round " << round;
        EXPECT_EQ(reports[1], 1) << "round " << round;
        service.holdUntil("GET", "/pair", 2);
    }
}

}  // namespace
