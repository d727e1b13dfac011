// The retrier: a 403 starts or joins one token refresh, the waiting requests are re-sent with
// the new token (at most once each), and nothing secret reaches a log.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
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

// Plays out what happens when the service refuses a token: the first 403 starts a refresh, later
// ones join it, and the requests are then re-sent or failed. The fixture stores an expired token,
// and the scripted service accepts another. Tests that need a fixed order hold replies back, run
// the main loop until the client reports the expected number of waiting requests, and then release
// them. Before final counts most tests also drain the main loop, so that a second completion or a
// stray re-send would be seen. The path of the refresh depends on whether a user is signed in.
constexpr const char* stepsPath = "/pub_api/steps";
constexpr const char* userPath = "/api/user/info";
constexpr const char* anonymousRefresh = "/api/mobile/token";
constexpr const char* userRefresh = "/refresh";

class NetworkingRefreshTest : public NetworkingFixture {
protected:
    // The stored "t-old" is not the "t1" the service accepts, so the first request with a token to
    // either route gets a 403. In this mode a refresh makes the service issue and accept the next
    // token, "t2".
    NetworkingRefreshTest() {
        app.settings().setAccessToken("t-old");
        apiStandIn.reply("GET", stepsPath, ScriptedReply::text("steps"));
        apiStandIn.reply("GET", userPath, ScriptedReply::text("user"));
        apiStandIn.enableTokenMode("t1", {stepsPath, userPath});
    }

    // Sets the account state as well as the stored user ID. Tests without this call refresh on the
    // anonymous path, those with it on "/refresh". The access token stays "t-old".
    void signIn() {
        app.fakeUserAccountModel().setLoggedIn(true);
        app.settings().setConnectedID("user-1");
    }

    // Returns as soon as each request has completed at least once. A request completed twice
    // passes here too, so the tests check for exactly one call themselves.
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
    // The refused attempt and the re-send. The cookies below tell them apart: the old token first,
    // then the one the refresh brought.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].cookie("nx.token"), "t-old");
    EXPECT_EQ(sent[1].cookie("nx.token"), "t2");
    ASSERT_EQ(apiStandIn.requests(anonymousRefresh).size(), 1u);
    EXPECT_EQ(apiStandIn.requests(anonymousRefresh)[0].method, "POST");
    // The refresh itself goes out with the expired token, which is still the stored one at that
    // moment.
    EXPECT_EQ(apiStandIn.requests(anonymousRefresh)[0].cookie("nx.token"), "t-old");
    EXPECT_EQ(apiStandIn.requestCount(userRefresh), 0u);
    EXPECT_EQ(app.settings().accessToken(), "t2");
    EXPECT_TRUE(reporter.containsLine("Request to: " + api(anonymousRefresh)));
    EXPECT_TRUE(reporter.containsLine("Successfully received new access token"));
    EXPECT_TRUE(reporter.containsLine("Refresh was successful: true"));
    EXPECT_FALSE(Access::isRefreshing(networking));
    // A second completion might still be queued when the first one ends the wait; draining makes
    // it count.
    platform::drainMain();
    EXPECT_EQ(outcome->calls, 1);
}

