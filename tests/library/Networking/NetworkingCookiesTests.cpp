// The Cookie header of the two token sessions and the capture of the service's session cookie.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "platform/net/CookieStore.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace networkingtests {
namespace {

using platform::HTTPMethod;

class NetworkingCookiesTest : public NetworkingFixture {
protected:
    NetworkingCookiesTest() { apiStandIn.reply("GET", "/x", testsupport::ScriptedReply::text("ok")); }

    // The request the API stand-in recorded for one GET of "/x" on `session`.
    testsupport::RecordedRequest sendAndRecord(platform::Session& session, const std::string& path = "/x") {
        // Earlier requests are dropped first, so that the single record expected below belongs to
        // this call.
        apiStandIn.clearRecord();
        auto outcome = send(session, api(path));
        EXPECT_TRUE(waitFor(outcome));
        auto recorded = apiStandIn.requests(path);
        EXPECT_EQ(recorded.size(), 1u);
        // EXPECT does not leave the function when the count is wrong, and front() on an empty
        // vector is undefined, so an empty record is returned instead.
        return recorded.empty() ? testsupport::RecordedRequest{} : recorded.front();
    }
};

TEST(NetworkingCookieTextTest, SeparatorRunsInValuesBecomeOneUnderscore) {
    struct Case {
        const char* value;
        const char* expected;
    };
    // A run is replaced as a whole: the two spaces, comma, semicolon and space in the second case
    // become one underscore. Runs at the edges are replaced and not trimmed, and a value made only
    // of separators becomes a single underscore. The no-break space takes two bytes in UTF-8 but
    // still counts as one separator. An empty value keeps its name and equals sign.
    const std::vector<Case> cases = {
        {"plain", "name=plain"},
        {"two  ,; words", "name=two_words"},
        {"a=b", "name=a_b"},
        {"line\r\nbreak", "name=line_break"},
        {"tab\there", "name=tab_here"},
        {" edge ", "name=_edge_"},
        {",,;;==", "name=_"},
        {"no\u00a0break", "name=no_break"},
        {"", "name="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(norvalix::NetworkingTestAccess::cookie("name", c.value), c.expected) << c.value;
    }
}

TEST_F(NetworkingCookiesTest, TokenSessionsSendTheDescriptiveCookiesAndTheToken) {
    app.settings().setAccessToken("tok-1");
    app.settings().setNumDecimalDisplay(3);
    app.setAppInfo("Norvalix", "8.3", "1042");
    // Both sessions must send the same set; they differ only for the logout path, which has its
    // own tests below.
    for (platform::Session* session : {&networking.sessionWithAnyToken(), &networking.sessionWithPrivateToken()}) {
        auto recorded = sendAndRecord(*session);
        ASSERT_TRUE(recorded.cookies.has_value());
        EXPECT_EQ(recorded.cookie("nx.platform"), "iOS");
        // The version 8.3 and the build 1042 are joined by a dot after the app name.
        EXPECT_EQ(recorded.cookie("nx.app"), "Norvalix/8.3.1042");
        EXPECT_EQ(recorded.cookie("nx.device"), "Test_Phone_9_1");
        EXPECT_EQ(recorded.cookie("nx.os"), "17.2");
        EXPECT_EQ(recorded.cookie("nx.installation"), app.settings().installationID());
        EXPECT_EQ(recorded.cookie("nx.orientation"), "portrait");
        EXPECT_EQ(recorded.cookie("nx.store.approved"), "true");
        EXPECT_EQ(recorded.cookie("nx2.decimal"), "3");
        EXPECT_EQ(recorded.cookie("nx.token"), "tok-1");
        // No reply has set a session cookie yet, so none may be sent, not even an empty one.
        EXPECT_EQ(recorded.cookie("PLAY_SESSION"), std::nullopt);
        // The nine cookies are the ones checked above, so a cookie added to the client must be
        // added here too.
        EXPECT_EQ(recorded.cookies->size(), 9u);
        EXPECT_EQ(recorded.header("Cookie")->find("; "), std::string::npos) << "joined without a space";
    }
    // The token goes out in the header but must not appear in anything that was reported.
    EXPECT_THAT(reporter.everything(), ::testing::Not(::testing::HasSubstr("tok-1")));
}

TEST_F(NetworkingCookiesTest, OrientationCookieTable) {
    struct Case {
        int orientation;
        const char* expected;
    };
    // 1 and 2 both count as portrait, 3 and 4 both as landscape. 0 and a number outside that
    // range, such as 9, give "unknown".
    for (const Case c : {Case{0, "unknown"}, Case{1, "portrait"}, Case{2, "portrait"}, Case{3, "landscape"},
                         Case{4, "landscape"}, Case{9, "unknown"}}) {
        // The same session is used throughout, so this also shows that the cookies are built for
        // each request and not once when the session is made.
        app.setCurrentOrientation(c.orientation);
        EXPECT_EQ(sendAndRecord(networking.sessionWithAnyToken()).cookie("nx.orientation"), c.expected)
            << c.orientation;
    }
}

TEST_F(NetworkingCookiesTest, NoTokenNoTokenCookie) {
    // Without a token the other cookies still go out; only nx.token is left out.
    auto recorded = sendAndRecord(networking.sessionWithAnyToken());
    ASSERT_TRUE(recorded.cookies.has_value());
    EXPECT_EQ(recorded.cookie("nx.token"), std::nullopt);
}

TEST_F(NetworkingCookiesTest, LogoutURLCarriesTheSetAsideTokenOnly) {
    apiStandIn.reply("GET", "/logout", testsupport::ScriptedReply::text("bye"));
    app.settings().setAccessToken("current-token");
    EXPECT_EQ(sendAndRecord(networking.sessionWithPrivateToken(), "/logout").cookie("nx.token"), std::nullopt)
        << "no logout token set aside: no nx.token, not the current one";
    app.settings().setLogoutAccessToken("logout-token");
    EXPECT_EQ(sendAndRecord(networking.sessionWithPrivateToken(), "/logout").cookie("nx.token"), "logout-token");
    // Both tokens are stored at this point, and the path of the request decides which one is sent.
    EXPECT_EQ(sendAndRecord(networking.sessionWithPrivateToken(), "/x").cookie("nx.token"), "current-token");
}

// Only a request whose path is "/logout" carries the set-aside token; any other URL that merely
// contains the text (a query, a longer path) carries the current one.
TEST_F(NetworkingCookiesTest, OnlyTheLogoutPathCarriesTheSetAsideToken) {
    struct Case {
        const char* target;  // path and query as requested
        const char* path;    // the path the stand-in sees
        const char* token;
    };
    // The cases place the text in a query, at the end of a longer path, as the start of a longer
    // name and as a parent directory. Only an exact path match counts, and a query after it, as in
    // "/logout?isMobile=true", does not change that.
    const std::vector<Case> cases = {
        {"/logout", "/logout", "logout-token"},
        {"/logout?isMobile=true", "/logout", "logout-token"},
        {"/pub_api/steps?query=/logout", "/pub_api/steps", "current-token"},
        {"/api/verifySolution?problem=x&solution=/logout/", "/api/verifySolution", "current-token"},
        {"/api/logout", "/api/logout", "current-token"},
        {"/logoutAll", "/logoutAll", "current-token"},
        {"/logout/extra", "/logout/extra", "current-token"},
    };
    app.settings().setAccessToken("current-token");
    app.settings().setLogoutAccessToken("logout-token");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        apiStandIn.reply("GET", c.path, testsupport::ScriptedReply::text("ok"));
        apiStandIn.clearRecord();
        auto outcome = send(networking.sessionWithPrivateToken(), api(c.target));
        ASSERT_TRUE(waitFor(outcome));
        auto recorded = apiStandIn.requests(c.path);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].cookie("nx.token"), c.token);
    }
}

