// The crash reporter forwards records with their extra information, and writes each formatted
// line to the client's log and to the console.
#include "Classes/SdkCrashReporter.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/sdk/CrashReportClient.hpp"

#include <gtest/gtest.h>

namespace apptests {
namespace {

// Puts a recording client in the shared slot for the length of one test. Members are built before
// the constructor's body runs, so the reporter exists before the client is shared: the tests rely
// on it looking the client up when it is used, not when it is made.
class SdkCrashReporterTest : public ::testing::Test {
protected:
    SdkCrashReporterTest() { platform::CrashReportClient::setShared(client); }
    ~SdkCrashReporterTest() override { platform::CrashReportClient::setShared(nullptr); }
    std::shared_ptr<platform::RecordingCrashReportClient> client =
        std::make_shared<platform::RecordingCrashReportClient>();
    norvalix::SdkCrashReporter reporter;
};

TEST_F(SdkCrashReporterTest, RecordsGoToTheClientWithTheirExtraInformation) {
    platform::Error error("NorvalixNetworking", 500);
    reporter.recordError(error);
    reporter.recordError(error, {{"REQUESTED_QUERY", "x+1"}});
    auto records = client->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].error.domain, "NorvalixNetworking");
    // Without extra information the record holds no map at all, rather than an empty one.
    EXPECT_FALSE(records[0].userInfo.has_value());
    ASSERT_TRUE(records[1].userInfo.has_value());
    EXPECT_EQ((*records[1].userInfo)["REQUESTED_QUERY"], "x+1");
}

TEST_F(SdkCrashReporterTest, LinesAreFormattedIntoTheLogAndTheConsole) {
    platform::ConsoleCapture console;
    // The arguments fill the placeholders in order: %@ takes "steps" and %d takes 42.
    reporter.logFormat("%@ took %d ms", {"steps", 42});
    EXPECT_EQ(client->lines(), std::vector<std::string>{"steps took 42 ms"});
    EXPECT_EQ(console.lines(), std::vector<std::string>{"steps took 42 ms"});
}

}  // namespace
}  // namespace apptests
