// The two calls of the service client that the camera screen makes off the main thread: the
// recognition upload from its image queue and the camera events from its set-up queue. Both
// reach their hosts as from the main thread, and the upload's completion runs on the main thread.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace networkingtests {
namespace {

using testsupport::ScriptedReply;

class CameraCallsTest : public NetworkingFixture {};

TEST_F(CameraCallsTest, TheCamerasCallsWorkFromItsOwnQueuesAndTheUploadCompletesOnTheMainThread) {
    ocrStandIn.reply("POST", "/api/getLatex", ScriptedReply::json({{"success", true}, {"latex", "x+1"}}));
    struct Outcome {
        int calls = 0;
        bool onMain = false;
        std::optional<std::string> latex;
    };
    auto outcome = std::make_shared<Outcome>();
    auto images = platform::DispatchQueue::makeSerial("norvalix.background.images.test");
    auto setup = platform::DispatchQueue::makeSerial("norvalix.background.camerasetup.test");
    std::atomic<int> sent{0};
    setup->async([&] {
        networking.logCameraEvent("cam-2", "Start session", "iOS", 12, true);
        ++sent;
    });
    images->async([&, outcome] {
        networking.sendOCRRequest(std::vector<std::uint8_t>(2000, 0x5A), "cam-2", 7,
                                  [outcome](bool answered, bool recognised, const auto& latex, const auto&, const auto&,
                                            const auto&, const auto&) {
                                      ++outcome->calls;
                                      outcome->onMain = platform::isMainThread() && answered && recognised;
                                      outcome->latex = latex;
                                  });
        ++sent;
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return sent.load() == 2 && outcome->calls > 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(outcome->onMain) << "the completion ran off the main thread";
    EXPECT_EQ(outcome->latex, "x+1");
    ASSERT_TRUE(platform::runMainUntil(
        [&] { return ocrStandIn.requestCount("/logCamera") == 1 && apiStandIn.requestCount("/logCamera") == 1; },
        std::chrono::seconds(10)));
    EXPECT_EQ(ocrStandIn.requests("/logCamera")[0].formValue("cameraSessionId"), "cam-2");
    EXPECT_EQ(ocrStandIn.requests("/api/getLatex").size(), 1u);
    platform::drainMain();
    EXPECT_EQ(outcome->calls, 1);
}

}  // namespace
}  // namespace networkingtests