TEST_F(NetworkingCookiesTest, SessionWithoutTokenSendsNoCookieHeader) {
    // A token is stored on purpose, so the missing header comes from the choice of session and not
    // from a lack of data.
    app.settings().setAccessToken("tok-1");
    auto recorded = sendAndRecord(networking.sessionWithoutToken());
    EXPECT_FALSE(recorded.cookies.has_value());
    EXPECT_EQ(recorded.header("Cookie"), std::nullopt);
}

TEST_F(NetworkingCookiesTest, OnlyTheConfiguredHostsReceiveCookies) {
    app.settings().setAccessToken("tok-1");
    testsupport::ServiceStandIn elsewhere;
    elsewhere.reply("GET", "/x", testsupport::ScriptedReply::text("ok"));
    ocrStandIn.reply("GET", "/x", testsupport::ScriptedReply::text("ok"));
    // The same server under another name is another host too.
    const std::string sameServerOtherName = "http://localhost:" + std::to_string(apiStandIn.port()) + "/x";
    auto toElsewhere = send(networking.sessionWithPrivateToken(), elsewhere.baseURL() + "/x");
    auto toOcr = send(networking.sessionWithAnyToken(), ocrStandIn.baseURL() + "/x");
    auto byOtherName = send(networking.sessionWithAnyToken(), sameServerOtherName);
    ASSERT_TRUE(waitFor(toElsewhere) && waitFor(toOcr) && waitFor(byOtherName));
    ASSERT_EQ(elsewhere.requests("/x").size(), 1u);
    EXPECT_FALSE(elsewhere.requests("/x")[0].cookies.has_value());
    ASSERT_EQ(ocrStandIn.requests("/x").size(), 1u);
    EXPECT_EQ(ocrStandIn.requests("/x")[0].cookie("nx.token"), "tok-1");
    auto apiRecord = apiStandIn.requests("/x");
    ASSERT_EQ(apiRecord.size(), 1u);
    EXPECT_FALSE(apiRecord[0].cookies.has_value());
}

