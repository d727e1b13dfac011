#pragma once
// The common base of the library's settings screens (account details, account management, the
// e-mail screen, the change-password screen and the preferences screen). It loads the screen's
// nib from the library's resources, gives every screen the main navigation bar, its localised
// title and the shared background, records one "OpenSettingsPage" usage event when the screen is
// opened, and calls `refresh()` each time the screen is shown (also on the way back from a
// screen pushed on top). Screens reach every service through the application object only. The
// button that sends a screen's request (its nib's "sendButton") takes no taps while that request
// is out, so that one tap sends it once.
//
// Thread: main queue only. Ownership: the application object outlives every screen; a screen
// belongs to the navigation controller that shows it.
//
//   auto screen = std::make_shared<norvalix::PreferencesViewController>(app);
//   navigationController->pushViewController(screen, true);
#include "Classes/Utils/Localization.hpp"
#include "platform/tasks/Task.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <string>

namespace norvalix {

class IApplication;

class BaseSettingsViewController : public platform::ViewController {
public:
    // Keeps `application` and `nameForLogging`, looks the title `textIdentifier` up in the
    // library's resources once, and names the nib `nibName`.
    BaseSettingsViewController(const std::string& nibName, IApplication& application,
                               const std::string& textIdentifier, const std::string& nameForLogging);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Reads the screen's state from the services again and updates the controls.
    virtual void refresh() = 0;

    const std::string& header() const { return header_; }
    const std::string& nameForLogging() const { return nameForLogging_; }

protected:
    // Pops this screen, animated, once the transition under way has finished (a screen that finds
    // itself shown to a signed-out user closes from its refresh, during its own appearance).
    // Nothing outside a navigation controller, or when another screen is on top by then.
    void popSelf();
    // Disables the send button until `request` has completed, and returns `request`: what the
    // caller continues it with runs once the button takes taps again.
    platform::Task<void> sending(platform::Task<void> request);
    // Asks the service for a password-reset mail to the stored address (not the typed one); with
    // no stored address, an empty one counting as none, nothing is sent. A failure is shown here.
    void sendResetMail();

    IApplication& application;
    // The button that sends the screen's request; connected by the nib, when it has one.
    std::shared_ptr<platform::Button> sendButton;

private:
    std::string header_;
    std::string nameForLogging_;
};

}  // namespace norvalix
