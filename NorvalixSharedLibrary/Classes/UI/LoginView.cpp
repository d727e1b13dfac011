// The sign-in screen: its nib, its modes, e-mail sign-up and sign-in, the reply handling that every
// flow shares, back during a request, the keyboard and the loader. The external accounts are in
// LoginView+External.cpp.
#include "Classes/UI/LoginView.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/ResetPasswordView.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "Classes/Utils/ViewExtensions.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/NavigationController.hpp"

namespace norvalix {
namespace {

constexpr double modeAnimationSeconds = 0.5;
constexpr double loaderAnimationSeconds = 0.5;
constexpr double keyboardAnimationSeconds = 0.3;
// The two priorities of collapseFirstLastName: at 750 it beats weaker constraints and closes the
// name rows, at 250 it gives way and they open.
constexpr float collapsedNamesPriority = 750;
constexpr float openNamesPriority = 250;

}  // namespace

LoginView::LoginView(IApplication& app, std::string reason)
    : platform::ViewController("LoginView"), application_(app), reason_(std::move(reason)) {
    // The strings are the names that the nib connects by, so a member renamed here needs its name
    // in the nib to stay the same. "back" and "dismissLogin" are also used by name in viewDidLoad,
    // as the targets of the bar buttons.
    defineOutlet("loginButton", loginButton);
    defineOutlet("officeLoginButton", officeLoginButton);
    defineOutlet("collapseFirstLastName", collapseFirstLastName);
    defineOutlet("signInOrCreateBtn", signInOrCreateBtn);
    defineOutlet("haveAnAccountLbl", haveAnAccountLbl);
    defineOutlet("createOrLoginBtn", createOrLoginBtn);
    defineOutlet("mainScroller", mainScroller);
    defineOutlet("emailLbl", emailLbl);
    defineOutlet("emailTxtFld", emailTxtFld);
    defineOutlet("firstNameLbl", firstNameLbl);
    defineOutlet("firstNameTxtFld", firstNameTxtFld);
    defineOutlet("lastNameLbl", lastNameLbl);
    defineOutlet("lastNameTxtFld", lastNameTxtFld);
    defineOutlet("passwordLbl", passwordLbl);
    defineOutlet("passwordTxtFld", passwordTxtFld);
    defineOutlet("forgetLbl", forgetLbl);
    defineOutlet("resetPassBtn", resetPassBtn);
    defineOutlet("loaderView", loaderView);
    defineAction("submitInfoBtPressed", &LoginView::submitInfoBtPressed);
    defineAction("signInOrCreateBtnPressed", &LoginView::signInOrCreateBtnPressed);
    defineAction("resetButtonPressed", &LoginView::resetButtonPressed);
    defineAction("closeKeyBoard", &LoginView::closeKeyBoard);
    defineAction("back", &LoginView::back);
    defineAction("dismissLogin", &LoginView::dismissLogin);
    defineAction("loginWithOffice", &LoginView::loginWithOffice);
}

// The observer tokens are set only in viewDidLoad, so both are empty when the view never loaded.
// The button is shared and may outlive the screen, hence its plain delegate pointer is cleared.
LoginView::~LoginView() {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (keyboardShown_) center.removeObserver(keyboardShown_);
    if (keyboardHidden_) center.removeObserver(keyboardHidden_);
    if (loginButton) loginButton->setDelegate(nullptr);
}

// Gives the strong reference that request callbacks hold. Unlike shared_from_this(), it yields
// null instead of throwing when no shared_ptr owns the screen, which is why the callbacks test it
// before use.
std::shared_ptr<LoginView> LoginView::retainSelf() { return weak_from_this().lock(); }

std::string LoginView::text(const std::shared_ptr<platform::TextField>& field) const {
    return field ? field->text() : std::string();
}

void LoginView::viewDidLoad() {
    // The forgot-password items start invisible, whatever the mode; applyMode below fades them in
    // for sign-in.
    forgetLbl->setAlpha(0);
    resetPassBtn->setAlpha(0);
    for (auto state : {platform::ControlState::normal, platform::ControlState::highlighted,
                       platform::ControlState::selected}) {
        officeLoginButton->setTitleColor(platform::Color::white(1), state);
    }
    setBackgroundColor(*createOrLoginBtn, colorFrom("#e02342"), platform::ControlState::normal);

    auto& center = platform::NotificationCenter::defaultCenter();
    // The notification center keeps these closures until the destructor removes them. A strong
    // reference in them would keep the screen alive, and the destructor would never run.
    platform::WeakResponder weak = this->weak();
    keyboardShown_ = center.addObserver(platform::Keyboard::didShowNotification,
                                        [weak](const platform::Notification& notification) {
                                            if (auto* self = static_cast<LoginView*>(weak.get())) {
                                                self->keyboardWasShown(notification);
                                            }
                                        });
    keyboardHidden_ = center.addObserver(platform::Keyboard::didHideNotification,
                                         [weak](const platform::Notification&) {
                                             if (auto* self = static_cast<LoginView*>(weak.get())) {
                                                 self->keyboardWillBeHidden();
                                             }
                                         });

    // The layer never adjusts a scroll view's insets on its own, so there is nothing to switch
    // off here: the keyboard handlers below are the only ones that set them.
    setupNavigationControllerHeader(*this);
    replaceBackButtonAction(*this, this, "back");

    // Only a presented screen gets the skip button. The test is the one dismissLogin makes first,
    // so the button leads to a dismissal and not to a pop.
    if (presentingViewController() != nullptr) {
        navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
            localized("SKIP_BUTTON"), platform::BarButtonItemStyle::plain, this, "dismissLogin"));
    }

    // A social session can be left over although the app has no signed-in user; ending it lets the
    // button start from a logged-out client.
    if (!application_.userAccountModel().isLoggedIn()) platform::SocialSignInClient::shared()->logOut();

    applyMode();

    loginButton->setDelegate(this);
    // The profile request made after a Facebook login asks for the names and the e-mail address,
    // which these permissions cover.
    loginButton->setReadPermissions({"public_profile", "email"});

    loaderView->setAlpha(0);
    loginCanceled_ = false;
    currentlyLoggingIn_ = false;

    logMode();
}