TEST_F(NetworkingCookiesTest, PlaySessionCaptureTable) {
    struct Case {
        const char* name;
        std::vector<std::string> setCookies;
        std::optional<std::string> expected;
    };
    // A reply without Set-Cookie leaves the stored value alone, while one with Set-Cookie but no
    // usable PLAY_SESSION clears it. The value counts only when a semicolon ends it: "x=1;
    // PLAY_SESSION=abc" clears, and the same text followed by "; Path=/" gives "abc". The value is
    // stored as received.
    const std::vector<Case> cases = {
        {"present", {"PLAY_SESSION=abc; Path=/"}, "abc"},
        {"no Set-Cookie keeps the value", {}, "before"},
        {"other cookie only clears", {"Other=1; Path=/"}, std::nullopt},
        {"at the very end without ';' clears", {"x=1; PLAY_SESSION=abc"}, std::nullopt},
        {"in the middle", {"x=1; PLAY_SESSION=abc; Path=/"}, "abc"},
        {"in a later field", {"Other=1; Path=/", "PLAY_SESSION=def; HttpOnly"}, "def"},
        {"value with spaces and commas kept as sent", {"PLAY_SESSION=a b,c; Path=/"}, "a b,c"},
    };
    for (const Case& c : cases) {
        // Every case starts from the stored value "before", so keeping, clearing and replacing
        // give three different results.
        Access::capturePlaySession(networking, platform::HTTPReply{200, {{"Set-Cookie", "PLAY_SESSION=before;"}}, api("/")});
        platform::HTTPReply reply{200, {}, api("/x")};
        for (const auto& value : c.setCookies) reply.headers.add("Set-Cookie", value);
        Access::capturePlaySession(networking, reply);
        EXPECT_EQ(Access::playSession(networking), c.expected) << c.name;
    }
}

// The session cookie is taken only from replies whose URL is on the API or the recognition host.
TEST_F(NetworkingCookiesTest, PlaySessionIsCapturedOnlyFromTheServiceHosts) {
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> expected;
    };
    // A match needs both the host name and the port: another port on the same address and another
    // name for the same server are both refused. A reply with no URL, or with text that has no
    // scheme, is refused as well.
    const std::vector<Case> cases = {
        {"API host", api("/x"), "new"},
        {"recognition host", ocrStandIn.baseURL() + "/api/getLatex", "new"},
        {"another port", "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/x", "before"},
        {"the API server under another name", "http://localhost:" + std::to_string(apiStandIn.port()) + "/x", "before"},
        {"another host", "http://elsewhere.example/x", "before"},
        {"no URL", "", "before"},
        {"not a URL", "127.0.0.1", "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This reply has an API address, so it is accepted and sets the starting value for each
        // case.
        Access::capturePlaySession(networking, platform::HTTPReply{200, {{"Set-Cookie", "PLAY_SESSION=before;"}}, api("/")});
        Access::capturePlaySession(networking, platform::HTTPReply{200, {{"Set-Cookie", "PLAY_SESSION=new; Path=/"}}, c.url});
        EXPECT_EQ(Access::playSession(networking), c.expected);
        // A Set-Cookie without the cookie clears it only when it comes from the service too.
        Access::capturePlaySession(networking, platform::HTTPReply{200, {{"Set-Cookie", "Other=1; Path=/"}}, c.url});
        // On a service host "new" was stored and is now cleared; on any other host "before" has
        // survived both replies.
        EXPECT_EQ(Access::playSession(networking), c.expected == "new" ? std::nullopt : c.expected);
    }
}

