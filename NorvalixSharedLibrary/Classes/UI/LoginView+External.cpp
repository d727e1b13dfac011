// The sign-in screen's external accounts. Microsoft: the authorization-code flow with PKCE
// (S256, a verifier from a secure random source, a random state that the redirect must carry
// back) through the OAuth client; the code is not redeemed here: the code, the verifier and the
// redirect URL go to the service, which exchanges them. Facebook: the social client's button
// logs in, a Graph request reads the profile and the profile goes to the service. Both end in
// the screen's reply handling. Neither the code nor the verifier is logged or recorded anywhere.
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/LoginView.hpp"

#include "platform/foundation/Url.hpp"

#include <string_view>

#ifndef NORVALIX_MS_LOGIN_HOST
#define NORVALIX_MS_LOGIN_HOST "login.microsoftonline.com"
#endif
#ifndef NORVALIX_MS_CLIENT_ID
#define NORVALIX_MS_CLIENT_ID "00000000-0000-0000-0000-000000000000"
#endif

namespace norvalix {
namespace {

// An absolute URL with a host, written without blanks or control characters: what the endpoints
// and the redirect must look like.
bool isValidURL(std::string_view url) {
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    const std::optional<platform::Url> parsed = platform::parseUrl(url);
    return parsed && parsed->host && !parsed->host->empty();
}

}  // namespace

std::string LoginView::microsoftLoginHost() { return NORVALIX_MS_LOGIN_HOST; }

std::string LoginView::microsoftClientIdentifier() { return NORVALIX_MS_CLIENT_ID; }

void LoginView::loginWithOffice() {
    const std::string host = microsoftLoginHost();
    const std::string authorizationEndpoint = "https://" + host + "/common/oauth2/v2.0/authorize";
    const std::string tokenEndpoint = "https://" + host + "/common/oauth2/v2.0/token";
    const std::string redirectURL = application_.msAuthUrlScheme() + "://auth/";
    if (!isValidURL(authorizationEndpoint) || !isValidURL(tokenEndpoint) || !isValidURL(redirectURL)) return;

    platform::AuthorizationRequest request({authorizationEndpoint, tokenEndpoint}, microsoftClientIdentifier(),
                                           {"openid", "profile", "User.ReadBasic.All", "User.Read"}, redirectURL,
                                           "code", {{"prompt", "consent"}});
    std::shared_ptr<LoginView> self = retainSelf();
    std::shared_ptr<platform::ExternalUserAgent> agent = platform::ExternalUserAgent::shared();
    auto flow = platform::presentAuthorizationRequest(
        request, *agent,
        [self, agent, redirectURL](std::optional<platform::AuthorizationResponse> response,
                                   std::optional<platform::Error> error) {
            if (self) self->handleAuthorization(response, error, redirectURL);
        });
    // A request that could not be shown has already called back (and cleared the slot).
    if (!flow->isFinished()) application_.setCurrentAuthorizationFlow(flow);
    sendLog("OfficeSignIn-" + reason_, "");
}

void LoginView::handleAuthorization(const std::optional<platform::AuthorizationResponse>& response,
                                    const std::optional<platform::Error>& error, const std::string& redirectURL) {
    if (error) {
        if (error->code != platform::AuthorizationError::userCanceledAuthorizationFlow) {
            application_.crashReporter().recordError(*error);
        }
        application_.setCurrentAuthorizationFlow(nullptr);
        // The page came back without a code: the sign-in failed, and the user is told so as when
        // the service's exchange fails.
        if (error->domain == platform::AuthorizationError::domain &&
            error->code == platform::AuthorizationError::missingCode) {
            showFailureAlert();
        }
        return;
    }
    if (!response) {
        application_.setCurrentAuthorizationFlow(nullptr);
        return;
    }
    showLoader();
    const std::optional<std::string>& code = response->authorizationCode;
    const std::optional<std::string>& verifier = response->request.codeVerifier();
    if (!code || code->empty() || !verifier || verifier->empty()) {
        // Nothing can be exchanged; the loader must not stay over the form.
        hideLoader();
        return;
    }
    std::shared_ptr<LoginView> self = retainSelf();
    application_.networking().microsoftAuthWith(*code, *verifier, redirectURL,
                                                [self](bool success, const nlohmann::json& reply) {
                                                    if (!self) return;
                                                    self->hideLoader();
                                                    self->handleReply(success, reply);
                                                });
}

void LoginView::loginButtonDidComplete(platform::SocialLoginButton&, const std::optional<platform::SocialLoginResult>&,
                                       const std::optional<platform::Error>& error) {
    currentlyLoggingIn_ = true;
    auto client = platform::SocialSignInClient::shared();
    client->setProfileUpdatesOnAccessTokenChange(true);
    if (error) {
        application_.crashReporter().recordError(*error);
        currentlyLoggingIn_ = false;
        return;
    }
    // The login result is not examined: a cancelled login fails at the Graph request.
    startGraphRequest();
    sendLog("FacebookSignIn-" + reason_, "");
}

void LoginView::loginButtonDidLogOut(platform::SocialLoginButton&) {}

void LoginView::startGraphRequest() {
    std::shared_ptr<LoginView> self = retainSelf();
    platform::SocialSignInClient::shared()->startGraphRequest(
        "me", {{"fields", "id, first_name, last_name, email"}},
        [self](std::optional<nlohmann::json> result, std::optional<platform::Error> error) {
            if (self) self->handleGraphResult(result, error);
        });
}

void LoginView::handleGraphResult(const std::optional<nlohmann::json>& result,
                                  const std::optional<platform::Error>& error) {
    if (error) {
        application_.crashReporter().recordError(*error);
        currentlyLoggingIn_ = false;
        return;
    }
    if (loginCanceled_) return;
    if (result && result->is_object()) {
        showLoader();
        std::shared_ptr<LoginView> self = retainSelf();
        // The profile goes as the client read it: the service checks it.
        application_.networking().facebookAuthWith(*result, [self](bool success, const nlohmann::json& reply) {
            if (!self) return;
            self->handleReply(success, reply);
            self->hideLoader();
        });
    }
    currentlyLoggingIn_ = false;
}

}  // namespace norvalix
