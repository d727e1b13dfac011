/*
 * Offers two destructive account operations as buttons, both running the same chain: a prompt, a
 * service call, then a message. The screen may disappear at any stage of that chain, so the
 * callbacks hold a weak reference and resolve it again each time they run. Deletion differs in
 * that its sign-out must happen even without the screen, so it also carries the application
 * object. The form has no "sendButton", an outlet the base class treats as optional.
 */
#include "Classes/UI/Settings/AccountManagementViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/Settings/SettingsForm.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "platform/ui/NavigationController.hpp"

namespace norvalix {
namespace {

void buildAccountManagementViewControllerNib(platform::NibContext& nib) {
    SettingsForm form(nib);
    auto clear = form.button("SETTINGS_CLEAR_NOTEBOOK", SettingsForm::ButtonStyle::destructive);
    form.addView(clear);
    form.addSpace(10);
    auto remove = form.button("DELETE_ACCOUNT", SettingsForm::ButtonStyle::primary);
    form.addView(remove);
    nib.action(*clear, platform::ControlEvents::touchUpInside, "clearNotebook");
    nib.action(*remove, platform::ControlEvents::touchUpInside, "deleteAccount");
}

const bool accountManagementViewControllerRegistered = [] {
    platform::Nib::registerNib("AccountManagementView", buildAccountManagementViewControllerNib);
    return true;
}();

}  // namespace

AccountManagementViewController::AccountManagementViewController(IApplication& app)
    : BaseSettingsViewController("AccountManagementView", app, "ACCOUNT_MANAGEMENT", "AccountManagement") {
    (void)accountManagementViewControllerRegistered;
    defineAction("clearNotebook", &AccountManagementViewController::clearNotebook);
    defineAction("deleteAccount", &AccountManagementViewController::deleteAccount);
}

void AccountManagementViewController::refresh() {
    if (!application.userAccountModel().isLoggedIn()) popSelf();
}

// Nothing is sent until the user confirms; the closure passed to the prompt makes the request.
void AccountManagementViewController::clearNotebook() {
    platform::WeakResponder weakSelf = weak();
    showPrompt(*this, localized("CONFIRM_CLEAR_HISTORY"), localized("COMMON_CLEAR"), [weakSelf] {
        auto* self = dynamic_cast<AccountManagementViewController*>(weakSelf.get());
        if (!self) return;
        self->application.networking().clearNotebook().continueWith([weakSelf](const platform::Task<void>& task) {
            // Resolved anew because the screen that was there at the confirmation may have been
            // closed while the request was out. Without a screen the outcome is not shown.
            auto* screen = dynamic_cast<AccountManagementViewController*>(weakSelf.get());
            if (!screen) return task;
            if (task.isFaulted()) {
                showMessage(*screen, localized("CLEAR_NOTEBOOK_FAIL"), false, true);
            } else {
                showMessage(*screen, localized("CLEAR_NOTEBOOK_SUCCESS"), true, false);
            }
            return task;
        });
    });
}

// Local state changes after the service has succeeded: a failed request leaves the user signed in
// and the screen open.
void AccountManagementViewController::deleteAccount() {
    platform::WeakResponder weakSelf = weak();
    showPrompt(*this, localized("DELETE_ACCOUNT_PROMPT"), localized("DELETE_ACCOUNT"), [weakSelf] {
        auto* self = dynamic_cast<AccountManagementViewController*>(weakSelf.get());
        if (!self) return;
        // Taken out of the screen here because the completion may run when the screen no longer
        // exists. Capturing it by reference relies on the application object outliving every
        // screen.
        IApplication& app = self->application;
        app.networking().deleteAccount().continueWith([weakSelf, &app](const platform::Task<void>& task) {
            auto* screen = dynamic_cast<AccountManagementViewController*>(weakSelf.get());
            if (task.isFaulted()) {
                if (screen) showMessage(*screen, localized("DELETE_ACCOUNT_FAIL"), false, true);
                return task;
            }
            // The account is gone on the service: the device signs out now, whatever becomes of
            // the screen or its alert.
            app.userAccountModel().logOut();
            // This check has to stay below the sign-out; placed above it, leaving the screen early
            // would keep a deleted account signed in on the device.
            if (!screen) return task;
            // The pop waits in the alert's closing callback, so the user can read the message
            // first. The screen may be gone by then too, hence the third lookup.
            showMessage(*screen, localized("DELETE_ACCOUNT_SUCCESS"), false, false, [weakSelf] {
                auto* closing = dynamic_cast<AccountManagementViewController*>(weakSelf.get());
                if (!closing) return;
                if (auto* navigation = closing->navigationController()) navigation->popViewControllerAnimated(true);
            });
            return task;
        });
    });
}

}  // namespace norvalix
