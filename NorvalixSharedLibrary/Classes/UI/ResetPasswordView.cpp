/*
 * Sends a password reset request for the typed address and reports a failure in an alert. The
 * constructor ties the nib's outlets and button action to this object by name, the appearance
 * methods style the screen, and a tap then runs the request between fading the loader in and out.
 */
#include "Classes/UI/ResetPasswordView.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Networking/NorvalixNetworkingError.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"

namespace norvalix {
namespace {
constexpr double loaderAnimationSeconds = 0.5;
}  // namespace

ResetPasswordView::ResetPasswordView(IApplication& app)
    : platform::ViewController("ResetPasswordView"), application_(app) {
    defineOutlet("resetBtn", resetBtn);
    defineOutlet("resetTitleLbl", resetTitleLbl);
    defineOutlet("resetDescriptionLbl", resetDescriptionLbl);
    defineOutlet("emailTxtFld", emailTxtFld);
    defineOutlet("loaderView", loaderView);
    defineAction("resetBtnPressed", [this](platform::Responder*) { resetBtnPressed(); });
}

void ResetPasswordView::viewDidLoad() {
    setupNavigationControllerHeader(*this);
    resetBtn->setCornerRadius(5.0);
    resetBtn->layer().setMasksToBounds(true);
    resetBtn->setBackgroundColor(colorFrom("#e02342"));
}

void ResetPasswordView::viewWillAppear(bool) {
    setHeader(*this, Localize("RESET_PASSWORD_TITLE", NorvalixUIBundle(), ""));
}

// Closes the keyboard, shows the loader and starts the request with the field's text as typed.
platform::Task<void> ResetPasswordView::resetBtnPressed() {
    view()->endEditing(true);
    std::shared_ptr<platform::View> loader = loaderView;
    platform::View::animate(loaderAnimationSeconds, [loader] { loader->setAlpha(1); });
    platform::Task<void> request = application_.networking().resetPasswordWith(emailTxtFld->text());
    // The request may outlast the screen, so the continuation holds it weakly and shows no alert
    // once it is gone.
    platform::WeakResponder weak = this->weak();
    return request.continueWith([weak, loader](const platform::Task<void>& task) {
        if (auto* self = static_cast<ResetPasswordView*>(weak.get())) {
            if (std::optional<platform::Error> error = task.error()) {
                // Only a failure that carries a message shows its own text; any other error gets
                // the general server text.
                auto failure = NorvalixNetworkingError::from(*error);
                std::string message = failure && failure->isFailureWithMessage()
                                          ? failure->message()
                                          : Localize("OCR_NETWORK_SERVER_FAILURE", NorvalixUIBundle(), "");
                showMessage(*self, message, false, true);
            }
        }
        // Runs on success, on failure and after the screen has gone, since `loader` is captured by
        // itself.
        platform::View::animate(loaderAnimationSeconds, [loader] { loader->setAlpha(0); });
        return task;
    });
}

}  // namespace norvalix
