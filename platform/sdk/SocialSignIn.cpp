/*
 * A tap takes the shared client from one process-wide slot and either logs out, when a token is
 * held, or starts a login whose end goes back to the delegate. The recording client notes calls
 * and keeps completions, which run only when an answer, cancel or fail call asks for it.
 */
#include "platform/sdk/SocialSignIn.hpp"

#include "platform/sdk/SharedClient.hpp"

namespace platform {
namespace {

sdkdetail::SharedClient<SocialSignInClient, RecordingSocialSignInClient>& socialSignInSlot() {
    static sdkdetail::SharedClient<SocialSignInClient, RecordingSocialSignInClient> shared;
    return shared;
}

}  // namespace

std::shared_ptr<SocialSignInClient> SocialSignInClient::shared() { return socialSignInSlot().get(); }
void SocialSignInClient::setShared(std::shared_ptr<SocialSignInClient> client) { socialSignInSlot().set(std::move(client)); }

void SocialLoginButton::tap() {
    std::shared_ptr<SocialSignInClient> client = SocialSignInClient::shared();
    if (client->currentAccessToken()) {
        client->logOut();
        if (delegate_ != nullptr) delegate_->loginButtonDidLogOut(*this);
        return;
    }
    // The login may outlive the button. Once the button is destroyed its self_ is gone, so lock()
    // gives null and the raw pointer inside is not read.
    std::weak_ptr<SocialLoginButton*> weak = self_;
    client->logIn(permissions_, [weak](std::optional<SocialLoginResult> result, std::optional<Error> error) {
        std::shared_ptr<SocialLoginButton*> self = weak.lock();
        // The delegate is read when the login ends, so one set or cleared after the tap counts.
        if (!self || (*self)->delegate_ == nullptr) return;
        (*self)->delegate_->loginButtonDidComplete(**self, result, error);
    });
}

void RecordingSocialSignInClient::applicationDidFinishLaunching(const nlohmann::json& launchOptions) {
    launches_.push_back(launchOptions);
}

bool RecordingSocialSignInClient::openURL(const std::string& url, const nlohmann::json&) {
    openedURLs_.push_back(url);
    // A search limited to position 0 is a starts-with test: with the prefix "app:", "app:x" is
    // taken and "my-app:x" is not. The URL is recorded either way.
    return handledPrefix_ && url.rfind(*handledPrefix_, 0) == 0;
}

void RecordingSocialSignInClient::logIn(const std::vector<std::string>& permissions,
                                        SocialLoginCompletion completion) {
    loginRequests_.push_back(permissions);
    pendingLogIn_ = std::move(completion);
}

void RecordingSocialSignInClient::logOut() {
    ++logOuts_;
    token_.reset();
}

void RecordingSocialSignInClient::startGraphRequest(const std::string& path,
                                                    const std::map<std::string, std::string>& parameters,
                                                    GraphRequestCompletion completion) {
    graphRequests_.push_back({path, parameters});
    pendingGraph_.push_back(std::move(completion));
}

void RecordingSocialSignInClient::answerLogIn(const std::string& token) {
    if (!pendingLogIn_) return;
    // Taken out before the call so that a completion may start a new login without losing it. The
    // explicit nullptr is needed because a moved-from std::function has no guaranteed state.
    SocialLoginCompletion completion = std::move(pendingLogIn_);
    pendingLogIn_ = nullptr;
    // Set before the completion runs, so currentAccessToken() already returns the new token inside
    // it.
    token_ = token;
    SocialLoginResult result;
    result.token = token;
    result.grantedPermissions = loginRequests_.back();
    completion(result, std::nullopt);
}

void RecordingSocialSignInClient::cancelLogIn() {
    if (!pendingLogIn_) return;
    SocialLoginCompletion completion = std::move(pendingLogIn_);
    pendingLogIn_ = nullptr;
    SocialLoginResult result;
    result.isCancelled = true;
    completion(result, std::nullopt);
}

void RecordingSocialSignInClient::failLogIn(const Error& error) {
    if (!pendingLogIn_) return;
    SocialLoginCompletion completion = std::move(pendingLogIn_);
    pendingLogIn_ = nullptr;
    completion(std::nullopt, error);
}

void RecordingSocialSignInClient::answerGraphRequest(const nlohmann::json& result) {
    if (pendingGraph_.empty()) return;
    GraphRequestCompletion completion = std::move(pendingGraph_.front());
    // Removed before the call, so a completion that starts another request simply appends to the
    // waiting ones.
    pendingGraph_.erase(pendingGraph_.begin());
    completion(result, std::nullopt);
}

void RecordingSocialSignInClient::failGraphRequest(const Error& error) {
    if (pendingGraph_.empty()) return;
    GraphRequestCompletion completion = std::move(pendingGraph_.front());
    pendingGraph_.erase(pendingGraph_.begin());
    completion(std::nullopt, error);
}

}  // namespace platform