// Same flow as above, but for a signed-in user the refresh must go to "/refresh" and leave the
// anonymous path untouched.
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
    // Holds the refusals until the last request has arrived, so that they come back together and
    // none is sent after the refresh.
    apiStandIn.holdUntil("GET", stepsPath, count);
    // The threshold of 1000 is never reached, so the refresh reply waits for releaseHeld.
    apiStandIn.holdUntil("POST", anonymousRefresh, 1000);
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (std::size_t i = 0; i < count; ++i) outcomes.push_back(send(networking.sessionWithAnyToken(), api(stepsPath)));
    // Every refusal has joined, and the one refresh is waiting at the stand-in.
    ASSERT_TRUE(platform::runMainUntil([&] {
        // Both conditions are needed: the first shows that the refusals were handled by the
        // client, the second that the refresh has really reached the service.
        return Access::waitingForRefresh(networking) == count && apiStandIn.requestCount(anonymousRefresh) == 1;
    }));
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitForAll(outcomes));
    platform::drainMain();

    EXPECT_EQ(apiStandIn.requestCount(anonymousRefresh), 1u);
    auto sent = apiStandIn.requests(stepsPath);
    ASSERT_EQ(sent.size(), 2 * count);
    // The first attempts were all received before any re-send, so the second half of the list
    // holds just the re-sends. With 2 requests these are entries 2 and 3.
    for (std::size_t i = count; i < sent.size(); ++i) EXPECT_EQ(sent[i].cookie("nx.token"), "t2") << i;
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->success);
        EXPECT_EQ(outcome->text, "steps");
    }
    EXPECT_EQ(reporter.countLines("Refresh was successful: true"), 1u);
    EXPECT_EQ(Access::waitingForRefresh(networking), 0u);
}

// 2 is the smallest number that has to share a refresh; 50 puts many in the queue at once.
INSTANTIATE_TEST_SUITE_P(Counts, SimultaneousRefusalTest, ::testing::Values(2, 50));

// Many requests refused at once for one expired token, with the refresh answering at once: the
// refusals arrive before, during and after the refresh, yet there is exactly one refresh and every
// request succeeds. Several rounds, each with a new expiry.
TEST_F(NetworkingRefreshTest, ManyConcurrentRefusalsOfOneExpiryCauseOneRefresh) {
    constexpr std::size_t count = 50;
    constexpr int rounds = 8;
    // Needed because half of the requests use the private session, which does not retry without a
    // signed-in user.
    signIn();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The service lets the token the client holds expire.
        apiStandIn.enableTokenMode("expiry-" + std::to_string(round), {stepsPath, userPath});
        // Clears the requests seen so far, so the path counts below cover one round. Refreshes are
        // compared with the count taken next instead.
        apiStandIn.clearRecord();
        const std::size_t refreshesBefore = apiStandIn.refreshCount();
        const auto tokenBefore = app.settings().accessToken();
        std::vector<std::shared_ptr<Outcome>> outcomes;
        for (std::size_t i = 0; i < count; ++i) {
            // Even requests go out on the private session and odd ones on the other, 25 each. Both
            // sessions must share the one refresh.
            outcomes.push_back(send(i % 2 == 0 ? networking.sessionWithPrivateToken() : networking.sessionWithAnyToken(),
                                    api(i % 2 == 0 ? userPath : stepsPath)));
        }
        ASSERT_TRUE(waitForAll(outcomes));
        platform::drainMain();
        EXPECT_EQ(apiStandIn.refreshCount(), refreshesBefore + 1);
        for (const auto& outcome : outcomes) {
            EXPECT_EQ(outcome->calls, 1);
            EXPECT_TRUE(outcome->success) << outcome->status.value_or(0);
        }
        const std::string token = apiStandIn.currentToken();
        EXPECT_EQ(app.settings().accessToken(), token);
        for (const char* path : {stepsPath, userPath}) {
            // Sent first with the expired token, or (first or again) with the one fresh token.
            for (const auto& request : apiStandIn.requests(path)) {
                // Any third token would mean that a second refresh had replaced the first one's
                // result during the round.
                EXPECT_TRUE(request.cookie("nx.token") == tokenBefore || request.cookie("nx.token") == token) << path;
            }
        }
        // An upper bound, not an exact number: a request that goes out after the refresh already
        // carries the fresh token and is sent only once. With 50 requests there can be at most 100
        // sends.
        EXPECT_LE(apiStandIn.requestCount(stepsPath) + apiStandIn.requestCount(userPath), 2 * count);
        EXPECT_FALSE(Access::isRefreshing(networking));
    }
}

