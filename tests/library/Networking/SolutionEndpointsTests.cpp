// The solution, verification, suggestion, image, plotting and notice endpoints against the
// loopback stand-in: the exact request each one sends and the outcome of each kind of reply.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "Classes/Utils/Language.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/net/NetErrors.hpp"
#include "support/StepsOutcome.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace networkingtests {
namespace {

using norvalix::SolutionOrigin;
using testsupport::ScriptedReply;
using testsupport::StepsOutcome;

class SolutionEndpointsTest : public NetworkingFixture {
protected:
    // Starts the request and returns at once. The recorder shares ownership of the outcome, so the
    // fields can be read after the completion has run.
    std::shared_ptr<StepsOutcome> steps(const std::string& query, bool shouldLog = true,
                                        SolutionOrigin origin = SolutionOrigin::input, bool onlySolution = false) {
        auto outcome = std::make_shared<StepsOutcome>();
        networking.getSolutionSteps(query, shouldLog, origin, onlySolution, StepsOutcome::recorder(outcome));
        return outcome;
    }
    // Takes the counter by reference because the completion raises it while the main queue runs
    // here. A copy would stay at zero until the ten seconds were over.
    static bool waitCalls(const int& calls) {
        return platform::runMainUntil([&] { return calls > 0; }, std::chrono::seconds(10));
    }
    // Read once for each test, so the expected queries use the language in force when the fixture
    // was built.
    std::string language = norvalix::Language::currentLanguageIdentifier();
};

TEST_F(SolutionEndpointsTest, StepsRequestPathAndQueryAreBuiltInOrder) {
    // A null reply starts no timing log, so the steps request is the only one recorded.
    apiStandIn.reply("GET", "/pub_api/steps", ScriptedReply::text("null"));
    struct Case {
        bool shouldLog;
        SolutionOrigin origin;
        bool onlySolution;
        std::string expectedTail;
    };
    // With shouldLog off the user id becomes nolog instead of fe, and only the last case adds
    // solutionRequest, after origin. The origin is written in lower case without separators, as in
    // notebookcache.
    const std::vector<Case> cases = {
        {true, SolutionOrigin::input, false, "&userId=fe&license=Unlimited&origin=input"},
        {false, SolutionOrigin::notebookCache, false, "&userId=nolog&license=Unlimited&origin=notebookcache"},
        {true, SolutionOrigin::sharedLink, true,
         "&userId=fe&license=Unlimited&origin=sharedlink&solutionRequest=SolutionOnly"},
    };
    for (const Case& c : cases) {
        apiStandIn.clearRecord();
        auto outcome = steps("x^2", c.shouldLog, c.origin, c.onlySolution);
        ASSERT_TRUE(waitCalls(outcome->calls));
        auto recorded = apiStandIn.requests("/pub_api/steps");
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, "GET");
        // Compares the raw query, so the order of the parameters and the encoding both count: x^2
        // has to arrive as x%5E2.
        EXPECT_EQ(recorded[0].rawQuery, "query=x%5E2&language=" + language + c.expectedTail);
        EXPECT_TRUE(recorded[0].cookies.has_value()) << "the any-token session sends its cookies";
    }
}

