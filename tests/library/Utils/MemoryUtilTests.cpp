// Memory diagnostics: nothing at all outside debug mode; in debug mode one install line, then one
// line per pressure event with the level's text.
#include "Classes/Utils/MemoryUtil.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/dispatch/MemoryPressureSource.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using norvalix::MemoryUtil;
using platform::MemoryPressureSource;

// Each test gets a new fixture, so the fake application, the reporter and the constants start
// fresh. The installed monitors are reached through static functions of MemoryUtil instead, so
// they have to be taken down explicitly between tests.
class MemoryUtilTest : public ::testing::Test {
protected:
    // The constructor body runs after all members are built, so debugConstants is ready although
    // it is declared further down.
    MemoryUtilTest() { debugConstants.debugModeValue = true; }
    // This runs before the members are destroyed, so the monitors are uninstalled while the
    // application and its reporter still exist.
    ~MemoryUtilTest() override { MemoryUtil::uninstallAllForTesting(); }

    // Installs in debug mode and waits until the monitor's source receives events; it starts
    // asynchronously, after the install has returned.
    void installAndWaitUntilLive() {
        // Counted before the install, so the helper also works when called again: a second call
        // starts from 1 and waits for 2.
        const std::size_t live = platform::liveMemoryPressureSourceCountForTesting();
        MemoryUtil::installMemoryWarning(app, debugConstants);
        ASSERT_TRUE(platform::waitForLiveMemoryPressureSourcesForTesting(live + 1));
    }
    // True means at least count lines, perhaps more, so a test that needs an exact number checks
    // it separately.
    bool waitForLines(std::size_t count) {
        return platform::runMainUntil([&] { return reporter.logLines().size() >= count; });
    }

    testsupport::FakeApplication app;
    // This refers to the reporter inside app, so app must stay declared before it.
    testsupport::RecordingCrashReporter& reporter = app.recordingCrashReporter();
    testsupport::FakeConstants debugConstants{"127.0.0.1:1", "127.0.0.1:1"};
};

TEST_F(MemoryUtilTest, OutsideDebugModeNothingIsCreatedAndNothingLogged) {
    // Monitors of earlier tests are gone once their last delivery lets go.
    ASSERT_TRUE(platform::waitForMemoryPressureSourceCountForTesting(0));
    // Zero is what the wait above has just established, so one source created by the install would
    // show.
    const std::size_t sources = 0;
    testsupport::FakeConstants constants("127.0.0.1:1", "127.0.0.1:1");
    constants.debugModeValue = false;
    MemoryUtil::installMemoryWarning(app, constants);
    EXPECT_EQ(platform::memoryPressureSourceCountForTesting(), sources);
    platform::simulateMemoryPressureForTesting(MemoryPressureSource::critical);
    // Running the queued main work gives a wrongly installed monitor its chance to log before the
    // reporter is checked.
    platform::drainMain();
    EXPECT_TRUE(reporter.logLines().empty());
}

TEST_F(MemoryUtilTest, DebugModeLogsTheInstallOnceThenEachEventWithItsLevelText) {
    installAndWaitUntilLive();
    // A text belongs to exactly one level: an event that combines several gets the fallback text.
    const std::vector<std::pair<MemoryPressureSource::Levels, std::string>> events = {
        {MemoryPressureSource::warning, "warning"},
        {MemoryPressureSource::critical, "critical"},
        {MemoryPressureSource::normal, "normal"},
        {MemoryPressureSource::warning | MemoryPressureSource::critical, "(no level)"},
        {MemoryPressureSource::all, "(no level)"},
    };
    for (const auto& [levels, text] : events) platform::simulateMemoryPressureForTesting(levels);
    // One install line and five events make six lines.
    ASSERT_TRUE(waitForLines(1 + events.size()));

    const auto lines = reporter.logLines();
    ASSERT_EQ(lines.size(), 1 + events.size());
    EXPECT_EQ(lines[0].format, "Installed memory warning");
    EXPECT_TRUE(lines[0].arguments.empty());
    // One source handles its events one at a time, in order.
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& line = lines[i + 1];
        EXPECT_EQ(line.format, "Memory warning: level %@");
        ASSERT_EQ(line.arguments.size(), 1u);
        EXPECT_EQ(line.arguments[0], platform::FormatArgument(events[i].second)) << i;
        EXPECT_EQ(line.text, "Memory warning: level " + events[i].second);
    }
    EXPECT_TRUE(reporter.malformedLines().empty());
}

TEST_F(MemoryUtilTest, TheInstallLineDoesNotWaitForTheMonitorToStart) {
    ASSERT_TRUE(platform::waitForMemoryPressureSourceCountForTesting(0));
    const std::size_t sources = 0;
    MemoryUtil::installMemoryWarning(app, debugConstants);
    // Logged before returning, whether or not the set-up queue has run yet.
    EXPECT_EQ(reporter.lines(), std::vector<std::string>{"Installed memory warning"});
    // The source already exists when the install returns, even though it starts later.
    EXPECT_EQ(platform::memoryPressureSourceCountForTesting(), sources + 1);
}

TEST_F(MemoryUtilTest, ASecondInstallLogsEveryEventTwice) {
    installAndWaitUntilLive();
    installAndWaitUntilLive();
    platform::simulateMemoryPressureForTesting(MemoryPressureSource::critical);
    // Installs do not replace one another: two install lines plus one event seen by two monitors
    // make four.
    ASSERT_TRUE(waitForLines(4));
    EXPECT_EQ(reporter.countLines("Installed memory warning"), 2u);
    EXPECT_EQ(reporter.countLines("Memory warning: level critical"), 2u);
}

TEST_F(MemoryUtilTest, UninstallingStopsEveryMonitor) {
    installAndWaitUntilLive();
    const std::size_t live = platform::liveMemoryPressureSourceCountForTesting();
    MemoryUtil::uninstallAllForTesting();
    // Checked without a wait, so the monitor must stop being live before the uninstall returns.
    EXPECT_EQ(platform::liveMemoryPressureSourceCountForTesting(), live - 1);
    platform::simulateMemoryPressureForTesting(MemoryPressureSource::warning);
    platform::drainMain();
    EXPECT_EQ(reporter.lines(), std::vector<std::string>{"Installed memory warning"});
}

}  // namespace