// A refusal that arrives after the refresh it belongs to has finished: the request is re-sent with
// the token that refresh brought, and no second refresh replaces it.
TEST_F(NetworkingRefreshTest, ALateRefusalIsResentWithTheCurrentTokenWithoutARefresh) {
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Changing the accepted token makes the stored one stale again, so each round starts with
        // a new expiry.
        apiStandIn.enableTokenMode("expiry-" + std::to_string(round), {stepsPath, userPath});
        apiStandIn.clearRecord();
        const std::size_t refreshesBefore = apiStandIn.refreshCount();
        const auto tokenBefore = app.settings().accessToken();
        // Refused on arrival (its token has expired), but the refusal is held back.
        apiStandIn.holdUntil("GET", stepsPath, 1000);
        auto late = send(networking.sessionWithAnyToken(), api(stepsPath));
        // The late request must have reached the service before the next one is sent. Otherwise it
        // might leave after the refresh with the fresh token and never be refused.
        ASSERT_TRUE(apiStandIn.waitForRequests(1));
        // Another request meets the same expiry and completes the refresh.
        auto early = send(networking.sessionWithAnyToken(), api(userPath));
        // Completes the refresh while the late refusal is still held, which is the order this test
        // is about.
        ASSERT_TRUE(waitFor(early));
        EXPECT_TRUE(early->success);
        const std::string fresh = apiStandIn.currentToken();
        ASSERT_EQ(app.settings().accessToken(), fresh);

        // Only now does the client see a 403 for the old token, although a newer one is already
        // stored.
        apiStandIn.releaseHeld();
        ASSERT_TRUE(waitFor(late));
        platform::drainMain();
        EXPECT_TRUE(late->success);
        EXPECT_EQ(late->calls, 1);
        // The client has to compare the token the request was sent with and the stored one; a
        // refresh started for any 403 would make this two.
        EXPECT_EQ(apiStandIn.refreshCount(), refreshesBefore + 1) << "one refresh for the one expiry";
        auto sent = apiStandIn.requests(stepsPath);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].cookie("nx.token"), tokenBefore);
        // The re-send takes the token that the other request's refresh stored.
        EXPECT_EQ(sent[1].cookie("nx.token"), fresh);
        EXPECT_EQ(app.settings().accessToken(), fresh);
    }
}

// Refused with the token that is still current after one re-send: a failure, and no refresh.
TEST_F(NetworkingRefreshTest, ARefusalWithTheCurrentTokenAfterAResendStartsNoRefresh) {
    // Accepted once the refresh brought t2, then refused although t2 stays current.
    apiStandIn.reply("POST", anonymousRefresh, ScriptedReply::json({{"jwt", "t2"}}));
    // Both attempts are refused whatever token they carry, so the second refusal meets "t2" while
    // that is still the stored token.
    apiStandIn.replySequence("GET", "/flaky", {ScriptedReply::empty(403), ScriptedReply::empty(403)});
    auto outcome = send(networking.sessionWithAnyToken(), api("/flaky"));
    ASSERT_TRUE(waitFor(outcome));
    platform::drainMain();
    EXPECT_FALSE(outcome->success);
    // The refusal of the re-send must not start another refresh, or a route that always refuses
    // would keep the client going round.
    EXPECT_EQ(apiStandIn.requestCount(anonymousRefresh), 1u);
    auto sent = apiStandIn.requests("/flaky");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].cookie("nx.token"), "t2");
}

// While a refresh is out the account changes: its token belongs to nobody now. It is not stored,
// the requests that waited for it fail with their own refusal instead of going out again, and
// nothing later carries it.
struct AccountChangeCase {
    const char* name;
    // Runs while the refresh reply is held back, after both requests have joined the wait.
    std::function<void(testsupport::FakeApplication&)> change;
    ScriptedReply refreshReply;
    // The token that must be stored at the end, or nullopt for none. The later request to "/after"
    // must carry the same one as its cookie.
    std::optional<std::string> tokenAfter;
    // The token set aside at sign-out, here the one the first account held.
    std::optional<std::string> logoutTokenAfter;
};