TEST_F(SolutionEndpointsTest, UserTextArrivesIntactAtTheService) {
    apiStandIn.reply("GET", "/pub_api/steps", ScriptedReply::text("{}"));
    apiStandIn.reply("GET", "/api/verifySolution", ScriptedReply::text("ok"));
    apiStandIn.reply("GET", "/suggest", ScriptedReply::json(nlohmann::json::array()));
    // Holds characters that mean something in a query: a bare & would split the value, # would
    // start a fragment, + could be read as a space and % would begin an escape. The accented
    // letter covers text outside ASCII.
    const std::string text = "a+b&c=d % \u00e9 / 1?2\t#";
    auto outcome = steps(text);
    int verified = 0;
    networking.verify(text, "x=1&y", SolutionOrigin::ocr, [&](bool, const std::optional<std::string>&) { ++verified; });
    int suggested = 0;
    networking.querySuggestions(text, [&](bool, const auto&) { ++suggested; });
    // The three replies may come in any order, so the wait ends only when all of them have been
    // handled.
    ASSERT_TRUE(platform::runMainUntil([&] { return outcome->calls > 0 && verified > 0 && suggested > 0; }));
    ASSERT_EQ(apiStandIn.requestCount("/pub_api/steps"), 1u) << reporter.everything();
    ASSERT_EQ(apiStandIn.requestCount("/api/verifySolution"), 1u) << reporter.everything();
    ASSERT_EQ(apiStandIn.requestCount("/suggest"), 1u) << reporter.everything();

    const auto stepsRequest = apiStandIn.requests("/pub_api/steps").at(0);
    // Compares the decoded value, so it asks whether the text survives the round trip and not how
    // it was escaped.
    EXPECT_EQ(stepsRequest.queryValue("query"), text);
    const auto verify = apiStandIn.requests("/api/verifySolution").at(0);
    EXPECT_EQ(verify.queryValue("problem"), text);
    EXPECT_EQ(verify.queryValue("solution"), "x=1&y");
    EXPECT_EQ(verify.queryValue("origin"), "ocr");
    EXPECT_EQ(verify.queryValue("language"), language);
    const auto suggest = apiStandIn.requests("/suggest").at(0);
    // rfind with position 0 only matches at the start, which makes this a prefix test. It fixes
    // the order of the parameters and leaves the encoded text to the next check.
    EXPECT_EQ(suggest.rawQuery.rfind("userId=mobile&language=" + language + "&query=", 0), 0u) << suggest.rawQuery;
    EXPECT_EQ(suggest.queryValue("query"), text);
}

TEST_F(SolutionEndpointsTest, StepsOutcomeTable) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        // nullReply tells the service's literal null apart from a failed request. Both have
        // success false.
        bool success, nullReply;
        std::optional<std::string> text;
        bool timingLog;
    };
    const std::string full = R"({"subject":"Algebra","topic":"Quadratics","subtopic":"Roots","isFromCache":true})";
    // Only the exact body null counts as a null reply. NULL, null with spaces around it and an
    // empty body are successes passed on unchanged. The timing log depends on something else,
    // whether the body is a JSON object, so [1] succeeds without one.
    const std::vector<Case> cases = {
        {"exactly null", ScriptedReply::text("null"), false, true, std::nullopt, false},
        {"NULL is text", ScriptedReply::text("NULL"), true, false, "NULL", false},
        {"spaced null is text", ScriptedReply::text(" null "), true, false, " null ", false},
        {"empty is a success", ScriptedReply::text(""), true, false, "", false},
        {"object without metadata", ScriptedReply::text("{}"), true, false, "{}", true},
        {"object with metadata", ScriptedReply::text(full), true, false, full, true},
        {"JSON array is not an object", ScriptedReply::text("[1]"), true, false, "[1]", false},
        {"refused", ScriptedReply::text("{}", 500), false, false, std::nullopt, false},
    };
    apiStandIn.reply("POST", "/detailedLog", ScriptedReply::empty());
    for (const Case& c : cases) {
        apiStandIn.clearRecord();
        // Log lines from the previous case would otherwise be counted again below.
        reporter.clear();
        apiStandIn.reply("GET", "/pub_api/steps", c.reply);
        auto outcome = steps("q", true);
        ASSERT_TRUE(waitCalls(outcome->calls)) << c.name;
        EXPECT_EQ(outcome->success, c.success) << c.name;
        EXPECT_EQ(outcome->nullReply, c.nullReply) << c.name;
        EXPECT_EQ(outcome->text, c.text) << c.name;
        // The timing log is started before the completion runs: its request line is written.
        EXPECT_EQ(reporter.countLines("Request to: " + api("/detailedLog")), c.timingLog ? 1u : 0u) << c.name;
    }
}

