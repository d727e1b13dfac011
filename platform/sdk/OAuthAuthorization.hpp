#pragma once
// The OAuth 2.0 authorization client for the authorization-code flow with PKCE: a service
// configuration from two endpoints, a request that makes its own code verifier, S256 code
// challenge and state, the presentation of the request's URL in an external user agent (a
// browser), and the pending flow that the app resumes with the redirect URL. The code is not
// redeemed here: the caller hands it, with the verifier, to its own service.
//
//   AuthorizationRequest request(configuration, clientId, scopes, redirect, "code", {{"prompt", "consent"}});
//   auto flow = presentAuthorizationRequest(request, userAgent, [](auto response, auto error) { ... });
//   // later, when the app is opened with the redirect:
//   bool taken = flow->resumeExternalUserAgentFlow(url);
//
// A redirect (read as a browser reads a URL) is taken only when its scheme, host, port and path
// are those of the request's redirect URL and its "state" is the request's; anything else is refused and the flow stays pending.
// Neither the verifier nor the code is ever logged.
//
// Thread: main queue only. The callback runs once, on the main queue.
#include "platform/foundation/Error.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The error domain of the authorization client and its codes.
struct AuthorizationError {
    static constexpr const char* domain = "platform.OAuthAuthorization";
    static constexpr long invalidRequest = -2;             // the request has no usable URL
    static constexpr long userCanceledAuthorizationFlow = -3;
    static constexpr long programCanceledAuthorizationFlow = -4;
    static constexpr long presentationFailed = -5;         // the user agent could not show the page
    static constexpr long authorizationFailed = -6;        // the service sent "error" (user info: "error",
                                                           // "error_description")
    static constexpr long missingCode = -7;                // the redirect carried no code, or an empty one
};

struct AuthorizationServiceConfiguration {
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
};

class AuthorizationRequest {
public:
    // Makes a fresh code verifier (32 random bytes, base64url: 43 characters), its S256
    // challenge and a random state.
    AuthorizationRequest(AuthorizationServiceConfiguration configuration, std::string clientID,
                         std::vector<std::string> scopes, std::string redirectURL, std::string responseType,
                         std::map<std::string, std::string> additionalParameters);

    const AuthorizationServiceConfiguration& configuration() const { return configuration_; }
    const std::string& clientID() const { return clientID_; }
    const std::vector<std::string>& scopes() const { return scopes_; }
    const std::string& redirectURL() const { return redirectURL_; }
    const std::string& responseType() const { return responseType_; }
    const std::map<std::string, std::string>& additionalParameters() const { return additional_; }
    const std::optional<std::string>& codeVerifier() const { return codeVerifier_; }
    const std::string& codeChallenge() const { return codeChallenge_; }
    static constexpr std::string_view codeChallengeMethod = "S256";
    const std::string& state() const { return state_; }

    // The authorization endpoint with the request's query: client_id, response_type,
    // redirect_uri, scope (space-separated), state, code_challenge, code_challenge_method, then
    // the additional parameters. Nothing when the endpoint is not an http or https URL with a
    // host.
    std::optional<std::string> authorizationRequestURL() const;

    // BASE64URL(SHA-256(verifier)), without padding.
    static std::string codeChallengeS256(std::string_view verifier);

private:
    AuthorizationServiceConfiguration configuration_;
    std::string clientID_;
    std::vector<std::string> scopes_;
    std::string redirectURL_;
    std::string responseType_;
    std::map<std::string, std::string> additional_;
    std::optional<std::string> codeVerifier_;
    std::string codeChallenge_;
    std::string state_;
};

struct AuthorizationResponse {
    std::optional<std::string> authorizationCode;
    std::optional<std::string> state;
    AuthorizationRequest request;
};

// Exactly one of the response and the error is present.
using AuthorizationCallback = std::function<void(std::optional<AuthorizationResponse>, std::optional<Error>)>;

class AuthorizationFlow;

// What shows the authorization page: a browser, or a stand-in.
class ExternalUserAgent {
public:
    virtual ~ExternalUserAgent() = default;

    // The installed user agent; a RecordingExternalUserAgent (which shows nothing to anyone)
    // until one is installed.
    static std::shared_ptr<ExternalUserAgent> shared();
    // Installs `agent` as shared(); null goes back to a fresh recording agent.
    static void setShared(std::shared_ptr<ExternalUserAgent> agent);

    // Shows `url`; false when it cannot. A user agent that sees the user close the page calls
    // `flow`'s userCanceled().
    virtual bool presentExternalUserAgentRequest(const std::string& url, std::weak_ptr<AuthorizationFlow> flow) = 0;
    virtual void dismissExternalUserAgent() = 0;
};

// What the app keeps of a pending flow: it resumes it with the URL it was opened with, or
// gives it up.
class AuthorizationFlowSession {
public:
    virtual ~AuthorizationFlowSession() = default;
    virtual bool resumeExternalUserAgentFlow(const std::string& url) = 0;
    virtual void cancel() = 0;
};

// A presented request waiting for its redirect.
class AuthorizationFlow final : public AuthorizationFlowSession {
public:
    AuthorizationFlow(AuthorizationRequest request, ExternalUserAgent* userAgent, AuthorizationCallback callback);

    const AuthorizationRequest& request() const { return request_; }
    bool isFinished() const { return !callback_; }

    // Takes the redirect `url` when it belongs to this flow (see the top of this file): the page
    // is dismissed and the callback gets the code, or the service's error, or missingCode when
    // the redirect has no code or an empty one. False, changing
    // nothing, for any other URL and once the flow has finished.
    bool resumeExternalUserAgentFlow(const std::string& url) override;
    // The user closed the page: the callback gets userCanceledAuthorizationFlow.
    void userCanceled();
    // The program gives up: the page is dismissed and the callback gets
    // programCanceledAuthorizationFlow.
    void cancel() override;

private:
    friend std::shared_ptr<AuthorizationFlow> presentAuthorizationRequest(const AuthorizationRequest&,
                                                                          ExternalUserAgent&, AuthorizationCallback);
    void finish(std::optional<AuthorizationResponse> response, std::optional<Error> error);

    AuthorizationRequest request_;
    ExternalUserAgent* userAgent_;
    AuthorizationCallback callback_;
};

// Shows the request's URL in `userAgent` and returns the pending flow. When the request has no
// usable URL or the agent cannot show it, the callback gets the error at once and the flow
// returned has finished. `userAgent` must outlive the flow.
std::shared_ptr<AuthorizationFlow> presentAuthorizationRequest(const AuthorizationRequest& request,
                                                               ExternalUserAgent& userAgent,
                                                               AuthorizationCallback callback);

// Records what it is asked to show; the test then resumes the flow or cancels as the user.
class RecordingExternalUserAgent final : public ExternalUserAgent {
public:
    bool presentExternalUserAgentRequest(const std::string& url, std::weak_ptr<AuthorizationFlow> flow) override;
    void dismissExternalUserAgent() override { ++dismissals_; }

    const std::vector<std::string>& presentedURLs() const { return urls_; }
    int dismissals() const { return dismissals_; }
    // Makes the following presentations fail.
    void setRefusesPresentation(bool refuses) { refuses_ = refuses; }
    // The user closes the last page shown; nothing when its flow is gone.
    void cancelByUser();

private:
    std::vector<std::string> urls_;
    std::weak_ptr<AuthorizationFlow> flow_;
    int dismissals_ = 0;
    bool refuses_ = false;
};

}  // namespace platform
