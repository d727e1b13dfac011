// The sign-in screen's external accounts: the Microsoft authorization-code flow with PKCE through
// the OAuth client (the code, the verifier and the redirect go to the service) and the Facebook
// flow through the social client, against the loopback stand-in.
#include "tests/library/UI/LoginScreenFixture.hpp"

#include "platform/foundation/PercentEncoding.hpp"
#include "platform/ui/AlertController.hpp"

#include <gmock/gmock.h>

namespace {

using logintests::formOf;
using logintests::L;
using logintests::LoginScreenFixture;
using testsupport::ScriptedReply;
using Items = std::vector<std::pair<std::string, std::string>>;

// The trailing slash belongs to the value: the page's redirect_uri and the redirectUrl sent to the
// service are both compared with it exactly.
constexpr const char* kRedirect = "norvalix-solver-mobile://auth/";
// The characters a PKCE code verifier may consist of.
constexpr const char* kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// The decoded query items of `url`.
Items queryOf(const std::string& url) {
    // Walks the query from one '&' to the next and keeps the order and any duplicates. "a=1&b=2"
    // gives (a, 1) and (b, 2).
    Items items;
    std::string query = url.substr(url.find('?') + 1);
    size_t start = 0;
    while (true) {
        size_t end = query.find('&', start);
        std::string item = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Splits at the first '=' only, so "a=b=c" gives the value "b=c".
        size_t equals = item.find('=');
        // A part that cannot be percent-decoded becomes "?", so a badly encoded item fails the
        // later comparison instead of vanishing.
        items.emplace_back(platform::percentDecode(item.substr(0, equals)).value_or("?"),
                           platform::percentDecode(item.substr(equals + 1)).value_or("?"));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

// Returns the first match. A missing name and an empty value both give "", so the result alone
// cannot tell them apart.
std::string valueOf(const Items& items, const std::string& name) {
    for (const auto& [key, value] : items) {
        if (key == name) return value;
    }
    return "";
}

class MicrosoftSignInTest : public LoginScreenFixture {
protected:
    // Opens the screen and starts the Microsoft flow; the page's query.
    Items startFlow() {
        // The reason "Save" comes back in the usage log as "OfficeSignIn-Save".
        screen = pushLogin("Save", true);
        EXPECT_TRUE(platform::uitest::tap(*screen->officeLoginButton));
        // Expects exactly one page since the fixture was made, so call this once per test. Later
        // starts tap the button directly.
        EXPECT_EQ(agent->presentedURLs().size(), 1u);
        // A failed EXPECT does not stop the function, so this return keeps back() from being
        // called on an empty list.
        if (agent->presentedURLs().empty()) return {};
        return queryOf(agent->presentedURLs().back());
    }
    // Whether the pending flow took `url`, as the application object would ask it.
    bool redirect(const std::string& url) {
        auto flow = app.currentAuthorizationFlow();
        // False both when no flow is pending and when the flow refuses the address. A test of
        // refusal must therefore also check that a flow is still there.
        return flow && flow->resumeExternalUserAgentFlow(url);
    }

    // Keeps the screen alive after it leaves the navigation stack, so its loader can still be read
    // at the end of a test.
    std::shared_ptr<norvalix::LoginView> screen;
};

TEST_F(MicrosoftSignInTest, ThePageAsksForACodeWithAnS256ChallengeAndARandomState) {
    Items query = startFlow();
    const std::string& url = agent->presentedURLs().at(0);
    // rfind with position 0 can match only at the start, so a result of 0 means the address begins
    // with this text.
    EXPECT_EQ(url.rfind("https://" + norvalix::LoginView::microsoftLoginHost() + "/common/oauth2/v2.0/authorize?", 0),
              0u);
    EXPECT_EQ(norvalix::LoginView::microsoftClientIdentifier().size(), 36u);
    EXPECT_EQ(valueOf(query, "client_id"), norvalix::LoginView::microsoftClientIdentifier());
    EXPECT_EQ(valueOf(query, "response_type"), "code");
    EXPECT_EQ(valueOf(query, "redirect_uri"), kRedirect);
    EXPECT_EQ(valueOf(query, "scope"), "openid profile User.ReadBasic.All User.Read");
    EXPECT_EQ(valueOf(query, "prompt"), "consent");
    EXPECT_EQ(valueOf(query, "code_challenge_method"), "S256");
    // A SHA-256 digest has 256 bits. At 6 bits per base64url character, without padding, that
    // takes 43 characters.
    EXPECT_EQ(valueOf(query, "code_challenge").size(), 43u);
    EXPECT_GE(valueOf(query, "state").size(), 32u);
    ASSERT_NE(app.currentAuthorizationFlow(), nullptr);
    // The usage log goes when the page opens, before any answer.
    EXPECT_THAT(usageLogs(2), ::testing::Contains(std::pair<std::string, std::string>{"OfficeSignIn-Save", ""}));

    // A second start gives a fresh verifier and state, and replaces the pending flow.
    auto first = app.currentAuthorizationFlow();
    platform::uitest::tap(*screen->officeLoginButton);
    // The newest page is the last one in the list; the first page's query is still held in
    // `query`.
    Items second = queryOf(agent->presentedURLs().back());
    EXPECT_NE(valueOf(second, "state"), valueOf(query, "state"));
    EXPECT_NE(valueOf(second, "code_challenge"), valueOf(query, "code_challenge"));
    EXPECT_NE(app.currentAuthorizationFlow(), first);
}

TEST_F(MicrosoftSignInTest, OnlyTheRegisteredRedirectWithItsStateReachesTheServiceWithCodeAndVerifier) {
    api.reply("POST", "/microsoftMobileAuth2", ScriptedReply::json({{"jwt", "t9"}, {"connected", "42"}}));
    Items query = startFlow();
    const std::string state = valueOf(query, "state");
    // The first two carry a forged state or none. The other three carry the right state but a
    // different path, host or scheme, so a matching state alone must not be enough.
    for (const std::string& refused : {std::string(kRedirect) + "?code=injected&state=forged",
                                       std::string(kRedirect) + "?code=injected",
                                       std::string("norvalix-solver-mobile://auth/other?code=injected&state=") + state,
                                       std::string("norvalix-solver-mobile://evil/?code=injected&state=") + state,
                                       std::string("other-app://auth/?code=injected&state=") + state}) {
        EXPECT_FALSE(redirect(refused)) << refused;
    }
    // Runs the queued work first, so a request that a refused address had queued would have had
    // its chance to go out.
    ui.pump();
    EXPECT_EQ(api.requestCount("/microsoftMobileAuth2"), 0u);
    EXPECT_EQ(screen->loaderView->alpha(), 0.0);
    ASSERT_NE(app.currentAuthorizationFlow(), nullptr) << "a refused redirect leaves the flow pending";

    // "%2B" stands for '+', so the form must hold "M.C5_code+1". A code left encoded, or decoded
    // twice, would not match.
    EXPECT_TRUE(redirect(std::string(kRedirect) + "?code=M.C5_code%2B1&state=" + state));
    // Read without pumping the queue: the loader has to be visible as soon as the redirect is
    // taken.
    EXPECT_EQ(screen->loaderView->alpha(), 1.0);
    ASSERT_TRUE(waitForRequests("/microsoftMobileAuth2", 1));
    auto request = api.requests("/microsoftMobileAuth2")[0];
    EXPECT_EQ(request.rawQuery, "lang=" + logintests::lang());
    logintests::Form form = formOf(request);
    EXPECT_EQ(form["code"], "M.C5_code+1");
    EXPECT_EQ(form["redirectUrl"], kRedirect);
    const std::string verifier = form["code_verifier"];
    // PKCE allows a verifier of 43 to 128 characters.
    EXPECT_GE(verifier.size(), 43u);
    EXPECT_LE(verifier.size(), 128u);
    EXPECT_EQ(verifier.find_first_not_of(kUnreserved), std::string::npos);
    // Hashes the verifier that reached the service and compares it with the challenge the page was
    // opened with, which ties the two ends of the flow together.
    EXPECT_EQ(platform::AuthorizationRequest::codeChallengeS256(verifier), valueOf(query, "code_challenge"))
        << "the verifier sent is the one the page's challenge was made from";

    // A reply without "alert" signs the user in and closes the screen.
    ASSERT_TRUE(pumpUntil([&] { return app.fakeUserAccountModel().consumed().has_value(); }));
    // Lets the closing animation finish before the navigation stack and the loader are read.
    settle();
    EXPECT_EQ(app.fakeUserAccountModel().consumed(), (nlohmann::json{{"jwt", "t9"}, {"connected", "42"}}));
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_EQ(screen->loaderView->alpha(), 0.0);

    // Neither the code nor the verifier reaches a console line, a crash record or a usage log.
    for (const std::string& secret : {std::string("M.C5_code"), verifier}) {
        EXPECT_FALSE(console.contains(secret)) << secret;
        for (const auto& line : app.recordingCrashReporter().lines()) EXPECT_EQ(line.find(secret), std::string::npos);
        for (const auto& record : app.recordingCrashReporter().records()) {
            EXPECT_EQ(record.error.userInfo.dump().find(secret), std::string::npos);
        }
        for (const auto& log : api.requests("/detailedLog")) EXPECT_EQ(log.body.find(secret), std::string::npos);
    }
}

TEST_F(MicrosoftSignInTest, CancellingRecordsNothingAndOtherErrorsAreRecordedBothClearTheFlow) {
    startFlow();
    // Cancelling by the user is not an error: the flow is cleared, and there is neither a crash
    // record nor an alert.
    agent->cancelByUser();
    ui.pump();
    EXPECT_EQ(app.currentAuthorizationFlow(), nullptr);
    EXPECT_TRUE(app.recordingCrashReporter().records().empty());
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
    EXPECT_EQ(screen->loaderView->alpha(), 0.0);

    platform::uitest::tap(*screen->officeLoginButton);
    ASSERT_NE(app.currentAuthorizationFlow(), nullptr);
    // Cancelling through the flow object counts as an error, unlike the user's own cancel. The
    // user's cancel added no record, so this one is the first.
    app.currentAuthorizationFlow()->cancel();
    // Checked without pumping, so the flow has to be cleared before cancel() returns.
    EXPECT_EQ(app.currentAuthorizationFlow(), nullptr);
    ASSERT_EQ(app.recordingCrashReporter().records().size(), 1u);
    EXPECT_EQ(app.recordingCrashReporter().records()[0].error.code,
              platform::AuthorizationError::programCanceledAuthorizationFlow);

    // A page that cannot be shown fails at once: recorded, nothing kept.
    agent->setRefusesPresentation(true);
    platform::uitest::tap(*screen->officeLoginButton);
    EXPECT_EQ(app.currentAuthorizationFlow(), nullptr);
    // One record from the cancelled flow and one from the page that could not be shown.
    EXPECT_EQ(app.recordingCrashReporter().records().size(), 2u);
    ui.pump();
    EXPECT_EQ(api.requestCount("/microsoftMobileAuth2"), 0u);
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
}

// A redirect without a code ends the sign-in as an error: recorded, the flow cleared, and the
// user told that the sign-in failed.
TEST_F(MicrosoftSignInTest, ARedirectWithAnEmptyCodeOrNoneIsAFailedSignIn) {
    startFlow();
    // Both strings end in "state=", so the page's state can be appended to either. The first has
    // an empty code, the second no code at all.
    for (const char* code : {"?code=&state=", "?state="}) {
        // startFlow left a flow for the first round, and that round's redirect clears it, so the
        // second round has to start its own.
        if (app.currentAuthorizationFlow() == nullptr) {
            ASSERT_TRUE(platform::uitest::tap(*screen->officeLoginButton));
        }
        // Each start makes a new state, so it has to be read from the newest page.
        const Items query = queryOf(agent->presentedURLs().back());
        // The address and state are right, so the flow takes the redirect and returns true; the
        // failure then comes through the sign-in's result. A refused address would return false
        // and leave the flow pending.
        ASSERT_TRUE(redirect(std::string(kRedirect) + code + valueOf(query, "state"))) << code;
        // Only the screen's error path clears the flow here (the application object is not asked).
        EXPECT_EQ(app.currentAuthorizationFlow(), nullptr) << code;
        ASSERT_TRUE(pumpUntil([&] { return platform::uitest::currentAlert(ui.window()) != nullptr; })) << code;
        EXPECT_EQ(platform::uitest::currentAlert(ui.window())->title(), std::optional<std::string>(L("COMMON_ALERT"))) << code;
        EXPECT_EQ(platform::uitest::currentAlert(ui.window())->message(), L("SIGN_IN_FAIL_CONNECTION")) << code;
        settle();
        EXPECT_EQ(screen->loaderView->alpha(), 0.0) << code;
        EXPECT_TRUE(isOnScreen(screen)) << code;
        // The alert has to be gone before the next round, or that round's wait would find this one
        // and pass at once.
        ASSERT_TRUE(platform::uitest::currentAlert(ui.window())->userTapAction(L("COMMON_OK"))) << code;
        settle();
    }
    EXPECT_EQ(api.requestCount("/microsoftMobileAuth2"), 0u);
    const auto& records = app.recordingCrashReporter().records();
    // One record for each of the two rounds; the size is asserted before the codes are compared.
    ASSERT_EQ(records.size(), 2u) << "each is recorded as a failed sign-in";
    for (const auto& record : records) EXPECT_EQ(record.error.code, platform::AuthorizationError::missingCode);
}

TEST_F(MicrosoftSignInTest, AFailedExchangeShowsTheConnectionFailure) {
    // The service answers with status 503 and a body that is not JSON.
    api.reply("POST", "/microsoftMobileAuth2", ScriptedReply::text("down", 503));
    Items query = startFlow();
    EXPECT_TRUE(redirect(std::string(kRedirect) + "?code=abc&state=" + valueOf(query, "state")));
    ASSERT_TRUE(waitForRequests("/microsoftMobileAuth2", 1));
    ASSERT_TRUE(pumpUntil([&] { return platform::uitest::currentAlert(ui.window()) != nullptr; }));
    EXPECT_EQ(platform::uitest::currentAlert(ui.window())->message(), L("SIGN_IN_FAIL_CONNECTION"));
    settle();
    EXPECT_EQ(screen->loaderView->alpha(), 0.0);
    // Unlike a successful sign-in, a failed one leaves the screen open.
    EXPECT_TRUE(isOnScreen(screen));
}

class FacebookSignInTest : public LoginScreenFixture {
protected:
    // Opens the screen, taps the button and lets the social client answer the login.
    void logIn() {
        screen = pushLogin("Notebook");
        platform::uitest::tap(*screen->loginButton);
        // An ASSERT in a helper returns only from the helper, so the calling test goes on after a
        // failure here.
        ASSERT_TRUE(social->hasPendingLogIn());
        EXPECT_EQ(social->loginRequests().back(), (std::vector<std::string>{"public_profile", "email"}));
        // Answers the login but not the profile request that follows it. Each test decides how, or
        // when, that one is answered.
        social->answerLogIn("social-token");
    }

    const nlohmann::json profile = {{"id", "1001"}, {"first_name", "Ada"}, {"last_name", "Byron"}, {"email", "ada@example.test"}};
    std::shared_ptr<norvalix::LoginView> screen;
};

TEST_F(FacebookSignInTest, TheProfileReadAfterTheLoginGoesToTheServiceAndItsReplySignsIn) {
    api.reply("POST", "/mobileFacebookAuth", ScriptedReply::json({{"jwt", "fb"}, {"connected", "5"}}));
    logIn();
    // Still true here, because the login was answered but the profile was not.
    EXPECT_TRUE(screen->currentlyLoggingIn());
    EXPECT_TRUE(social->profileUpdatesOnAccessTokenChange());
    ASSERT_EQ(social->graphRequests().size(), 1u);
    EXPECT_EQ(social->graphRequests()[0].path, "me");
    // Compared as an exact string, including the spaces after the commas.
    EXPECT_EQ(social->graphRequests()[0].parameters,
              (std::map<std::string, std::string>{{"fields", "id, first_name, last_name, email"}}));
    EXPECT_THAT(usageLogs(2), ::testing::Contains(std::pair<std::string, std::string>{"FacebookSignIn-Notebook", ""}));

    social->answerGraphRequest(profile);
    EXPECT_FALSE(screen->currentlyLoggingIn()) << "cleared while the service call is still under way";
    // The loader stays up although the login flag is already cleared, since it also covers the
    // service call.
    EXPECT_EQ(screen->loaderView->alpha(), 1.0);
    ASSERT_TRUE(waitForRequests("/mobileFacebookAuth", 1));
    logintests::Form form = formOf(api.requests("/mobileFacebookAuth")[0]);
    // Compares parsed values, so the order of keys in the sent text does not matter.
    EXPECT_EQ(nlohmann::json::parse(form["facebookObj"]), profile) << "the profile goes unchanged";
    ASSERT_TRUE(pumpUntil([&] { return app.fakeUserAccountModel().consumed().has_value(); }));
    settle();
    EXPECT_EQ(app.fakeUserAccountModel().consumed(), (nlohmann::json{{"jwt", "fb"}, {"connected", "5"}}));
    EXPECT_EQ(navigation->topViewController(), root.get());
}

TEST_F(FacebookSignInTest, AProfileThatArrivesAfterBackCallsNoService) {
    logIn();
    // Goes back while the profile request is still unanswered, which marks the login as cancelled
    // and brings up the alert.
    EXPECT_TRUE(platform::uitest::tap(*screen->navigationItem().leftBarButtonItem()));
    EXPECT_TRUE(screen->loginCanceled());
    ui.pump();
    ASSERT_NE(platform::uitest::currentAlert(ui.window()), nullptr);
    EXPECT_EQ(platform::uitest::currentAlert(ui.window())->message(), L("LOGIN_REQUEST_CANCELED"));
    // The late answer is still delivered to the screen, which must drop it without calling the
    // service.
    social->answerGraphRequest(profile);
    ui.pump();
    EXPECT_EQ(api.requestCount("/mobileFacebookAuth"), 0u);
}

TEST_F(FacebookSignInTest, FailuresAndResultsThatAreNoDictionaryEndTheAttemptQuietly) {
    struct Case {
        std::string name;
        std::function<void(platform::RecordingSocialSignInClient&)> answer;
        // How many crash records the answer adds: one for an error, none for a result that is
        // merely not a dictionary.
        size_t records;
    };
    const platform::Error failure("com.facebook.sdk.core", 8);
    const std::vector<Case> cases = {
        {"graph error", [&](auto& client) { client.failGraphRequest(failure); }, 1},
        {"array result", [](auto& client) { client.answerGraphRequest(nlohmann::json::array({"x"})); }, 0},
        {"text result", [](auto& client) { client.answerGraphRequest("me"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The crash reporter is shared by all rounds, so each round compares with the count it
        // started from.
        size_t before = app.recordingCrashReporter().records().size();
        // Opens a new screen on a new navigation controller, so `screen` below is this round's and
        // not the previous one.
        logIn();
        c.answer(*social);
        EXPECT_FALSE(screen->currentlyLoggingIn());
        EXPECT_EQ(screen->loaderView->alpha(), 0.0);
        EXPECT_EQ(app.recordingCrashReporter().records().size(), before + c.records);
        ui.pump();
        EXPECT_EQ(api.requestCount("/mobileFacebookAuth"), 0u);
        // These failures show no alert, unlike a failed service call.
        EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
    }

    // A login that fails is recorded and reads no profile.
    screen = pushLogin("Notebook");
    // The earlier rounds have already made profile requests, so the check is that the number does
    // not grow.
    size_t graphs = social->graphRequests().size();
    platform::uitest::tap(*screen->loginButton);
    social->failLogIn(failure);
    EXPECT_FALSE(screen->currentlyLoggingIn());
    EXPECT_EQ(social->graphRequests().size(), graphs);
    EXPECT_EQ(app.recordingCrashReporter().records().back().error.domain, "com.facebook.sdk.core");
}

TEST_F(FacebookSignInTest, AReplyHoldingANumberIsAConnectionFailure) {
    // The same reply as in the successful sign-in, except that "connected" is the number 5 and not
    // the string "5".
    api.reply("POST", "/mobileFacebookAuth", ScriptedReply::json({{"jwt", "fb"}, {"connected", 5}}));
    logIn();
    social->answerGraphRequest(profile);
    ASSERT_TRUE(waitForRequests("/mobileFacebookAuth", 1));
    ASSERT_TRUE(pumpUntil([&] { return platform::uitest::currentAlert(ui.window()) != nullptr; }));
    EXPECT_EQ(platform::uitest::currentAlert(ui.window())->message(), L("SIGN_IN_FAIL_CONNECTION"));
    // The whole reply is turned down: not even its valid "jwt" reaches the account model.
    EXPECT_EQ(app.fakeUserAccountModel().consumed(), std::nullopt);
    settle();
    EXPECT_EQ(screen->loaderView->alpha(), 0.0);
}

}  // namespace