TEST_F(SolutionEndpointsTest, TimingLogCarriesTheMetadataAndTheRawQuery) {
    struct Case {
        std::string reply;
        std::string subject, topic, subtopic;
        std::optional<std::string> cached;
    };
    // The three text fields are sent as empty strings when they are missing or of the wrong type,
    // as with subject 3. The cached field is left out unless isFromCache is a real boolean, so the
    // text "true" gives no field at all.
    const std::vector<Case> cases = {
        {"{}", "", "", "", std::nullopt},
        {R"({"subject":"Algebra","topic":"Quadratics","subtopic":"Roots","isFromCache":true})", "Algebra",
         "Quadratics", "Roots", "true"},
        {R"({"subject":3,"isFromCache":"true"})", "", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        apiStandIn.clearRecord();
        apiStandIn.reply("GET", "/pub_api/steps", ScriptedReply::text(c.reply));
        apiStandIn.reply("POST", "/detailedLog", ScriptedReply::empty());
        // shouldLog is false and the timing log is still expected, so that argument does not
        // switch it off.
        auto outcome = steps("x+1 & y", false, SolutionOrigin::example);
        ASSERT_TRUE(waitCalls(outcome->calls));
        ASSERT_TRUE(platform::runMainUntil([&] { return apiStandIn.requestCount("/detailedLog") == 1; })) << c.reply;
        const auto log = apiStandIn.requests("/detailedLog").at(0);
        EXPECT_EQ(log.formValue("type"), "Solutions");
        EXPECT_EQ(log.formValue("info1"), "SolutionResponseTiming");
        EXPECT_EQ(log.formValue("info2"), "Successful");
        EXPECT_EQ(log.formValue("query"), "x+1 & y") << "the raw query, not the encoded one";
        EXPECT_EQ(log.formValue("subject"), c.subject);
        EXPECT_EQ(log.formValue("topic"), c.topic);
        EXPECT_EQ(log.formValue("subtopic"), c.subtopic);
        EXPECT_EQ(log.formValue("cached"), c.cached) << c.reply;
        EXPECT_EQ(log.formValue("offline"), std::nullopt);
        const auto elapsed = log.formValue("responseTimeMs");
        ASSERT_TRUE(elapsed.has_value());
        // The real clock runs here, so only the sign can be checked. The next test pins down the
        // exact value.
        EXPECT_GE(std::stoll(*elapsed), 0);
    }
}

TEST_F(SolutionEndpointsTest, TimingLogMeasuresOnTheDispatchClock) {
    auto clock = std::make_shared<platform::ManualClock>();
    // Installed before the request, so that the start and the end of the measurement come from the
    // same clock.
    platform::setDispatchClockForTesting(clock);
    apiStandIn.reply("GET", "/pub_api/steps", ScriptedReply::text("{}"));
    // Keeps the reply back until the clock has been moved, so that the whole advance falls inside
    // the measured time.
    apiStandIn.holdUntil("GET", "/pub_api/steps", 2);
    auto outcome = steps("q");
    // Moving the clock before the request is under way could put the advance ahead of the start
    // time.
    ASSERT_TRUE(apiStandIn.waitForRequests(1));
    // That is 1234.9 milliseconds: truncation gives 1234, while rounding would give 1235.
    clock->advance(std::chrono::microseconds(1'234'900));
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitCalls(outcome->calls));
    // Can be dropped here because the log is started before the completion runs, so the elapsed
    // time has already been taken.
    platform::setDispatchClockForTesting(nullptr);
    ASSERT_TRUE(platform::runMainUntil([&] { return apiStandIn.requestCount("/detailedLog") == 1; }));
    // Truncated toward zero to whole milliseconds.
    EXPECT_EQ(apiStandIn.requests("/detailedLog").at(0).formValue("responseTimeMs"), "1234");
}

