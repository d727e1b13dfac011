#pragma once
// The social sign-in client's button as a screen shows it: a button view ("Continue with
// Facebook") that a nib places, whose tap runs the SocialLoginButton behind it (log in with the
// read permissions through the shared client, or log out while a token is held) and reports to
// the delegate. Nibs make it by the class name "SocialLoginButtonView".
//
// Thread: main queue only. Ownership: its superview; the delegate is not owned.
//
//   button->setReadPermissions({"public_profile", "email"});
//   button->setDelegate(screen);
#include "platform/sdk/SocialSignIn.hpp"
#include "platform/ui/Button.hpp"

namespace platform {

class SocialLoginButtonView : public Button {
public:
    SocialLoginButtonView();
    explicit SocialLoginButtonView(Rect frame);

    SocialLoginButton& loginButton() { return loginButton_; }
    void setDelegate(SocialLoginButtonDelegate* delegate) { loginButton_.setDelegate(delegate); }
    SocialLoginButtonDelegate* delegate() const { return loginButton_.delegate(); }
    void setReadPermissions(std::vector<std::string> permissions) {
        loginButton_.setReadPermissions(std::move(permissions));
    }
    const std::vector<std::string>& readPermissions() const { return loginButton_.readPermissions(); }

private:
    void setUp();

    SocialLoginButton loginButton_;
};

}  // namespace platform
