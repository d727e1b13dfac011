// The retrier: a 403 starts or joins one token refresh, the waiting requests are re-sent with
// the new token (at most once each), and nothing secret reaches a log.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace networkingtests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using platform::HTTPMethod;
using testsupport::ScriptedReply;

constexpr const char* stepsPath = "/pub_api/steps";
constexpr const char* userPath = "/api/user/info";
constexpr const char* anonymousRefresh = "/api/mobile/token";
constexpr const char* userRefresh = "/refresh";

class NetworkingRefreshTest : public NetworkingFixture {
protected:
    NetworkingRefreshTest() {
        app.settings().setAccessToken("t-old");
        apiStandIn.reply("GET", stepsPath, ScriptedReply::text("steps"));
        apiStandIn.reply("GET", userPath, ScriptedReply::text("user"));
        apiStandIn.enableTokenMode("t1", {stepsPath, userPath});
    }

    void signIn() {
        app.fakeUserAccountModel().setLoggedIn(true);
        app.settings().setConnectedID("user-1");
    }

    static bool waitForAll(const std::vector<std::shared_ptr<Outcome>>& outcomes) {
        return platform::runMainUntil([&] {
            for (const auto& outcome : outcomes) {
                if (outcome->calls == 0) return false;
            }
            return true;
        });
    }
};

TEST_F(NetworkingRefreshTest, A403OnTheAnyTokenSessionRefreshesAnonymouslyAndResendsWithTheNewToken) {
    auto outcome = send(networking.sessionWithAnyToken(), api(stepsPath));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(outcome->text, "steps");
    auto sent = apiStandIn.requests(stepsPath);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].cookie("nx.token"), "t-old");
    EXPECT_EQ(sent[1].cookie("nx.token"), "t2");
    ASSERT_EQ(apiStandIn.requests(anonymousRefresh).size(), 1u);
    EXPECT_EQ(apiStandIn.requests(anonymousRefresh)[0].method, "POST");
    EXPECT_EQ(apiStandIn.requests(anonymousRefresh)[0].cookie("nx.token"), "t-old");
    EXPECT_EQ(apiStandIn.requestCount(userRefresh), 0u);
    EXPECT_EQ(app.settings().accessToken(), "t2");
    EXPECT_TRUE(reporter.containsLine("Request to: " + api(anonymousRefresh)));
    EXPECT_TRUE(reporter.containsLine("Successfully received new access token"));
    EXPECT_TRUE(reporter.containsLine("Refresh was successful: true"));
    EXPECT_FALSE(Access::isRefreshing(networking));
    platform::drainMain();
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(NetworkingRefreshTest, ASignedInUserRefreshesOnThePrivateSession) {
    signIn();
    auto outcome = send(networking.sessionWithPrivateToken(), api(userPath));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(apiStandIn.requestCount(userRefresh), 1u);
    EXPECT_EQ(apiStandIn.requestCount(anonymousRefresh), 0u);
    EXPECT_EQ(apiStandIn.requests(userPath).back().cookie("nx.token"), "t2");
}

// N requests refused at the same moment: one refresh, each re-sent once with the new token and
// completed once. The refresh reply is held until every refusal has joined it.
class SimultaneousRefusalTest : public NetworkingRefreshTest, public ::testing::WithParamInterface<int> {};

TEST_P(SimultaneousRefusalTest, OneRefreshServesEveryWaitingRequest) {
    const auto count = static_cast<std::size_t>(GetParam());
    apiStandIn.holdUntil("GET", stepsPath, count);
    apiStandIn.holdUntil("POST", anonymousRefresh, 1000);
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (std::size_t i = 0; i < count; ++i) outcomes.push_back(send(networking.sessionWithAnyToken(), api(stepsPath)));
    // Every refusal has joined, and the one refresh is waiting at the stand-in.
    ASSERT_TRUE(platform::runMainUntil([&] {
        return Access::waitingForRefresh(networking) == count && apiStandIn.requestCount(anonymousRefresh) == 1;
    }));
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitForAll(outcomes));
    platform::drainMain();

    EXPECT_EQ(apiStandIn.requestCount(anonymousRefresh), 1u);
    auto sent = apiStandIn.requests(stepsPath);
    ASSERT_EQ(sent.size(), 2 * count);
    for (std::size_t i = count; i < sent.size(); ++i) EXPECT_EQ(sent[i].cookie("nx.token"), "t2") << i;
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->success);
        EXPECT_EQ(outcome->text, "steps");
    }
    EXPECT_EQ(reporter.countLines("Refresh was successful: true"), 1u);
    EXPECT_EQ(Access::waitingForRefresh(networking), 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, SimultaneousRefusalTest, ::testing::Values(2, 50));