TEST_F(SolutionEndpointsTest, VerifyOutcomeTable) {
    struct Case {
        ScriptedReply reply;
        bool success;
        std::optional<std::string> text;
        std::size_t nullLines;
    };
    // Unlike the steps endpoint, an empty body counts as a null answer here. Both null forms write
    // one log line, while a refused request fails without it.
    const std::vector<Case> cases = {
        {ScriptedReply::text("correct"), true, "correct", 0},
        {ScriptedReply::text("null"), false, std::nullopt, 1},
        {ScriptedReply::text(""), false, std::nullopt, 1},
        {ScriptedReply::text("correct", 500), false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        reporter.clear();
        apiStandIn.reply("GET", "/api/verifySolution", c.reply);
        int calls = 0;
        // Starts as true, so the failing cases prove that the completion delivered false.
        bool success = true;
        std::optional<std::string> text;
        networking.verify("p", "s", SolutionOrigin::input, [&](bool ok, const std::optional<std::string>& reply) {
            ++calls;
            success = ok;
            text = reply;
        });
        ASSERT_TRUE(waitCalls(calls));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(success, c.success) << c.reply.body;
        EXPECT_EQ(text, c.text) << c.reply.body;
        EXPECT_EQ(reporter.countLines("Null response from verify solution."), c.nullLines) << c.reply.body;
    }
}

TEST_F(SolutionEndpointsTest, SuggestionsTable) {
    const nlohmann::json good = {{"display", "x^2"}, {"search", "x^2"}, {"priority", 1}, {"pop", 3}, {"nornalPop", 0.5}};
    // Differs in kind only at priority, which is text instead of a number. That is enough for the
    // element to be rejected.
    const nlohmann::json bad = {{"display", "y"}, {"search", "y"}, {"priority", "1"}, {"pop", 3}, {"nornalPop", 0.5}};
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool success;
        std::size_t count;
        bool consoleLine;
    };
    // An element that is an object with a wrong field is skipped and the rest are kept, so good
    // and bad together give one suggestion. An element that is no object, or a body that is no
    // array, fails the whole reply and writes the console line. A refused request fails too, but
    // without that line.
    const std::vector<Case> cases = {
        {"empty array", ScriptedReply::json(nlohmann::json::array()), true, 0, false},
        {"object and number", ScriptedReply::json(nlohmann::json::array({good, 1})), false, 0, true},
        {"good and rejected", ScriptedReply::json(nlohmann::json::array({good, bad})), true, 1, false},
        {"object, not array", ScriptedReply::json(good), false, 0, true},
        {"refused", ScriptedReply::json(nlohmann::json::array({good}), 500), false, 0, false},
    };
    for (const Case& c : cases) {
        platform::ConsoleCapture console;
        apiStandIn.reply("GET", "/suggest", c.reply);
        int calls = 0;
        // Starts as false, so the empty array case proves that success was reported for a list
        // with nothing in it.
        bool success = false;
        std::optional<std::vector<norvalix::Suggestion>> list;
        networking.querySuggestions("x", [&](bool ok, const std::optional<std::vector<norvalix::Suggestion>>& found) {
            ++calls;
            success = ok;
            list = found;
        });
        ASSERT_TRUE(waitCalls(calls)) << c.name;
        EXPECT_EQ(success, c.success) << c.name;
        // A list is passed exactly when the call succeeds, and an empty array gives an empty list
        // and not a missing one.
        EXPECT_EQ(list.has_value(), c.success) << c.name;
        if (list) {
            ASSERT_EQ(list->size(), c.count) << c.name;
            if (c.count == 1) {
                EXPECT_EQ(list->front().display, "x^2");
            }
        }
        EXPECT_EQ(console.contains("didn't get suggestion objects as JSON from API"), c.consoleLine) << c.name;
    }
}

