/*
 * Dresses a button for social sign-in and forwards its touch-up-inside event, through an action
 * looked up by name, to the SocialLoginButton it owns. Both constructors run the same setup.
 */
#include "platform/sdk/SocialLoginButtonView.hpp"

#include "platform/ui/ClassRegistry.hpp"

namespace platform {
namespace {
const ClassRegistration<SocialLoginButtonView> socialLoginButtonViewRegistration("SocialLoginButtonView");
}  // namespace

SocialLoginButtonView::SocialLoginButtonView() { setUp(); }

SocialLoginButtonView::SocialLoginButtonView(Rect frame) : Button(frame) { setUp(); }

void SocialLoginButtonView::setUp() {
    setTitle("Continue with Facebook", ControlState::normal);
    setTitleColor(Color::white(1), ControlState::normal);
    // Each channel is scaled from 0-255 to 0-1: 0x77 is 119, about 0.467.
    setBackgroundColor(Color::rgba(0x18 / 255.0, 0x77 / 255.0, 0xf2 / 255.0));
    setCornerRadius(4);
    defineAction("socialLoginButtonTapped", [this](Responder*) { loginButton_.tap(); });
    addTarget(this, "socialLoginButtonTapped", ControlEvents::touchUpInside);
}

}  // namespace platform