// GoogleTest finds this overload by the type of its argument and prints the case name instead of
// the bytes of the struct.
void PrintTo(const AccountChangeCase& c, std::ostream* os) { *os << c.name; }

class AccountChangeDuringRefreshTest : public NetworkingRefreshTest,
                                       public ::testing::WithParamInterface<AccountChangeCase> {};

TEST_P(AccountChangeDuringRefreshTest, TheRefreshedTokenIsDroppedAndTheWaitingRequestsFail) {
    const AccountChangeCase& c = GetParam();
    signIn();
    apiStandIn.reply("POST", userRefresh, c.refreshReply);
    apiStandIn.reply("GET", "/after", ScriptedReply::text("ok"));
    // Keeps the refresh open until releaseHeld, so the account change is certain to fall in
    // between.
    apiStandIn.holdUntil("POST", userRefresh, 1000);
    auto privateRequest = send(networking.sessionWithPrivateToken(), api(userPath));
    auto anyTokenRequest = send(networking.sessionWithAnyToken(), api(stepsPath));
    // Waits for the private and the other session to join the same refresh. Changing the account
    // earlier could let a request go out for the new account, which is a different situation.
    ASSERT_TRUE(platform::runMainUntil([&] {
        return Access::waitingForRefresh(networking) == 2 && apiStandIn.requestCount(userRefresh) == 1;
    }));
    c.change(app);
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitForAll({privateRequest, anyTokenRequest}));
    platform::drainMain();

    for (const auto& outcome : {privateRequest, anyTokenRequest}) {
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->success);
        // Each caller gets the 403 of its own request, not an error about the refresh.
        EXPECT_EQ(outcome->status, 403);
    }
    // A re-send would carry out a request of the former account with the credentials of the new
    // one.
    EXPECT_EQ(apiStandIn.requestCount(userPath), 1u) << "not re-sent";
    EXPECT_EQ(apiStandIn.requestCount(stepsPath), 1u) << "not re-sent";
    EXPECT_EQ(app.settings().accessToken(), c.tokenAfter);
    EXPECT_EQ(app.settings().logoutAccessToken(), c.logoutTokenAfter);
    // A refused refresh normally signs the user out. Here the refusal concerns the former account,
    // so it must not touch the new one.
    EXPECT_EQ(app.fakeUserAccountModel().logoutAndPromptCount.load(), 0) << "the new account is not signed out";
    EXPECT_FALSE(Access::isRefreshing(networking));
    EXPECT_FALSE(reporter.containsLine("Successfully received new access token"));

    auto after = send(networking.sessionWithAnyToken(), api("/after"));
    ASSERT_TRUE(waitFor(after));
    ASSERT_EQ(apiStandIn.requests("/after").size(), 1u);
    // For "signed_out" the expected value is nullopt, so the request must go out without a token
    // cookie.
    EXPECT_EQ(apiStandIn.requests("/after")[0].cookie("nx.token"), c.tokenAfter);
}

// The settings drop the access token and keep it as the logout token, which is why the cases
// expect "t-old" there. The account model is switched separately.
void signOut(testsupport::FakeApplication& app) {
    app.settings().logout();
    app.fakeUserAccountModel().setLoggedIn(false);
}

// Signs out first, so that "t-old" moves to the logout token before "t-other" takes its place.
void signInAnotherUser(testsupport::FakeApplication& app) {
    signOut(app);
    app.settings().setAccessToken("t-other");
    app.settings().setConnectedID("user-2");
    app.fakeUserAccountModel().setLoggedIn(true, "user-2");
}