TEST_F(SolutionEndpointsTest, HasWebNotesTable) {
    // The comparison ignores case but does not trim, so tRuE is a yes and true with a trailing
    // space is a no. With status 500 even the body true gives false.
    const std::vector<std::pair<ScriptedReply, bool>> cases = {
        {ScriptedReply::text("true"), true},   {ScriptedReply::text("TRUE"), true},
        {ScriptedReply::text("tRuE"), true},   {ScriptedReply::text("true "), false},
        {ScriptedReply::text("false"), false}, {ScriptedReply::text("true", 500), false},
    };
    app.fakeUserAccountModel().setLoggedIn(true);
    for (const auto& [reply, expected] : cases) {
        apiStandIn.reply("GET", "/api/hasWebNotes", reply);
        int calls = 0;
        // Starts as the opposite of the expected answer, so a completion that did not pass the
        // right value fails in either direction.
        bool hasNotes = !expected;
        networking.hasWebNotes([&](bool answer) {
            ++calls;
            hasNotes = answer;
        });
        ASSERT_TRUE(waitCalls(calls));
        EXPECT_EQ(hasNotes, expected) << reply.body << " " << reply.status;
    }
}

TEST_F(SolutionEndpointsTest, PlotInfoPostsTheGraphAndTreatsNullAsFailure) {
    struct Case {
        ScriptedReply reply;
        bool success;
        std::size_t nullLines;
    };
    // An empty body is treated like null: the call fails and one line is logged. Status 500 fails
    // without that line.
    const std::vector<Case> cases = {{ScriptedReply::text("{\"plot\":1}"), true, 0},
                                     {ScriptedReply::text("null"), false, 1},
                                     {ScriptedReply::text(""), false, 1},
                                     {ScriptedReply::text("x", 500), false, 0}};
    for (const Case& c : cases) {
        apiStandIn.clearRecord();
        reporter.clear();
        apiStandIn.reply("POST", "/pub_api/graph/plottingInfo", c.reply);
        int calls = 0;
        // middle starts as true because each case expects false, which an untouched variable must
        // not satisfy.
        bool success = false, middle = true;
        // The false passed here shows up as userId=nolog in the query. The graph holds an & and an
        // = so that the form encoding is put to the test.
        networking.getPlotInfo("{\"g\":\"y=x&z\"}", false, [&](bool ok, bool flag, const std::optional<std::string>&) {
            ++calls;
            success = ok;
            middle = flag;
        });
        ASSERT_TRUE(waitCalls(calls));
        EXPECT_EQ(success, c.success);
        EXPECT_FALSE(middle);
        EXPECT_EQ(reporter.countLines("Null response from plottingInfo."), c.nullLines);
        const auto recorded = apiStandIn.requests("/pub_api/graph/plottingInfo").at(0);
        EXPECT_EQ(recorded.rawQuery, "origin=mobile&userId=nolog");
        // The decoded form value has to equal the text passed in. An unescaped & would have cut it
        // off after x.
        EXPECT_EQ(recorded.formValue("userGraph"), "{\"g\":\"y=x&z\"}");
    }
}

TEST_F(SolutionEndpointsTest, DismissNotificationPostsTheKey) {
    app.fakeUserAccountModel().setLoggedIn(true);
    apiStandIn.reply("POST", "/api/user/dismissNotification", ScriptedReply::empty());
    networking.dismissNotification("welcome&1");
    ASSERT_TRUE(apiStandIn.waitForRequests(1));
    EXPECT_EQ(apiStandIn.requests("/api/user/dismissNotification").at(0).formValue("notificationKey"), "welcome&1");
}

TEST_F(SolutionEndpointsTest, ImageIsBase64AndTheTaskReturnsBeforeTheReply) {
    // The explicit length is needed because the data contains a zero byte, where a plain C string
    // would end. The eight bytes of the PNG signature plus 0x00 and 0xff make 10.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
    apiStandIn.reply("GET", "/img/step1.png", ScriptedReply::text(bytes));
    // With the reply held back the task cannot have finished, so the check right after the call
    // does not depend on timing.
    apiStandIn.holdUntil("GET", "/img/step1.png", 2);
    auto task = networking.requestImage("/img/step1.png?id=7 b", 320);
    EXPECT_FALSE(task.isCompleted());
    ASSERT_TRUE(apiStandIn.waitForRequests(1));
    apiStandIn.releaseHeld();
    ASSERT_TRUE(platform::runMainUntil([&] { return task.isCompleted(); }));
    // Guards the dereference in the next line.
    ASSERT_NE(task.result(), nullptr);
    EXPECT_EQ(*task.result(), platform::base64Encode(std::string_view(bytes)));
    const auto recorded = apiStandIn.requests().at(0);
    EXPECT_EQ(recorded.path, "/img/step1.png");
    // The query that came with the URL is kept and its space is escaped, and the width is appended
    // with & because a query is already there.
    EXPECT_EQ(recorded.rawQuery, "id=7%20b&width=320");
}

