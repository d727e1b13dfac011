// The usage logs: the key set of each form, the console line of the detailed log, the hosts and
// start order of camera events, and the outcome of the cached-steps log.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "Classes/Utils/Language.hpp"
#include "platform/foundation/Console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace networkingtests {
namespace {

using norvalix::LogActivityType;
using testsupport::ScriptedReply;

// Keeps the form's order and any duplicates, so comparing the result checks the sequence and
// number of keys as well as their names.
std::vector<std::string> keys(const std::vector<std::pair<std::string, std::string>>& form) {
    std::vector<std::string> names;
    for (const auto& [name, value] : form) names.push_back(name);
    return names;
}

class UsageLogTest : public NetworkingFixture {
protected:
    // Both hosts answer "/logCamera" because a camera event can go to either. A test may script a
    // path again to replace its reply, as the cached-steps cases do.
    UsageLogTest() {
        apiStandIn.reply("POST", "/detailedLog", ScriptedReply::empty());
        apiStandIn.reply("POST", "/logCachedStepsMobile", ScriptedReply::empty());
        apiStandIn.reply("POST", "/logCamera", ScriptedReply::empty());
        ocrStandIn.reply("POST", "/logCamera", ScriptedReply::empty());
    }
    // Waits for the first request, then expects the record to hold exactly one. The record must
    // therefore be cleared before each send that is checked this way. With nothing recorded it
    // returns a default request, so front() is never called on an empty vector and the caller's
    // own checks still run.
    testsupport::RecordedRequest onlyRequest(testsupport::ServiceStandIn& standIn, const std::string& path) {
        EXPECT_TRUE(platform::runMainUntil([&] { return standIn.requestCount(path) >= 1; }));
        auto recorded = standIn.requests(path);
        EXPECT_EQ(recorded.size(), 1u);
        return recorded.empty() ? testsupport::RecordedRequest{} : recorded.front();
    }
    std::string language = norvalix::Language::currentLanguageIdentifier();
};

TEST_F(UsageLogTest, DetailedLogKeySetsFollowTheFlags) {
    // Listed in the order in which the form is sent, because the comparison below is by position.
    const std::vector<std::string> ten = {"type", "connected", "query", "responseTimeMs", "language",
                                          "info1", "info2", "subject", "topic", "subtopic"};
    struct Case {
        bool cached, offline;
        std::vector<std::string> extra;
    };
    const std::vector<Case> cases = {
        {false, false, {}}, {true, false, {"cached"}}, {false, true, {"offline"}}, {true, true, {"cached", "offline"}}};
    app.fakeUserAccountModel().setLoggedIn(true, "user-42");
    for (const Case& c : cases) {
        // Without this the second case would find two requests and fail the count in onlyRequest.
        apiStandIn.clearRecord();
        networking.sendDetailedLogExtraFields(LogActivityType::camera, "Shot", std::string("Go"), std::string("S"),
                                              std::string("T"), std::string("U"), std::string("x^2"), 15, c.offline,
                                              c.cached);
        auto recorded = onlyRequest(apiStandIn, "/detailedLog");
        auto expected = ten;
        // Flag keys come after the ten fixed ones, "cached" before "offline", so both flags
        // together give twelve keys. A flag that is false is left out of the form, not sent as
        // "false".
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(keys(recorded.form), expected);
        for (const auto& flag : c.extra) EXPECT_EQ(recorded.formValue(flag), "true");
        EXPECT_EQ(recorded.formValue("type"), "Camera");
        EXPECT_EQ(recorded.formValue("connected"), "user-42");
        EXPECT_EQ(recorded.formValue("query"), "x^2");
        EXPECT_EQ(recorded.formValue("responseTimeMs"), "15");
        EXPECT_EQ(recorded.formValue("language"), language);
        EXPECT_EQ(recorded.formValue("subtopic"), "U");
        EXPECT_TRUE(recorded.cookies.has_value()) << "sent on the any-token session";
    }
}

TEST_F(UsageLogTest, DetailedLogConsoleLineAndEmptyValues) {
    struct Case {
        long long time;
        std::optional<std::string> info2;
        std::string line;
        std::string timeValue;
    };
    // Only a positive time is expected on the console line: 1 adds " / 1ms" after the trailing
    // space, hence the two spaces, while 0 and -5 add nothing. The form carries the number in all
    // three cases. A missing info2 reads "(none)" on the console but is sent as an empty value.
    const std::vector<Case> cases = {
        {0, std::nullopt, "Detailed log: Menu - Open / (none) ", "0"},
        {1, std::string("B"), "Detailed log: Menu - Open / B  / 1ms", "1"},
        {-5, std::string("B"), "Detailed log: Menu - Open / B ", "-5"},
    };
    for (const Case& c : cases) {
        apiStandIn.clearRecord();
        // Has to exist before the log is sent, or the line would be printed before capturing
        // starts. Each case gets its own capture, so no earlier line can satisfy the check.
        platform::ConsoleCapture console;
        networking.sendDetailedLog(LogActivityType::menu, "Open", c.info2, std::nullopt, c.time, false, false);
        auto recorded = onlyRequest(apiStandIn, "/detailedLog");
        EXPECT_TRUE(console.contains(c.line)) << c.line;
        EXPECT_EQ(recorded.formValue("responseTimeMs"), c.timeValue);
        EXPECT_EQ(recorded.formValue("info2"), c.info2.value_or(""));
        // The short form sends the three metadata keys, empty; signed out, "connected" is empty.
        for (const char* key : {"subject", "topic", "subtopic", "connected", "query"}) {
            EXPECT_EQ(recorded.formValue(key), "") << key;
        }
    }
}

TEST_F(UsageLogTest, CachedStepsLogFormAndOutcome) {
    struct Case {
        std::optional<std::string> topic;
        bool offline;
        ScriptedReply reply;
        bool success;
        std::vector<std::string> keys;
    };
    // "topic" is sent even when there is none, with an empty value, while "offline" appears only
    // when true. The outcome follows the status and not the body: an empty reply and the text "ok"
    // both succeed, and a 500 fails.
    const std::vector<Case> cases = {
        {std::nullopt, false, ScriptedReply::empty(), true, {"connected", "language", "query", "topic"}},
        {std::string("Limits"), true, ScriptedReply::text("ok"), true,
         {"connected", "language", "query", "topic", "offline"}},
        {std::nullopt, false, ScriptedReply::empty(500), false, {"connected", "language", "query", "topic"}},
    };
    for (const Case& c : cases) {
        apiStandIn.clearRecord();
        apiStandIn.reply("POST", "/logCachedStepsMobile", c.reply);
        int calls = 0;
        // Starts as the opposite of the expected outcome, so the check passes only if the callback
        // has really set it.
        bool success = !c.success;
        networking.logCachedSteps("lim x", c.topic, c.offline, [&](bool ok) {
            ++calls;
            success = ok;
        });
        ASSERT_TRUE(platform::runMainUntil([&] { return calls > 0; }));
        EXPECT_EQ(success, c.success);
        auto recorded = onlyRequest(apiStandIn, "/logCachedStepsMobile");
        EXPECT_EQ(keys(recorded.form), c.keys);
        EXPECT_EQ(recorded.formValue("topic"), c.topic.value_or(""));
        EXPECT_EQ(recorded.formValue("query"), "lim x");
        if (c.offline) {
            EXPECT_EQ(recorded.formValue("offline"), "true");
        }
        EXPECT_FALSE(recorded.cookies.has_value()) << "the no-token session sends no Cookie header";
    }
}

TEST_F(UsageLogTest, CachedStepsLogFailsWhenNothingListens) {
    // Nobody listens on this port, so the request fails without any HTTP status. The callback must
    // still come, with false, or a caller waiting for it would hang.
    constants->setApiHost("127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
    int calls = 0;
    bool success = true;
    networking.logCachedSteps("q", std::nullopt, false, [&](bool ok) {
        ++calls;
        success = ok;
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return calls > 0; }));
    EXPECT_FALSE(success);
    EXPECT_EQ(calls, 1);
}

TEST_F(UsageLogTest, CameraEventGoesToTheRecognitionHostFirstAndToTheAPIOnlyWhenAsked) {
    app.fakeUserAccountModel().setLoggedIn(true, "user-7");
    for (bool everywhere : {false, true}) {
        apiStandIn.clearRecord();
        ocrStandIn.clearRecord();
        // The start lines are counted below. Lines left from the first pass would make the second
        // pass see three instead of two.
        reporter.clear();
        networking.logCameraEvent("cam-1", "capture", "frame 3", 1500.0, everywhere);
        auto recorded = onlyRequest(ocrStandIn, "/logCamera");
        EXPECT_EQ(keys(recorded.form),
                  (std::vector<std::string>{"cameraSessionId", "action", "info", "connected", "language", "elapsed"}));
        EXPECT_EQ(recorded.formValue("cameraSessionId"), "cam-1");
        EXPECT_EQ(recorded.formValue("info"), "frame 3");
        EXPECT_EQ(recorded.formValue("connected"), "user-7");
        EXPECT_EQ(recorded.formValue("elapsed"), "1500");
        EXPECT_FALSE(recorded.cookies.has_value());
        // Start order shows in the request lines, written as each request is made.
        std::vector<std::string> starts;
        for (const auto& line : reporter.lines()) {
            if (line.find("Request to:") != std::string::npos) starts.push_back(line);
        }
        // An assertion and not an expectation, because the lines below index into this vector.
        ASSERT_EQ(starts.size(), everywhere ? 2u : 1u);
        EXPECT_NE(starts[0].find(ocrStandIn.baseURL() + "/logCamera"), std::string::npos);
        if (everywhere) {
            EXPECT_NE(starts[1].find(apiStandIn.baseURL() + "/logCamera"), std::string::npos);
            // Compares the whole form, keys, values and order, so both hosts must be sent the same
            // event.
            EXPECT_EQ(onlyRequest(apiStandIn, "/logCamera").form, recorded.form);
        } else {
            // Lets work already queued on the main thread run before the count is read, so a
            // second send waiting there would not be missed.
            platform::drainMain();
            EXPECT_EQ(apiStandIn.requestCount("/logCamera"), 0u);
        }
    }
}

TEST_F(UsageLogTest, CameraElapsedTimeIsTheNumbersDecimalText) {
    // A whole number is sent without a decimal point or trailing zero (1500.0 as "1500"), a
    // fraction keeps its digits and the sign is kept. The key-order test above relies on the same
    // rule.
    const std::vector<std::pair<double, std::string>> cases = {{1500.0, "1500"}, {0.0, "0"}, {2.5, "2.5"}, {-3.0, "-3"}};
    for (const auto& [elapsed, text] : cases) {
        ocrStandIn.clearRecord();
        networking.logCameraEvent("c", "a", "", elapsed, false);
        EXPECT_EQ(onlyRequest(ocrStandIn, "/logCamera").formValue("elapsed"), text);
    }
}

TEST(LogActivityTypeTest, RawValuesAndTexts) {
    // 22 and -1 lie just outside the accepted range, whose last value, 21, is among the texts
    // checked below.
    EXPECT_FALSE(norvalix::fromRaw<LogActivityType>(22).has_value());
    EXPECT_FALSE(norvalix::fromRaw<LogActivityType>(-1).has_value());
    ASSERT_EQ(norvalix::fromRaw<LogActivityType>(17), LogActivityType::solutions);
    EXPECT_EQ(norvalix::activityText(LogActivityType::solutions), "Solutions");
    const std::vector<std::pair<int, std::string>> texts = {
        {0, "Search"}, {13, "SubjectSuggest"}, {18, "GraphingCalculator"}, {20, "Camera"}, {21, "General"}};
    for (const auto& [raw, text] : texts) {
        // Dereferences the result unchecked, so every raw value added to the table has to be a
        // valid one.
        EXPECT_EQ(norvalix::activityText(*norvalix::fromRaw<LogActivityType>(raw)), text) << raw;
    }
}

TEST(SolutionOriginTest, RawValuesAndTexts) {
    using norvalix::SolutionOrigin;
    EXPECT_FALSE(norvalix::fromRaw<SolutionOrigin>(12).has_value());
    EXPECT_FALSE(norvalix::fromRaw<SolutionOrigin>(-1).has_value());
    // The position in this list is the raw value, so 8 must give "ocr" and 11 "unknown". A new
    // origin needs its text at the matching index, and both the loop bound and the rejected value
    // 12 above have to move with it.
    const std::vector<std::string> texts = {"input",   "example", "suggest", "notebook",   "graphing",      "practice",
                                            "related", "dym",     "ocr",     "sharedlink", "notebookcache", "unknown"};
    for (int raw = 0; raw < 12; ++raw) {
        auto origin = norvalix::fromRaw<SolutionOrigin>(raw);
        // An empty optional must stop the test here, before it is dereferenced for its text.
        ASSERT_TRUE(origin.has_value()) << raw;
        EXPECT_EQ(norvalix::originText(*origin), texts[static_cast<std::size_t>(raw)]);
    }
}

}  // namespace
}  // namespace networkingtests
