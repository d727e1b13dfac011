#pragma once
// The social sign-in client: handed the launch, told of each activation, offered every URL the
// app opens; its login manager logs in with read permissions and logs out; its profile can follow
// access-token changes; Graph requests read the user's data. SocialLoginButton is the state
// behind the sign-in button that a screen shows. On this platform the shared client is a
// RecordingSocialSignInClient: nothing leaves the machine, and a test answers each login and
// Graph request.
//
//   button.setReadPermissions({"public_profile", "email"});
//   button.setDelegate(this);             // told of loginButtonDidComplete / DidLogOut
//   client->startGraphRequest("me", {{"fields", "id, first_name, last_name, email"}}, done);
//
// Thread: main queue only; completions run on the main queue.
#include "platform/foundation/Error.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SocialLoginResult {
    std::optional<std::string> token;  // the access token; nothing when cancelled
    bool isCancelled = false;
    std::vector<std::string> grantedPermissions;
    std::vector<std::string> declinedPermissions;
};

// Exactly one of the result and the error is present.
using SocialLoginCompletion = std::function<void(std::optional<SocialLoginResult>, std::optional<Error>)>;
// The Graph result (a JSON value) or an error.
using GraphRequestCompletion = std::function<void(std::optional<nlohmann::json>, std::optional<Error>)>;

class SocialSignInClient {
public:
    virtual ~SocialSignInClient() = default;

    // The installed client; a RecordingSocialSignInClient until one is installed.
    static std::shared_ptr<SocialSignInClient> shared();
    // Installs `client` as shared(); null goes back to a fresh recording client.
    static void setShared(std::shared_ptr<SocialSignInClient> client);

    virtual void applicationDidFinishLaunching(const nlohmann::json& launchOptions) = 0;
    virtual void activateApp() = 0;
    // Whether the client took the URL (its own callback scheme).
    virtual bool openURL(const std::string& url, const nlohmann::json& options) = 0;

    virtual void logIn(const std::vector<std::string>& permissions, SocialLoginCompletion completion) = 0;
    virtual void logOut() = 0;
    virtual std::optional<std::string> currentAccessToken() const = 0;

    virtual void setProfileUpdatesOnAccessTokenChange(bool enabled) = 0;

    virtual void startGraphRequest(const std::string& path, const std::map<std::string, std::string>& parameters,
                                   GraphRequestCompletion completion) = 0;
};

class SocialLoginButton;

class SocialLoginButtonDelegate {
public:
    virtual ~SocialLoginButtonDelegate() = default;
    virtual void loginButtonDidComplete(SocialLoginButton& button, const std::optional<SocialLoginResult>& result,
                                        const std::optional<Error>& error) = 0;
    virtual void loginButtonDidLogOut(SocialLoginButton& button) = 0;
};

// The sign-in button's behaviour: a tap logs in with the read permissions through the shared
// client and reports the end to the delegate; while a token is held, a tap logs out instead.
// The delegate is not owned.
class SocialLoginButton {
public:
    SocialLoginButton() = default;
    SocialLoginButton(const SocialLoginButton&) = delete;
    SocialLoginButton& operator=(const SocialLoginButton&) = delete;

    void setDelegate(SocialLoginButtonDelegate* delegate) { delegate_ = delegate; }
    SocialLoginButtonDelegate* delegate() const { return delegate_; }
    void setReadPermissions(std::vector<std::string> permissions) { permissions_ = std::move(permissions); }
    const std::vector<std::string>& readPermissions() const { return permissions_; }

    void tap();

private:
    SocialLoginButtonDelegate* delegate_ = nullptr;
    std::vector<std::string> permissions_;
    // Reports of a login that ends after the button is gone are dropped.
    std::shared_ptr<SocialLoginButton*> self_ = std::make_shared<SocialLoginButton*>(this);
};

class RecordingSocialSignInClient final : public SocialSignInClient {
public:
    struct GraphRequest {
        std::string path;
        std::map<std::string, std::string> parameters;
    };

    void applicationDidFinishLaunching(const nlohmann::json& launchOptions) override;
    void activateApp() override { ++activations_; }
    bool openURL(const std::string& url, const nlohmann::json& options) override;
    void logIn(const std::vector<std::string>& permissions, SocialLoginCompletion completion) override;
    void logOut() override;
    std::optional<std::string> currentAccessToken() const override { return token_; }
    void setProfileUpdatesOnAccessTokenChange(bool enabled) override { profileUpdates_ = enabled; }
    void startGraphRequest(const std::string& path, const std::map<std::string, std::string>& parameters,
                           GraphRequestCompletion completion) override;

    const std::vector<nlohmann::json>& launches() const { return launches_; }
    int activations() const { return activations_; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // URLs that start with this text are taken by openURL (none by default).
    void setHandledURLPrefix(std::optional<std::string> prefix) { handledPrefix_ = std::move(prefix); }
    int logOuts() const { return logOuts_; }
    bool profileUpdatesOnAccessTokenChange() const { return profileUpdates_; }

    // The permissions of every login asked for; the last is the one that answers go to.
    const std::vector<std::vector<std::string>>& loginRequests() const { return loginRequests_; }
    bool hasPendingLogIn() const { return static_cast<bool>(pendingLogIn_); }
    // Answers the pending login: signed in with `token` (every permission asked granted),
    // cancelled by the user, or failed. Each does nothing without a pending login.
    void answerLogIn(const std::string& token);
    void cancelLogIn();
    void failLogIn(const Error& error);

    const std::vector<GraphRequest>& graphRequests() const { return graphRequests_; }
    bool hasPendingGraphRequest() const { return !pendingGraph_.empty(); }
    // Answers the oldest pending Graph request; nothing happens without one.
    void answerGraphRequest(const nlohmann::json& result);
    void failGraphRequest(const Error& error);

private:
    std::vector<nlohmann::json> launches_;
    int activations_ = 0;
    std::vector<std::string> openedURLs_;
    std::optional<std::string> handledPrefix_;
    int logOuts_ = 0;
    bool profileUpdates_ = false;
    std::optional<std::string> token_;
    std::vector<std::vector<std::string>> loginRequests_;
    SocialLoginCompletion pendingLogIn_;
    std::vector<GraphRequest> graphRequests_;
    std::vector<GraphRequestCompletion> pendingGraph_;
};

}  // namespace platform