TEST_F(SolutionEndpointsTest, ImageFailureCarriesTheRequestError) {
    auto task = networking.requestImage("/img/missing.png?id=1", 10);
    ASSERT_TRUE(platform::runMainUntil([&] { return task.isCompleted(); }));
    ASSERT_TRUE(task.error().has_value());
    // The status code is read back out of the error, so callers can tell a refused image from a
    // lost connection.
    EXPECT_EQ(platform::ResponseValidationError::statusCode(*task.error()), 404);
}

TEST_F(SolutionEndpointsTest, ImageURLThatIsNotHostRelativeIsRefusedAndNothingIsSent) {
    // None of these starts with a slash. Appended directly to the host, the first would turn that
    // host into user information, the second would extend its name and the third would run into
    // it, so each would point somewhere other than a path on the API host.
    for (const std::string url : {"@elsewhere.example/x?a=1", ".elsewhere.example/x?a=1", "img/x?a=1", ""}) {
        auto task = networking.requestImage(url, 10);
        // The refusal comes through the task like other errors, so the caller needs only one way
        // of handling failure.
        ASSERT_TRUE(platform::runMainUntil([&] { return task.isCompleted(); })) << url;
        ASSERT_TRUE(task.error().has_value()) << url;
        EXPECT_EQ(task.error()->domain, platform::URLError::domain);
        EXPECT_EQ(task.error()->code, platform::URLError::badURL);
    }
    // No request line and no recorded request together show that the URL was turned down before
    // the request stage.
    EXPECT_FALSE(reporter.containsLine("Request to:"));
    EXPECT_TRUE(apiStandIn.requests().empty());
}

TEST(ParseJsonStepsTest, Table) {
    struct Case {
        std::string text;
        bool parses;
        std::optional<std::string> subject, topic, subtopic;
        bool cached;
    };
    // Only a JSON object parses, so an array, null and broken text all give no result. Inside an
    // object a field of the wrong type does not fail the parse: the subject 1 and the null topic
    // are left empty, and isFromCache sent as 1 counts as not cached.
    const std::vector<Case> cases = {
        {"[1,2]", false, {}, {}, {}, false},
        {"not json", false, {}, {}, {}, false},
        {"", false, {}, {}, {}, false},
        {"null", false, {}, {}, {}, false},
        {"{}", true, {}, {}, {}, false},
        {R"({"subject":"A","topic":"B","subtopic":"C","isFromCache":true})", true, "A", "B", "C", true},
        {R"({"subject":1,"topic":null,"isFromCache":1})", true, {}, {}, {}, false},
    };
    // parseJsonSteps needs no request; a bare client over a fake application serves.
    testsupport::ServiceStandIn api, ocr;
    testsupport::FakeApplication app;
    auto& networking = app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(api, ocr));
    for (const Case& c : cases) {
        auto parsed = networking.parseJsonSteps(c.text);
        ASSERT_EQ(parsed.has_value(), c.parses) << c.text;
        // Without a result there are no fields to compare, and reading through the empty optional
        // would be undefined.
        if (!parsed) continue;
        EXPECT_EQ(parsed->subject, c.subject) << c.text;
        EXPECT_EQ(parsed->topic, c.topic) << c.text;
        EXPECT_EQ(parsed->subtopic, c.subtopic) << c.text;
        EXPECT_EQ(parsed->cached, c.cached) << c.text;
    }
}

}  // namespace
}  // namespace networkingtests