// A redirect from the API host to another host: the other host's session cookie is not kept and
// never reaches the API host.
TEST_F(NetworkingCookiesTest, ARedirectToAnotherHostDoesNotSetTheSessionCookie) {
    testsupport::ServiceStandIn elsewhere;
    elsewhere.reply("GET", "/land", testsupport::ScriptedReply::text("landed").withHeader("Set-Cookie", "PLAY_SESSION=foreign; Path=/"));
    apiStandIn.reply("GET", "/start", testsupport::ScriptedReply::text("ok").withHeader("Set-Cookie", "PLAY_SESSION=own; Path=/"));
    apiStandIn.reply("GET", "/go", testsupport::ScriptedReply::empty(302).withHeader("Location", elsewhere.baseURL() + "/land"));
    app.settings().setAccessToken("tok-1");
    // The API host sets its own cookie first, so that a foreign value and a wrongly cleared one
    // would both be noticed later.
    ASSERT_TRUE(waitFor(send(networking.sessionWithAnyToken(), api("/start"))));
    ASSERT_EQ(Access::playSession(networking), "own");

    // Both sessions are tried because the one without a token also captures the session cookie,
    // although it sends none.
    for (platform::Session* session : {&networking.sessionWithAnyToken(), &networking.sessionWithoutToken()}) {
        auto redirected = send(*session, api("/go"));
        ASSERT_TRUE(waitFor(redirected));
        // The text of the second host proves that the redirect was followed; otherwise the checks
        // below would show nothing.
        EXPECT_EQ(redirected->text, "landed");
        // The count is not reset between the rounds, so it is 1 after the first session and 2
        // after the second.
        EXPECT_EQ(elsewhere.requestCount("/land"), session == &networking.sessionWithAnyToken() ? 1u : 2u);
        EXPECT_EQ(Access::playSession(networking), "own");
        EXPECT_EQ(elsewhere.requests("/land").back().cookie("nx.token"), std::nullopt) << "the token stays home";
    }
    EXPECT_EQ(sendAndRecord(networking.sessionWithAnyToken()).cookie("PLAY_SESSION"), "own");
}

TEST_F(NetworkingCookiesTest, CapturedSessionCookieGoesOutWithLaterRequests) {
    apiStandIn.reply("GET", "/login",
                     testsupport::ScriptedReply::text("refused", 500).withHeader("Set-Cookie", "PLAY_SESSION=s 1; Path=/"));
    auto refused = send(networking.sessionWithoutToken(), api("/login"));
    ASSERT_TRUE(waitFor(refused));
    EXPECT_EQ(Access::playSession(networking), "s 1") << "captured from a refused reply too";
    // The cookie is stored as "s 1" and cleaned only when it is sent, where the space becomes an
    // underscore.
    EXPECT_EQ(sendAndRecord(networking.sessionWithAnyToken()).cookie("PLAY_SESSION"), "s_1");
    // Even a captured cookie is not sent by the session without a token, which captured it.
    EXPECT_FALSE(sendAndRecord(networking.sessionWithoutToken()).cookies.has_value());
}

TEST_F(NetworkingCookiesTest, AddCookieJoinsTheFieldAndRemoveClearsTheSharedStore) {
    platform::URLRequest request{api("/x"), HTTPMethod::get, {}};
    networking.addCookieTo(request, "a", "1 2");
    // The second call extends the existing field. A separate Cookie field would give two values in
    // the check below.
    networking.addCookieTo(request, "b", "3");
    EXPECT_EQ(request.headers.values("Cookie"), std::vector<std::string>{"a=1_2;b=3"});

    // The store is shared by the whole process, so the test puts in a cookie of its own and
    // confirms it is there before removing it; an empty store at the end would otherwise prove
    // nothing.
    auto store = platform::CookieStore::shared();
    store->setCookies({"kept=1; Path=/"}, api("/x"));
    ASSERT_FALSE(store->cookies(api("/x")).empty());
    networking.removeURLCookiesFrom(request);
    EXPECT_TRUE(store->cookies(api("/x")).empty());
    // There is nothing to expect here: the call on a default request only has to return normally.
    networking.removeURLCookiesFrom(platform::URLRequest{});
}

}  // namespace
}  // namespace networkingtests