void LoginView::viewWillAppear(bool) { setHeader(*this, localized("LOGIN_BUTTON")); }

// Sets the titles for the current mode and animates the name rows. The submit button names the
// current mode's action and the switch button the other one: in sign-up mode they read "create
// account" and "sign in". A changed priority moves nothing by itself; the layoutIfNeeded calls
// inside the animation blocks turn it into visible movement.
void LoginView::applyMode() {
    const bool signingUp = isSigningUp_;
    createOrLoginBtn->setTitle(localized(signingUp ? "CREATE_ACCOUNT_BUTTON" : "LOGIN_BUTTON"), platform::ControlState::normal);
    haveAnAccountLbl->setText(localized(signingUp ? "HAVE_ACCOUNT_LABEL" : "NO_ACCOUNT_LABEL"));
    signInOrCreateBtn->setTitle(localized(signingUp ? "SIGN_IN_BUTTON" : "CREATE_ACCOUNT_BUTTON"),
                                platform::ControlState::normal);
    platform::View* root = view();
    root->setNeedsLayout();

    std::shared_ptr<platform::View> rootShared = viewShared();
    std::shared_ptr<platform::LayoutConstraint> collapse = collapseFirstLastName;
    std::shared_ptr<platform::Label> forget = forgetLbl;
    std::shared_ptr<platform::Button> reset = resetPassBtn;
    if (!signingUp) {
        // The rows close at once here, in the same half-second in which the forgot-password items
        // appear, while opening them below takes a second step.
        collapse->setPriority(collapsedNamesPriority);
        platform::View::animate(modeAnimationSeconds, [rootShared] { rootShared->layoutIfNeeded(); });
        platform::View::animate(modeAnimationSeconds, [rootShared, forget, reset] {
            forget->setAlpha(1);
            reset->setAlpha(1);
            rootShared->layoutIfNeeded();
        });
        return;
    }
    // The name rows open only after the first half-second, unless the user has switched to
    // sign-in mode again meanwhile.
    platform::WeakResponder weak = this->weak();
    platform::View::animate(
        modeAnimationSeconds, [rootShared] { rootShared->layoutIfNeeded(); },
        [weak, rootShared, collapse, forget, reset](bool) {
            auto* self = static_cast<LoginView*>(weak.get());
            // The mode is read when the first animation ends, not when it began. If the user goes
            // from sign-up to sign-in and back within that half-second, two completions may pass
            // this test; both set the same final values.
            if (self == nullptr || !self->isSigningUp_) return;
            platform::View::animate(modeAnimationSeconds, [rootShared, collapse, forget, reset] {
                collapse->setPriority(openNamesPriority);
                forget->setAlpha(0);
                reset->setAlpha(0);
                rootShared->layoutIfNeeded();
            });
        });
}

