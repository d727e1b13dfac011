// The app's steps strategy against the loopback stand-in through the real service client: the
// request it makes (always the full steps, the caller's log flag and origin), the three outcomes
// it hands on unchanged, and the topic it reads out of a steps reply.
#include "Classes/Solution/StepsFetchingStrategy.hpp"

#include "Classes/Networking/Networking.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/StepsOutcome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using norvalix::SolutionOrigin;
using testsupport::ScriptedReply;
using testsupport::StepsOutcome;

class StepsFetchingStrategyTest : public testing::Test {
protected:
    // The log route gets its reply here, so each test has only the steps route left to script.
    StepsFetchingStrategyTest() {
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(api, ocr));
        api.reply("POST", "/detailedLog", ScriptedReply::text("ok"));
    }

    // The outcome is shared between the recorder and the caller, so it can be filled after this
    // returns. Read its fields only once waitFor has succeeded.
    std::shared_ptr<StepsOutcome> fetch(const std::string& query, bool shouldLog, SolutionOrigin origin) {
        auto outcome = std::make_shared<StepsOutcome>();
        strategy.fetchSingleNoteDataWithQuery(query, shouldLog, origin, StepsOutcome::recorder(outcome));
        return outcome;
    }
    static bool waitFor(const std::shared_ptr<StepsOutcome>& outcome) { return outcome->waitForCall(); }

    testsupport::ServiceStandIn api;
    testsupport::ServiceStandIn ocr;
    testsupport::FakeApplication app;
    norvalix::StepsFetchingStrategy strategy{app};
};

TEST_F(StepsFetchingStrategyTest, AsksForTheFullStepsWhateverTheOrigin) {
    api.reply("GET", "/pub_api/steps", ScriptedReply::text("null"));
    // Even values ask for logging and odd ones do not: 0 must send userId "fe", 1 must send
    // "nolog".
    for (int raw = 0; raw < 12; ++raw) {
        const auto origin = norvalix::SolutionOrigin(raw);
        SCOPED_TRACE(norvalix::originText(origin));
        // Without this, the second turn would find two requests and the size check below would
        // fail.
        api.clearRecord();
        const bool shouldLog = raw % 2 == 0;
        auto outcome = fetch("x^2=4", shouldLog, origin);
        ASSERT_TRUE(waitFor(outcome));
        const auto requests = api.requests("/pub_api/steps");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].queryValue("query"), "x^2=4");
        EXPECT_EQ(requests[0].queryValue("origin"), norvalix::originText(origin));
        EXPECT_EQ(requests[0].queryValue("userId"), shouldLog ? "fe" : "nolog");
        // The parameter must be missing altogether; one sent with an empty value would not equal
        // nullopt.
        EXPECT_EQ(requests[0].queryValue("solutionRequest"), std::nullopt);
        // Checked on the raw query because the parsed values cannot show that origin comes last.
        EXPECT_THAT(requests[0].rawQuery, testing::EndsWith("&origin=" + norvalix::originText(origin)));
    }
}

TEST_F(StepsFetchingStrategyTest, HandsOnTheThreeOutcomesUnchanged) {
    // The two flags are false together for a failed request, so a null reply and a failure stay
    // distinguishable.
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool success, nullReply;
        std::optional<std::string> steps;
    };
    const std::string reply = R"({"topic":"Algebra","steps":[]})";
    const std::vector<Case> cases = {
        {"a reply", ScriptedReply::text(reply), true, false, reply},
        {"an empty reply is still a reply", ScriptedReply::text(""), true, false, std::string()},
        {"the null reply", ScriptedReply::text("null"), false, true, std::nullopt},
        {"a failed request", ScriptedReply::empty(500), false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.reply("GET", "/pub_api/steps", c.reply);
        auto outcome = fetch("\\int x dx", true, SolutionOrigin::input);
        ASSERT_TRUE(waitFor(outcome));
        // waitForCall is satisfied by the first call. Running what is left on the main queue gives
        // a wrongly repeated call the chance to show up in the count.
        platform::drainMain();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->success, c.success);
        EXPECT_EQ(outcome->nullReply, c.nullReply);
        // Comparing optionals keeps the empty reply, which holds "", apart from nullopt for the
        // null reply and the failure.
        EXPECT_EQ(outcome->text, c.steps);
    }
}

TEST_F(StepsFetchingStrategyTest, ReadsTheTopicOfAStepsReply) {
    // A readable object or array without a text topic gives nullopt and no record. A bare number
    // or text is valid JSON, yet counts as unreadable like broken input.
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::string> topic;
        bool recorded;
    };
    const std::vector<Case> cases = {
        {"a topic text", R"({"topic":"Algebra","subject":"Equations"})", "Algebra", false},
        {"an empty topic text", R"({"topic":""})", "", false},
        {"no topic", R"({"subject":"Equations"})", std::nullopt, false},
        {"a number as topic", R"({"topic":3})", std::nullopt, false},
        {"a null topic", R"({"topic":null})", std::nullopt, false},
        {"a JSON array", R"([{"topic":"Algebra"}])", std::nullopt, false},
        {"not JSON", "<html>Bad gateway</html>", std::nullopt, true},
        {"an empty text", "", std::nullopt, true},
        {"a bare number", "42", std::nullopt, true},
        {"a bare text", R"("Algebra")", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reporter outlives a case, so records left from an earlier one would spoil the counts
        // of 0 and 2.
        app.recordingCrashReporter().clear();
        platform::ConsoleCapture console;
        EXPECT_EQ(strategy.metadataFromData(c.reply), c.topic);
        // This call folds a missing topic into "", so {"topic":""} and {"topic":3} look alike
        // here; the optional above tells them apart.
        EXPECT_EQ(strategy.getMetadataFromDataWithData(c.reply), c.topic.value_or(""));
        // Each of the two calls records once when the reply cannot be read.
        EXPECT_EQ(app.recordingCrashReporter().records().size(), c.recorded ? 2u : 0u);
        if (c.recorded) {
            EXPECT_EQ(app.recordingCrashReporter().records()[0].error.domain,
                      norvalix::StepsFetchingStrategy::metadataErrorDomain);
            EXPECT_THAT(console.lines(), testing::ElementsAre("Could not deserialize json steps",
                                                              "Could not deserialize json steps"));
        } else {
            EXPECT_TRUE(console.lines().empty());
        }
    }
}

}  // namespace