// The first three cases bring a usable new token that must be dropped. The last brings a 403,
// which must not harm the account that signed in meanwhile.
INSTANTIATE_TEST_SUITE_P(
    Changes, AccountChangeDuringRefreshTest,
    ::testing::Values(
        AccountChangeCase{"signed_out", signOut, ScriptedReply::json({{"jwt", "t-refreshed"}}), std::nullopt, "t-old"},
        AccountChangeCase{"another_user_signed_in",
                          signInAnotherUser,
                          ScriptedReply::json({{"jwt", "t-refreshed"}}), "t-other", "t-old"},
        AccountChangeCase{"same_user_signed_in_again",
                          [](testsupport::FakeApplication& app) {
                              // The user ID is the same before and after, so comparing IDs alone
                              // would miss this change. The token of the new sign-in has to
                              // survive, not the refreshed one.
                              signOut(app);
                              app.settings().setAccessToken("t-again");
                              app.settings().setConnectedID("user-1");
                              app.fakeUserAccountModel().setLoggedIn(true);
                          },
                          ScriptedReply::json({{"jwt", "t-refreshed"}}), "t-again", "t-old"},
        AccountChangeCase{"another_user_then_a_refused_refresh",
                          signInAnotherUser,
                          ScriptedReply::html("<html>Forbidden</html>", 403), "t-other", "t-old"}),
    [](const ::testing::TestParamInfo<AccountChangeCase>& param) { return std::string(param.param.name); });

TEST_F(NetworkingRefreshTest, ARefusedRefreshFailsEveryWaitingRequestWithItsOwn403) {
    // The refresh answers with status 200 but holds only an alert and no token, which counts as a
    // refusal.
    apiStandIn.reply("POST", anonymousRefresh, ScriptedReply::json({{"alert", "Please sign in again"}}));
    apiStandIn.holdUntil("GET", stepsPath, 2);
    apiStandIn.holdUntil("POST", anonymousRefresh, 1000);
    auto first = send(networking.sessionWithAnyToken(), api(stepsPath));
    auto second = send(networking.sessionWithAnyToken(), api(stepsPath));
    // Makes sure that both requests are waiting, so that one failed refresh has to release the two
    // of them.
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
    // A failed refresh leaves the stored token alone; it is not cleared.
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

// This session sends no cookies, so the refreshed token cannot help: the re-send is refused like
// the first attempt, and its 403 is final.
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

// With nobody signed in there is no user token to renew, so the 403 goes straight to the caller
// and neither refresh path is called.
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
    // A second service gives the first 403, because the API host is about to point at a port where
    // nothing listens and could not answer the request.
    protectedOnly.reply("GET", "/p", ScriptedReply::empty(403));
    constants->setApiHost("127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
    constants->setOcrHost(protectedOnly.host());
    auto outcome = send(networking.sessionWithAnyToken(), protectedOnly.baseURL() + "/p");
    ASSERT_TRUE(waitFor(outcome));
    platform::drainMain();
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(protectedOnly.requestCount("/p"), 1u);
    // No service receives the failing refresh, so its request line is what can be counted. A
    // retried refresh would write the line again.
    EXPECT_EQ(reporter.countLines("Request to: http://" + constants->apiHost() + anonymousRefresh), 1u);
    EXPECT_TRUE(reporter.containsLine("Refresh was successful: false"));
    // Ordinary failures without a 403 write this line. A failed refresh is reported by its own
    // line and stays out of that path.
    EXPECT_FALSE(reporter.containsLine("Something went wrong"));
}

TEST_F(NetworkingRefreshTest, DestroyingTheClientReleasesRequestsWaitingForARefresh) {
    // A client of its own, as the test destroys it halfway and the fixture's client has to live
    // on.
    auto local = std::make_unique<norvalix::Networking>(app, constants);
    // Never released before the checks, so the completion awaited below can only be due to the
    // client going away.
    apiStandIn.holdUntil("POST", anonymousRefresh, 1000);
    auto outcome = std::make_shared<Outcome>();
    auto request = Access::makeRequest(*local, api(stepsPath), HTTPMethod::get, {}, local->sessionWithAnyToken());
    // The callback shares ownership of the outcome by capturing the pointer by value, so it stays
    // valid when it runs during or after the destruction.
    request->responseText([outcome](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                    const platform::ReplyResult<std::string>& result) {
        ++outcome->calls;
        outcome->success = result.isSuccess();
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return Access::waitingForRefresh(*local) == 1; }));
    // The request is still waiting here. Dropping the waiting list without completing it would
    // leave the caller without an answer for good.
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

// Runs the same request for each refresh reply. A re-send needs a usable token: then the path is
// requested twice, otherwise once, and the caller gets the original 403.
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
    // The prompt and the signed-out notice go together, once each, and only in the case of a
    // refused refresh with status 403.
    EXPECT_EQ(app.fakeUserAccountModel().logoutAndPromptCount.load(), c.signedOut ? 1 : 0);
    EXPECT_EQ(app.userWasLoggedOutCount(), c.signedOut ? 1 : 0);
    // An empty text means that the case expects no line of its own; searching for it would prove
    // nothing.
    if (*c.line != '\0') {
        EXPECT_TRUE(reporter.containsLine(c.line)) << c.line;
    }
    EXPECT_TRUE(reporter.containsLine(std::string("Refresh was successful: ") + (c.refreshed ? "true" : "false")));
    EXPECT_EQ(apiStandIn.requestCount(userRefresh), 1u);
}

