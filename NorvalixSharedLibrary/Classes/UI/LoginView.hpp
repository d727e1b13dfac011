#pragma once
// The screen on which a user creates an account or signs in: by e-mail address and password, with
// a Facebook account (the social sign-in client's button) or with a Microsoft account (the
// authorization-code flow with PKCE; the service redeems the code). It is built from the nib
// "LoginView", has two modes on one layout (sign-up shows the name rows, sign-in collapses them
// and shows the forgot-password items), validates nothing itself and hands an accepted reply to
// the user-account model before closing itself. Every usage log of the screen carries the
// caller's reason.
//
// Thread: main queue only; the service client, the OAuth client and the social client call back
// there. Ownership: the navigation controller or the presenter that shows it. Make it with
// std::make_shared: a request under way keeps the screen alive until its reply is handled, as
// the platform's closures do.
//
//   auto login = std::make_shared<norvalix::LoginView>(app, "Notebook");
//   navigationController->pushViewController(login, true);
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/sdk/OAuthAuthorization.hpp"
#include "platform/sdk/SocialLoginButtonView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/ViewController.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace norvalix {

class IApplication;

class LoginView : public platform::ViewController,
                  public platform::SocialLoginButtonDelegate,
                  public std::enable_shared_from_this<LoginView> {
public:
    // The key of a message of the service in a sign-in or sign-up reply.
    static constexpr const char* RESPONSE_ALERT_KEY = "alert";

    // The only way to make the screen (an archive cannot): stores both and names the nib
    // "LoginView"; the view loads on first use.
    LoginView(IApplication& app, std::string reason);
    ~LoginView() override;

    // Opens the screen in sign-in mode when true; call before the view loads.
    void setSignInMode(bool signIn) { isSigningUp_ = !signIn; }
    // Signs in again with the form's contents, only in sign-in mode with an e-mail address and a
    // password filled in. Offered to the app; nothing in the library calls it.
    void tryToLoginAfterEmailConfirm();
    // Dismissed when presented, else popped from its navigation controller, else nothing.
    void dismissLogin();

    // Nib actions and the back button's target.
    void submitInfoBtPressed();
    void signInOrCreateBtnPressed();
    void resetButtonPressed();
    void closeKeyBoard();
    void back();
    void loginWithOffice();
    // The keyboard notifications.
    void keyboardWasShown(const platform::Notification& notification);
    void keyboardWillBeHidden();

    // The social sign-in button's reports.
    void loginButtonDidComplete(platform::SocialLoginButton& button,
                                const std::optional<platform::SocialLoginResult>& result,
                                const std::optional<platform::Error>& error) override;
    void loginButtonDidLogOut(platform::SocialLoginButton& button) override;

    const std::string& reason() const { return reason_; }
    bool isSigningUp() const { return isSigningUp_; }
    bool currentlyLoggingIn() const { return currentlyLoggingIn_; }
    bool loginCanceled() const { return loginCanceled_; }

    // The Microsoft identity platform's login host and the app's client identifier there
    // (settings of the build).
    static std::string microsoftLoginHost();
    static std::string microsoftClientIdentifier();

    // Outlets that the nib connects (all required).
    std::shared_ptr<platform::SocialLoginButtonView> loginButton;
    std::shared_ptr<platform::Button> officeLoginButton;
    std::shared_ptr<platform::LayoutConstraint> collapseFirstLastName;
    std::shared_ptr<platform::Button> signInOrCreateBtn;
    std::shared_ptr<platform::Label> haveAnAccountLbl;
    std::shared_ptr<platform::Button> createOrLoginBtn;
    std::shared_ptr<platform::ScrollView> mainScroller;
    std::shared_ptr<platform::Label> emailLbl;
    std::shared_ptr<platform::TextField> emailTxtFld;
    std::shared_ptr<platform::Label> firstNameLbl;
    std::shared_ptr<platform::TextField> firstNameTxtFld;
    std::shared_ptr<platform::Label> lastNameLbl;
    std::shared_ptr<platform::TextField> lastNameTxtFld;
    std::shared_ptr<platform::Label> passwordLbl;
    std::shared_ptr<platform::TextField> passwordTxtFld;
    std::shared_ptr<platform::Label> forgetLbl;
    std::shared_ptr<platform::Button> resetPassBtn;
    std::shared_ptr<platform::View> loaderView;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    friend struct LoginViewTestAccess;

    // The e-mail sign-up or sign-in of the current mode, from setting the flag on.
    void sendEmailRequest();
    void applyMode();
    void logMode();
    void sendLog(const std::string& info1, const std::string& info2);
    // What every flow does with the service's answer.
    void handleReply(bool success, const nlohmann::json& reply);
    void showFailureAlert();
    void showLoader();
    void hideLoader();
    void startGraphRequest();
    void handleGraphResult(const std::optional<nlohmann::json>& result, const std::optional<platform::Error>& error);
    void handleAuthorization(const std::optional<platform::AuthorizationResponse>& response,
                             const std::optional<platform::Error>& error, const std::string& redirectURL);
    std::string text(const std::shared_ptr<platform::TextField>& field) const;
    std::shared_ptr<LoginView> retainSelf();

    IApplication& application_;
    std::string reason_;
    bool isSigningUp_ = true;
    bool currentlyLoggingIn_ = false;
    bool loginCanceled_ = false;
    platform::ObserverToken keyboardShown_;
    platform::ObserverToken keyboardHidden_;
};

}  // namespace norvalix
