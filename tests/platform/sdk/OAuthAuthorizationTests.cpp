/*
 * Tests the OAuth authorization code request with PKCE and the flow that waits for its redirect. A
 * request makes its own verifier, challenge and state and turns them into the URL of the sign-in
 * page; presentAuthorizationRequest shows that page through a user agent and returns the flow. A
 * redirect is taken when its address and state fit the request, and the callback then gets either
 * a response or an error, once for each flow. The Flow fixture keeps the agent, the flow and the
 * callback's last result, so its tests call present() before they use flow_ or state().
 */
#include "platform/sdk/OAuthAuthorization.hpp"

#include "platform/foundation/PercentEncoding.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::AuthorizationError;
using platform::AuthorizationFlow;
using platform::AuthorizationRequest;
using platform::AuthorizationResponse;
using platform::Error;
using platform::RecordingExternalUserAgent;

const char* kRedirect = "norvalix-solver-mobile://auth/";

// The endpoint can be replaced so that tests can build requests whose URL is bad; everything else
// stays the same.
AuthorizationRequest signInRequest(std::string endpoint = "https://login.example.test/common/oauth2/v2.0/authorize") {
    return AuthorizationRequest({std::move(endpoint), "https://login.example.test/common/oauth2/v2.0/token"},
                                "00000000-1111-2222-3333-444444444444",
                                {"openid", "profile", "User.ReadBasic.All", "User.Read"}, kRedirect, "code",
                                {{"prompt", "consent"}});
}