TEST_F(NetworkingRefreshTest, ARefusedRefreshFailsEveryWaitingRequestWithItsOwn403) {
    apiStandIn.reply("POST", anonymousRefresh, ScriptedReply::json({{"alert", "Please sign in again"}}));
    apiStandIn.holdUntil("GET", stepsPath, 2);
    apiStandIn.holdUntil("POST", anonymousRefresh, 1000);
    auto first = send(networking.sessionWithAnyToken(), api(stepsPath));
    auto second = send(networking.sessionWithAnyToken(), api(stepsPath));
    ASSERT_TRUE(platform::runMainUntil([&] { return Access::waitingForRefresh(networking) == 2; }));
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitForAll({first, second}));
    platform::drainMain();
    for (const auto& outcome : {first, second}) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->success);
        EXPECT_EQ(outcome->status, 403);
    }
    EXPECT_EQ(apiStandIn.requestCount(stepsPath), 2u) << "not re-sent";
    EXPECT_EQ(apiStandIn.requestCount(anonymousRefresh), 1u);
    EXPECT_TRUE(reporter.containsLine("Refresh was successful: false"));
    EXPECT_EQ(app.settings().accessToken(), "t-old");
}

TEST_F(NetworkingRefreshTest, A403AfterTheResendIsDeliveredAsTheFailure) {
    // The refresh issues a token the route never accepts.
    apiStandIn.reply("POST", anonymousRefresh, ScriptedReply::json({{"jwt", "t-useless"}}));
    apiStandIn.reply("GET", "/always403", ScriptedReply::empty(403));
    auto outcome = send(networking.sessionWithAnyToken(), api("/always403"));
    ASSERT_TRUE(waitFor(outcome));
    platform::drainMain();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->status, 403);
    EXPECT_EQ(apiStandIn.requestCount("/always403"), 2u);
    EXPECT_EQ(apiStandIn.requestCount(anonymousRefresh), 1u);
    EXPECT_TRUE(reporter.containsLine("Not retrying: request refused again after a token refresh"));
}

TEST_F(NetworkingRefreshTest, A403OnTheSessionWithoutTokenRefreshesOnceAndResendsOnce) {
    auto outcome = send(networking.sessionWithoutToken(), api(stepsPath));
    ASSERT_TRUE(waitFor(outcome));
    platform::drainMain();
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->status, 403);
    EXPECT_EQ(apiStandIn.requestCount(anonymousRefresh), 1u);
    auto sent = apiStandIn.requests(stepsPath);
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) EXPECT_FALSE(request.cookies.has_value());
}

TEST_F(NetworkingRefreshTest, PrivateSessionWithoutASignedInUserIsNotRetried) {
    auto outcome = send(networking.sessionWithPrivateToken(), api(userPath));
    ASSERT_TRUE(waitFor(outcome));
    platform::drainMain();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->status, 403);
    EXPECT_EQ(apiStandIn.requestCount(userPath), 1u);
    EXPECT_EQ(apiStandIn.requestCount(userRefresh) + apiStandIn.requestCount(anonymousRefresh), 0u);
    EXPECT_TRUE(reporter.containsLine("Skipping endless loop: don't retry token request, user is not logged in."));
}

TEST_F(NetworkingRefreshTest, TheRefreshItselfIsNeverRetried) {
    // Nothing listens where the refresh goes: its transport failure must not start another one.
    testsupport::ServiceStandIn protectedOnly;
    protectedOnly.reply("GET", "/p", ScriptedReply::empty(403));
    constants->apiHostValue = "127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort());
    constants->ocrHostValue = protectedOnly.host();
    auto outcome = send(networking.sessionWithAnyToken(), protectedOnly.baseURL() + "/p");
    ASSERT_TRUE(waitFor(outcome));
    platform::drainMain();
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(protectedOnly.requestCount("/p"), 1u);
    EXPECT_EQ(reporter.countLines("Request to: http://" + constants->apiHostValue + anonymousRefresh), 1u);
    EXPECT_TRUE(reporter.containsLine("Refresh was successful: false"));
    EXPECT_FALSE(reporter.containsLine("Something went wrong"));
}

TEST_F(NetworkingRefreshTest, DestroyingTheClientReleasesRequestsWaitingForARefresh) {
    auto local = std::make_unique<norvalix::Networking>(app, constants);
    apiStandIn.holdUntil("POST", anonymousRefresh, 1000);
    auto outcome = std::make_shared<Outcome>();
    auto request = Access::makeRequest(*local, api(stepsPath), HTTPMethod::get, {}, local->sessionWithAnyToken());
    request->responseText([outcome](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                    const platform::ReplyResult<std::string>& result) {
        ++outcome->calls;
        outcome->success = result.isSuccess();
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return Access::waitingForRefresh(*local) == 1; }));
    local.reset();
    ASSERT_TRUE(waitFor(outcome));
    platform::drainMain();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
}

