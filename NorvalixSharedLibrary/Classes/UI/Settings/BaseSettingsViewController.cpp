/*
 * Carries the behaviour the settings screens share: header and background on load, a refresh at
 * each appearance, and helpers for closing and for sending requests. Loading sets up what stays
 * the same, while viewWillAppear() calls the derived refresh() for what can change. The helpers
 * hold the screen or its button weakly, so pending work does not keep a closed screen alive.
 */
#include "Classes/UI/Settings/BaseSettingsViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/Settings/SettingsServiceFailure.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/View.hpp"

#include <optional>

namespace norvalix {

BaseSettingsViewController::BaseSettingsViewController(const std::string& nibName, IApplication& application,
                                                       const std::string& textIdentifier,
                                                       const std::string& nameForLogging)
    : platform::ViewController(nibName),
      application(application),
      header_(Localize(textIdentifier, NorvalixUIBundle(), "")),
      nameForLogging_(nameForLogging) {
    // Optional because a screen may have no such button; sending() then returns the request
    // untouched.
    defineOutlet("sendButton", sendButton, platform::OutletUse::optional);
}

void BaseSettingsViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setupNavigationControllerHeader(*this);
    setHeader(*this, header_);
    view()->setBackgroundColor(colorFrom("#f4f2f5"));
    application.networking().sendDetailedLog(LogActivityType::general, "OpenSettingsPage", nameForLogging_,
                                             std::string(), 0, false, false);
}

void BaseSettingsViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    refresh();
}

void BaseSettingsViewController::popSelf() {
    if (!navigationController()) return;
    platform::WeakResponder weakSelf = weak();
    platform::DispatchQueue::main().async([weakSelf] {
        auto* self = dynamic_cast<BaseSettingsViewController*>(weakSelf.get());
        if (!self) return;
        platform::NavigationController* navigation = self->navigationController();
        // popViewControllerAnimated() removes whatever is on top, so without this comparison a
        // screen pushed in the meantime would be closed instead of this one.
        if (navigation && navigation->topViewController() == self) navigation->popViewControllerAnimated(true);
    });
}

// Call this at the moment of sending and continue the task it returns. The button is enabled again
// on failure as well as on success, because the continuation does not look at the outcome.
platform::Task<void> BaseSettingsViewController::sending(platform::Task<void> request) {
    if (!sendButton) return request;
    sendButton->setEnabled(false);
    std::weak_ptr<platform::Button> button = sendButton;
    // Attached first, so it runs before whatever the caller attaches, in the same turn.
    request.continueWith([button](const platform::Task<void>&) {
        if (auto shown = button.lock()) shown->setEnabled(true);
    });
    return request;
}

// The reset request does not go through sending(), so the send button stays enabled meanwhile. A
// success shows no message here.
void BaseSettingsViewController::sendResetMail() {
    const std::optional<std::string> stored = application.persistence().userEmail();
    if (!stored || stored->empty()) return;
    platform::WeakResponder weakSelf = weak();
    application.networking().resetPasswordWith(*stored).continueWith([weakSelf](const platform::Task<void>& done) {
        auto* self = dynamic_cast<BaseSettingsViewController*>(weakSelf.get());
        if (self) {
            if (auto error = done.error()) showServiceFailure(*self, *error);
        }
        return done;
    });
}

}  // namespace norvalix
