#pragma once
// Adds an e-mail address with a password to an account that has none, or changes the address of
// an account that has one (confirmed with the current password); the change form also sends a
// password-reset mail to the stored address. The form is chosen from the stored account data each
// time the screen is shown. Shown to a signed-out user, the screen closes itself.
//
// Thread: main queue only. Ownership: as every settings screen.
#include "Classes/UI/Settings/BaseSettingsViewController.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"

#include <memory>
#include <optional>
#include <string>

namespace norvalix {

class AddChangeEmailViewController : public BaseSettingsViewController {
public:
    enum class Mode { addEmailAndPassword = 0, changeEmail = 1 };

    AddChangeEmailViewController(IApplication& app, const std::optional<std::string>& targetEmail);

    void viewDidLoad() override;
    void refresh() override;

    // Actions of the nib.
    void changeAddButtonClicked();
    void forgotPasswordClicked();

    std::optional<Mode> currentMode() const { return currentMode_; }

    // Outlets, connected by the nib.
    std::shared_ptr<platform::TextField> emailText;
    std::shared_ptr<platform::Label> newPasswordLabel;
    std::shared_ptr<platform::TextField> newPassword;
    std::shared_ptr<platform::Label> confirmPasswordLabel;
    std::shared_ptr<platform::TextField> confirmPassword;
    std::shared_ptr<platform::Button> button;
    std::shared_ptr<platform::Button> forgotPassword;
    // The new-password row as a whole (label and field), hidden with them.
    std::shared_ptr<platform::View> newPasswordRow;

private:
    std::optional<Mode> currentMode_;
    std::optional<std::string> initialEmailText;
};

}  // namespace norvalix