// Logs which mode is on display, at load and after each switch. With the reason "Notebook",
// sign-up mode sends "ShowSignUp-Notebook" and "ShowSignUp".
void LoginView::logMode() {
    const std::string shown = std::string("ShowSign") + (isSigningUp_ ? "Up" : "In");
    sendLog(shown + "-" + reason_, shown);
}

void LoginView::sendLog(const std::string& info1, const std::string& info2) {
    application_.networking().sendDetailedLog(LogActivityType::registration, info1, info2, std::string(), 0, false,
                                              false);
}

// The flag must flip before the two calls, since both read it: the first redraws for the new mode
// and the second logs it.
void LoginView::signInOrCreateBtnPressed() {
    view()->endEditing(true);
    isSigningUp_ = !isSigningUp_;
    applyMode();
    logMode();
}

void LoginView::submitInfoBtPressed() {
    view()->endEditing(true);
    sendEmailRequest();
}

void LoginView::tryToLoginAfterEmailConfirm() {
    if (text(emailTxtFld).empty() || text(passwordTxtFld).empty() || isSigningUp_) return;
    sendEmailRequest();
}

// Sends the form for the current mode, empty fields included. The flag goes up before the request
// starts, so that back() takes its cancelling path while the reply is awaited. The usage log
// records the attempt and does not wait for the outcome.
void LoginView::sendEmailRequest() {
    currentlyLoggingIn_ = true;
    showLoader();
    std::shared_ptr<LoginView> self = retainSelf();
    auto completion = [self](bool success, const nlohmann::json& reply) {
        // After a cancel even a successful reply is dropped: the account model does not receive
        // it, and no second alert competes with the cancel notice.
        if (!self || self->loginCanceled_) return;
        self->handleReply(success, reply);
        self->hideLoader();
        self->currentlyLoggingIn_ = false;
    };
    NetworkingType& networking = application_.networking();
    if (isSigningUp_) {
        networking.signupWith(text(emailTxtFld), text(firstNameTxtFld), text(lastNameTxtFld), text(passwordTxtFld),
                              completion);
        sendLog("EmailSignUp-" + reason_, "");
    } else {
        networking.logInWith(text(emailTxtFld), text(passwordTxtFld), completion);
        sendLog("EmailSignIn-" + reason_, "");
    }
}

// Ends a request in one of three ways. A failure shows the connection alert, and a success with a
// message shows that message; both leave the screen open for another try. Any other success goes
// to the account model and closes the screen. The e-mail, Microsoft and Facebook callbacks all
// come through here, so a change affects each of them.
void LoginView::handleReply(bool success, const nlohmann::json& reply) {
    if (!success) {
        showFailureAlert();
        return;
    }
    if (reply.is_object()) {
        auto alert = reply.find(RESPONSE_ALERT_KEY);
        // Only a string counts as a message, because get<std::string>() throws on other types. A
        // reply of {"alert": null} therefore passes on to the account model like one without the
        // key.
        if (alert != reply.end() && alert->is_string()) {
            auto controller = platform::AlertController::make(localized("COMMON_ALERT"), alert->get<std::string>(),
                                                              platform::AlertControllerStyle::alert);
            controller->addAction(platform::AlertAction::make(localized("COMMON_OK"), platform::AlertActionStyle::cancel));
            presentViewController(controller, true);
            return;
        }
    }
    // An empty or missing reply is handed over too: the model ignores what it cannot use, and the
    // screen closes all the same.
    application_.userAccountModel().consume(reply);
    dismissLogin();
}