// An alert wins over a token in the same reply, so "both" stores nothing. A missing token, a token
// that is not text, an array and a 500 all fail the refresh but keep the user signed in. Only the
// 403 clears the token. "jwt" brings "t1", the token the service already accepts, so its re-send
// succeeds.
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
        // GoogleTest takes only letters, digits and underscores in these names, so "jwt not a
        // text" becomes "jwt_not_a_text".
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// Each secret in this test starts with "secret-", so one search covers tokens, reply bodies, the
// password and the sign-in codes.
TEST_F(NetworkingRefreshTest, NoTokenReachesTheCrashReporterOrTheConsole) {
    signIn();
    // Comes after signIn and replaces the fixture's "t-old", so that the expired token can be
    // recognised too.
    app.settings().setAccessToken("secret-old-token");
    apiStandIn.enableTokenMode("secret-valid-token", {userPath});
    // Sets the token that the next refresh brings, in place of the default "t2".
    apiStandIn.setIssuedTokens({"secret-new-token"});
    apiStandIn.reply("GET", "/echo", ScriptedReply::json({{"jwt", "secret-body-jwt"}, {"accessToken", "secret-body-at"}}));
    apiStandIn.reply("GET", "/logout", ScriptedReply::text("bye"));

    auto refreshed = send(networking.sessionWithPrivateToken(), api(userPath));
    auto echoed = send(networking.sessionWithAnyToken(), api("/echo"));
    ASSERT_TRUE(waitForAll({refreshed, echoed}));
    EXPECT_TRUE(refreshed->success);
    // Confirms that the new token really passed through the client; without that, its absence from
    // the logs would mean nothing.
    EXPECT_EQ(app.settings().accessToken(), "secret-new-token");

    // Set after the refresh has ended, so that a logout token is stored while "/logout" is
    // requested.
    app.settings().setLogoutAccessToken("secret-logout-token");
    auto loggedOut = send(networking.sessionWithPrivateToken(), api("/logout"));
    auto refusedLogin = send(networking.sessionWithoutToken(), api("/mobileLogin"), HTTPMethod::post,
                             {{"email", "a@b.c"}, {"password", "secret-password"}, {"code", "secret-code"},
                              {"code_verifier", "secret-verifier"}});
    ASSERT_TRUE(waitForAll({loggedOut, refusedLogin}));
    platform::drainMain();

    // Shows that the reply with the two tokens was logged at all, so their absence below is due to
    // masking and not to silence.
    EXPECT_TRUE(reporter.containsLine("Server response 200 from " + api("/echo")));
    EXPECT_THAT(reporter.everything(), Not(HasSubstr("secret-")));
    for (const std::string& line : console.lines()) EXPECT_THAT(line, Not(HasSubstr("secret-")));
    EXPECT_TRUE(reporter.malformedLines().empty());
}

}  // namespace
}  // namespace networkingtests