// The query items of `url`, decoded, in order.
std::vector<std::pair<std::string, std::string>> query(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> items;
    std::string q = url.substr(url.find('?') + 1);
    size_t start = 0;
    while (true) {
        size_t end = q.find('&', start);
        // For the last item there is no further "&", so the length is npos and the item runs to
        // the end of the text.
        std::string item = q.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t eq = item.find('=');
        // Splitting comes before decoding, so that an escaped & or = inside a value does not cut
        // it. The items must be well-formed, as the decoded results are read without a check.
        items.emplace_back(*platform::percentDecode(item.substr(0, eq)), *platform::percentDecode(item.substr(eq + 1)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

TEST(AuthorizationRequest, ChallengeIsSha256OfTheVerifierInBase64Url) {
    // The example of the PKCE standard.
    EXPECT_EQ(AuthorizationRequest::codeChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(AuthorizationRequest, MakesAFreshVerifierAndStateEachTime) {
    AuthorizationRequest first = signInRequest();
    AuthorizationRequest second = signInRequest();
    ASSERT_TRUE(first.codeVerifier());
    // 43 is the shortest verifier that PKCE allows, and also the length of 32 bytes in unpadded
    // Base64url: 256 bits at 6 bits a character, rounded up.
    EXPECT_EQ(first.codeVerifier()->size(), 43u);
    // The set holds the characters PKCE permits in a verifier; npos means that no other was found.
    EXPECT_EQ(first.codeVerifier()->find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
              std::string::npos);
    EXPECT_EQ(first.codeChallenge(), AuthorizationRequest::codeChallengeS256(*first.codeVerifier()));
    EXPECT_NE(first.codeVerifier(), second.codeVerifier());
    // The state ties a redirect to the request it answers, so two requests must not share one.
    EXPECT_NE(first.state(), second.state());
    EXPECT_GE(first.state().size(), 32u);
}

TEST(AuthorizationRequest, TheUrlCarriesEveryItemInOrder) {
    AuthorizationRequest request = signInRequest();
    auto url = request.authorizationRequestURL();
    ASSERT_TRUE(url);
    // rfind with position 0 looks at the very start alone, so a result of 0 means that the URL
    // begins with this text.
    EXPECT_EQ(url->rfind("https://login.example.test/common/oauth2/v2.0/authorize?", 0), 0u);
    // The four scopes become a single item joined by spaces, and the additional prompt parameter
    // follows the standard items. State and challenge differ from run to run and are therefore
    // read from the request.
    std::vector<std::pair<std::string, std::string>> expected{
        {"client_id", "00000000-1111-2222-3333-444444444444"},
        {"response_type", "code"},
        {"redirect_uri", kRedirect},
        {"scope", "openid profile User.ReadBasic.All User.Read"},
        {"state", request.state()},
        {"code_challenge", request.codeChallenge()},
        {"code_challenge_method", "S256"},
        {"prompt", "consent"},
    };
    EXPECT_EQ(query(*url), expected);
    EXPECT_EQ(url->find(*request.codeVerifier()), std::string::npos) << "the verifier never leaves the app here";
    // Looks at the raw URL, because query() has decoded the items and could not show that the
    // spaces were written as %20.
    EXPECT_NE(url->find("scope=openid%20profile%20User.ReadBasic.All%20User.Read"), std::string::npos);
}

TEST(AuthorizationRequest, AnEndpointThatIsNoWebUrlGivesNoUrl) {
    // In turn: nothing at all, no scheme, no host, a scheme other than http or https, and an empty
    // scheme.
    for (const char* endpoint : {"", "login.example.test/authorize", "https://", "ftp://host/x", "://host"}) {
        EXPECT_FALSE(signInRequest(endpoint).authorizationRequestURL()) << endpoint;
    }
    EXPECT_TRUE(signInRequest("http://127.0.0.1:8080/authorize").authorizationRequestURL());
}

// Presents a request and keeps what the callback got.
class Flow : public ::testing::Test {
public:
    void present(AuthorizationRequest request = signInRequest()) {
        // When the request cannot be shown, the callback runs before this call returns and so
        // before flow_ is assigned; it must not use flow_.
        flow_ = platform::presentAuthorizationRequest(request, agent_,
                                                      [this](std::optional<AuthorizationResponse> response,
                                                             std::optional<Error> error) {
                                                          // Counts on over several calls of present(), so a
                                                          // test that presents in a loop sets it back itself.
                                                          ++calls_;
                                                          response_ = std::move(response);
                                                          error_ = std::move(error);
                                                      });
    }
    std::string redirect(const std::string& rest) { return std::string(kRedirect) + rest; }
    // Reads flow_, so present() must have been called first.
    const std::string& state() const { return flow_->request().state(); }

    // The flow still calls the agent when it closes the page, so the agent has to outlive it.
    // Members are destroyed in reverse order, which puts flow_ first.
    RecordingExternalUserAgent agent_;
    std::shared_ptr<AuthorizationFlow> flow_;
    int calls_ = 0;
    std::optional<AuthorizationResponse> response_;
    std::optional<Error> error_;
};

TEST_F(Flow, ShowsThePageAndTakesTheRedirectWithItsCodeOnce) {
    present();
    ASSERT_EQ(agent_.presentedURLs().size(), 1u);
    EXPECT_EQ(agent_.presentedURLs()[0], flow_->request().authorizationRequestURL());
    EXPECT_EQ(calls_, 0);
    std::string url = redirect("?code=M.C507_abc%2Fdef&state=" + state());
    EXPECT_TRUE(flow_->resumeExternalUserAgentFlow(url));
    EXPECT_EQ(calls_, 1);
    ASSERT_TRUE(response_);
    EXPECT_FALSE(error_);
    // The code arrives decoded: %2F in the redirect has become "/".
    EXPECT_EQ(response_->authorizationCode, "M.C507_abc/def");
    // The response carries its request along, because exchanging the code for a token takes the
    // verifier that belongs to the challenge.
    EXPECT_EQ(response_->request.codeVerifier(), flow_->request().codeVerifier());
    EXPECT_EQ(agent_.dismissals(), 1);
    EXPECT_TRUE(flow_->isFinished());
    EXPECT_FALSE(flow_->resumeExternalUserAgentFlow(url)) << "a second identical redirect is refused";
    EXPECT_EQ(calls_, 1);
}

TEST_F(Flow, RefusesRedirectsThatAreNotItsOwnAndStaysPending) {
    present();
    std::string good = "state=" + state();
    // Each address has one thing wrong with it. A repeated state is refused even though one of the
    // two is right, so the flow does not choose between them.
    for (const std::string& url : {
             redirect("?code=abc"),                                        // no state
             redirect("?code=abc&state=forged"),                           // another state
             redirect("?code=abc&state=" + state() + "x"),                 // longer
             redirect("?code=abc&" + good + "&state=forged"),              // two states
             "other-scheme://auth/?code=abc&" + good,                      // another scheme
             "norvalix-solver-mobile://evil/?code=abc&" + good,            // another host
             "norvalix-solver-mobile://auth/callback?code=abc&" + good,    // another path
             "https://auth/?code=abc&" + good,
             std::string("not a url"),
             redirect("?code=%ZZ&" + good),                                // cannot be decoded
         }) {
        EXPECT_FALSE(flow_->resumeExternalUserAgentFlow(url)) << url;
    }
    // Refusing leaves no trace: the callback is not run, the page stays open, and the same flow
    // still takes the proper redirect below.
    EXPECT_EQ(calls_, 0);
    EXPECT_FALSE(flow_->isFinished());
    EXPECT_EQ(agent_.dismissals(), 0);
    // The host and scheme compare without regard to case; a missing "/" path is the root.
    EXPECT_TRUE(flow_->resumeExternalUserAgentFlow("Norvalix-Solver-Mobile://AUTH?code=abc&" + good));
    EXPECT_EQ(response_->authorizationCode, "abc");
}

TEST_F(Flow, AnErrorInTheRedirectReachesTheCallback) {
    present();
    // The result tells whether the redirect belongs to this flow, not whether the sign-in worked:
    // with the right state it is taken, and the refusal goes to the callback.
    EXPECT_TRUE(flow_->resumeExternalUserAgentFlow(
        redirect("?error=access_denied&error_description=The%20user%20said%20no&state=" + state())));
    ASSERT_TRUE(error_);
    EXPECT_FALSE(response_);
    EXPECT_EQ(error_->domain, AuthorizationError::domain);
    EXPECT_EQ(error_->code, AuthorizationError::authorizationFailed);
    EXPECT_EQ(error_->userInfo["error"], "access_denied");
    EXPECT_EQ(error_->userInfo["error_description"], "The user said no");
}

TEST_F(Flow, ARedirectWithAnEmptyCodeOrNoneIsAnError) {
    // Each text ends in "state=" so that the state can be added. The cases are an empty code, no
    // code, a code without "=", and two codes, where the later "abc" does not make up for the
    // empty first one.
    for (const std::string items : {"?code=&state=", "?state=", "?code&state=", "?code=&code=abc&state="}) {
        calls_ = 0;
        present();
        EXPECT_TRUE(flow_->resumeExternalUserAgentFlow(redirect(items + state()))) << items;
        EXPECT_EQ(calls_, 1) << items;
        EXPECT_FALSE(response_) << items;
        ASSERT_TRUE(error_) << items;
        EXPECT_EQ(error_->domain, AuthorizationError::domain);
        EXPECT_EQ(error_->code, AuthorizationError::missingCode) << items;
        EXPECT_TRUE(flow_->isFinished());
    }
    // The agent is not replaced between rounds, unlike calls_, which is set back, so the four
    // rounds add up.
    EXPECT_EQ(agent_.dismissals(), 4) << "the page is closed as for any redirect it takes";
}

TEST_F(Flow, CancellingEndsTheFlowWithItsCode) {
    struct Case {
        const char* name;
        void (*cancel)(Flow&);
        long code;
        // No dismissal is expected when the user closes the page, as it is gone already; when the
        // program cancels, the flow has to close it.
        int dismissals;
    } cases[] = {
        {"the user closes the page", [](Flow& f) { f.agent_.cancelByUser(); },
         AuthorizationError::userCanceledAuthorizationFlow, 0},
        {"the program cancels", [](Flow& f) { f.flow_->cancel(); }, AuthorizationError::programCanceledAuthorizationFlow,
         1},
    };
    for (const Case& c : cases) {
        // A new agent starts its count of dismissals at zero for this case.
        agent_ = RecordingExternalUserAgent();
        calls_ = 0;
        present();
        c.cancel(*this);
        // The second cancel finds the flow finished and must not run the callback again.
        c.cancel(*this);
        EXPECT_EQ(calls_, 1) << c.name;
        ASSERT_TRUE(error_) << c.name;
        EXPECT_EQ(error_->code, c.code) << c.name;
        EXPECT_EQ(agent_.dismissals(), c.dismissals) << c.name;
        // The state is the right one, so it is the finished flow that refuses the redirect.
        EXPECT_FALSE(flow_->resumeExternalUserAgentFlow(redirect("?code=a&state=" + state()))) << c.name;
    }
    EXPECT_EQ(AuthorizationError::userCanceledAuthorizationFlow, -3);
}

TEST_F(Flow, ARequestThatCannotBeShownFailsAtOnce) {
    // This endpoint gives no URL, so the flow ends before the agent is asked to show anything.
    present(signInRequest("not a url"));
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(error_->code, AuthorizationError::invalidRequest);
    EXPECT_TRUE(agent_.presentedURLs().empty());
    EXPECT_TRUE(flow_->isFinished());

    // This time the URL is good and the agent itself refuses, which gives another code. calls_
    // goes on from 1 to 2.
    agent_.setRefusesPresentation(true);
    present();
    EXPECT_EQ(calls_, 2);
    EXPECT_EQ(error_->code, AuthorizationError::presentationFailed);
}

}  // namespace