void LoginView::showFailureAlert() {
    auto controller = platform::AlertController::make(localized("COMMON_ALERT"), localized("SIGN_IN_FAIL_CONNECTION"),
                                                      platform::AlertControllerStyle::alert);
    controller->addAction(platform::AlertAction::make(localized("COMMON_OK"), platform::AlertActionStyle::cancel));
    presentViewController(controller, true);
    hideLoader();
}

void LoginView::dismissLogin() {
    if (presentingViewController() != nullptr) {
        dismissViewControllerAnimated(true);
    } else if (platform::NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// Pops at once when no request is flagged. Otherwise it marks the login as cancelled and explains
// this in an alert, whose OK button does the pop.
void LoginView::back() {
    if (!currentlyLoggingIn_) {
        if (platform::NavigationController* navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
        return;
    }
    // Set at once rather than in the queued block, so a reply handled before the alert appears is
    // already ignored. The request itself is not stopped.
    loginCanceled_ = true;
    platform::WeakResponder weak = this->weak();
    platform::DispatchQueue::main().async([weak] {
        auto* self = static_cast<LoginView*>(weak.get());
        if (self == nullptr) return;
        auto alert = platform::AlertController::make(std::nullopt, localized("LOGIN_REQUEST_CANCELED"),
                                                     platform::AlertControllerStyle::alert);
        // The screen holds the alert it presents and the alert holds this action, so a strong
        // reference here would close a cycle.
        alert->addAction(platform::AlertAction::make(
            localized("COMMON_OK"), platform::AlertActionStyle::cancel, [weak](platform::AlertAction&) {
                auto* screen = static_cast<LoginView*>(weak.get());
                if (screen == nullptr) return;
                if (platform::NavigationController* navigation = screen->navigationController()) {
                    navigation->popViewControllerAnimated(true);
                }
            }));
        self->presentViewController(alert, true);
    });
}

// The reset screen can only be pushed; without a navigation controller the button does nothing.
void LoginView::resetButtonPressed() {
    platform::NavigationController* navigation = navigationController();
    if (navigation == nullptr) return;
    navigation->pushViewController(std::make_shared<ResetPasswordView>(application_), true);
}

void LoginView::closeKeyBoard() { view()->endEditing(true); }

// Makes room under the form: a keyboard 260 high gives a bottom inset of 260, so the lowest fields
// can be scrolled above it. Without a frame in the notification the insets stay as they are.
void LoginView::keyboardWasShown(const platform::Notification& notification) {
    std::optional<platform::Rect> begin =
        platform::Keyboard::frameFromUserInfo(notification.userInfo, platform::Keyboard::frameBeginUserInfoKey);
    if (!begin) return;
    const platform::EdgeInsets insets{0, 0, begin->size.height, 0};
    std::shared_ptr<platform::ScrollView> scroller = mainScroller;
    platform::View::animate(keyboardAnimationSeconds, [scroller, insets] {
        scroller->setContentInset(insets);
        scroller->setScrollIndicatorInsets(insets);
    });
}

// Runs once the keyboard has gone, as its observer listens for didHideNotification, and sets all
// insets to zero.
void LoginView::keyboardWillBeHidden() {
    std::shared_ptr<platform::ScrollView> scroller = mainScroller;
    platform::View::animate(keyboardAnimationSeconds, [scroller] {
        scroller->setContentInset({});
        scroller->setScrollIndicatorInsets({});
    });
}

// The loader stays in the view tree throughout and only its alpha changes, so repeated calls do
// not add up: one hideLoader undoes several showLoader calls. The block holds the loader itself,
// so it does not depend on the screen still existing.
void LoginView::showLoader() {
    std::shared_ptr<platform::View> loader = loaderView;
    platform::View::animate(loaderAnimationSeconds, [loader] { loader->setAlpha(1); });
}

void LoginView::hideLoader() {
    std::shared_ptr<platform::View> loader = loaderView;
    platform::View::animate(loaderAnimationSeconds, [loader] { loader->setAlpha(0); });
}

}  // namespace norvalix
