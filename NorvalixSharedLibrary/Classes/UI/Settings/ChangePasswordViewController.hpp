#pragma once
// Changes the password of a signed-in user who has an e-mail address and a password (current
// password, new password, confirmation), or asks for a password-reset mail to the stored
// address. The three fields are password fields with a show/hide toggle; the screen is their
// delegate, hands typed changes to the fields' own handling and hides the text again when
// editing of a field ends. Shown to a signed-out user, the screen closes itself.
//
// Thread: main queue only. Ownership: as every settings screen.
#include "Classes/UI/Settings/BaseSettingsViewController.hpp"
#include "platform/ui/TextField.hpp"

#include <memory>
#include <string>

namespace norvalix {

class ChangePasswordViewController : public BaseSettingsViewController, public platform::TextFieldDelegate {
public:
    explicit ChangePasswordViewController(IApplication& app);

    void viewDidLoad() override;
    void refresh() override;

    // Actions of the nib.
    void changePassword();
    void resetPassword();

    bool textFieldShouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                         const std::string& replacement) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

    // Outlets, connected by the nib (each a password field with a toggle).
    std::shared_ptr<platform::TextField> currentPassword;
    std::shared_ptr<platform::TextField> password1;
    std::shared_ptr<platform::TextField> password2;
};

}  // namespace norvalix