// How the refresh reply is read, for a signed-in user (so "/refresh" on the private session).
struct RefreshReplyCase {
    const char* name;
    ScriptedReply reply;
    bool refreshed;                          // the waiting request was re-sent and succeeded
    std::optional<std::string> tokenAfter;   // the stored access token afterwards
    bool signedOut;                          // signed out and asked to prompt for sign-in
    const char* line;                        // a log line expected, or ""
};

void PrintTo(const RefreshReplyCase& c, std::ostream* os) { *os << c.name; }

class RefreshReplyTest : public NetworkingRefreshTest, public ::testing::WithParamInterface<RefreshReplyCase> {};

TEST_P(RefreshReplyTest, ReplyDecidesTheOutcome) {
    const RefreshReplyCase& c = GetParam();
    signIn();
    apiStandIn.reply("POST", userRefresh, c.reply);
    auto outcome = send(networking.sessionWithPrivateToken(), api(userPath));
    ASSERT_TRUE(waitFor(outcome));
    platform::drainMain();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->success, c.refreshed);
    EXPECT_EQ(apiStandIn.requestCount(userPath), c.refreshed ? 2u : 1u);
    if (!c.refreshed) {
        EXPECT_EQ(outcome->status, 403);
    }
    EXPECT_EQ(app.settings().accessToken(), c.tokenAfter);
    EXPECT_EQ(app.fakeUserAccountModel().logoutAndPromptCount.load(), c.signedOut ? 1 : 0);
    EXPECT_EQ(app.userWasLoggedOutCount(), c.signedOut ? 1 : 0);
    if (*c.line != '\0') {
        EXPECT_TRUE(reporter.containsLine(c.line)) << c.line;
    }
    EXPECT_TRUE(reporter.containsLine(std::string("Refresh was successful: ") + (c.refreshed ? "true" : "false")));
    EXPECT_EQ(apiStandIn.requestCount(userRefresh), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RefreshReplyTest,
    ::testing::Values(
        RefreshReplyCase{"alert", ScriptedReply::json({{"alert", "Session expired"}}), false, "t-old", false,
                         "Alert from refresh: Session expired"},
        RefreshReplyCase{"jwt", ScriptedReply::json({{"jwt", "t1"}}), true, "t1", false,
                         "Successfully received new access token"},
        RefreshReplyCase{"both", ScriptedReply::json({{"alert", "No"}, {"jwt", "t1"}}), false, "t-old", false,
                         "Alert from refresh: No"},
        RefreshReplyCase{"neither", ScriptedReply::json(nlohmann::json::object()), false, "t-old", false, ""},
        RefreshReplyCase{"jwt not a text", ScriptedReply::json({{"jwt", 7}}), false, "t-old", false, ""},
        RefreshReplyCase{"html 403", ScriptedReply::html("<html>Forbidden</html>", 403), false, std::nullopt, true,
                         ""},
        RefreshReplyCase{"html 500", ScriptedReply::html("<html>Oops</html>", 500), false, "t-old", false, ""},
        RefreshReplyCase{"array 200", ScriptedReply::json(nlohmann::json::array()), false, "t-old", false, ""}),
    [](const ::testing::TestParamInfo<RefreshReplyCase>& param) {
        std::string name = param.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST_F(NetworkingRefreshTest, NoTokenReachesTheCrashReporterOrTheConsole) {
    signIn();
    app.settings().setAccessToken("secret-old-token");
    apiStandIn.enableTokenMode("secret-valid-token", {userPath});
    apiStandIn.setIssuedTokens({"secret-new-token"});
    apiStandIn.reply("GET", "/echo", ScriptedReply::json({{"jwt", "secret-body-jwt"}, {"accessToken", "secret-body-at"}}));
    apiStandIn.reply("GET", "/logout", ScriptedReply::text("bye"));

    auto refreshed = send(networking.sessionWithPrivateToken(), api(userPath));
    auto echoed = send(networking.sessionWithAnyToken(), api("/echo"));
    ASSERT_TRUE(waitForAll({refreshed, echoed}));
    EXPECT_TRUE(refreshed->success);
    EXPECT_EQ(app.settings().accessToken(), "secret-new-token");

    app.settings().setLogoutAccessToken("secret-logout-token");
    auto loggedOut = send(networking.sessionWithPrivateToken(), api("/logout"));
    auto refusedLogin = send(networking.sessionWithoutToken(), api("/mobileLogin"), HTTPMethod::post,
                             {{"email", "a@b.c"}, {"password", "secret-password"}, {"code", "secret-code"},
                              {"code_verifier", "secret-verifier"}});
    ASSERT_TRUE(waitForAll({loggedOut, refusedLogin}));
    platform::drainMain();

    EXPECT_TRUE(reporter.containsLine("Server response 200 from " + api("/echo")));
    EXPECT_THAT(reporter.everything(), Not(HasSubstr("secret-")));
    for (const std::string& line : console.lines()) EXPECT_THAT(line, Not(HasSubstr("secret-")));
    EXPECT_TRUE(reporter.malformedLines().empty());
}

}  // namespace
}  // namespace networkingtests
