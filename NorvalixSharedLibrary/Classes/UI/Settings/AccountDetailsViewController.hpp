#pragma once
// The signed-in user's profile as stored on the device: first and last name (editable), e-mail
// address, registration date and how the user signs in. From here the user saves a changed name
// to the service, opens the e-mail screen to add or change the address, and signs out. Shown to a
// signed-out user, the screen closes itself.
//
// Thread: main queue only. Ownership: as every settings screen.
#include "Classes/UI/Settings/BaseSettingsViewController.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"

#include <memory>
#include <optional>
#include <string>

namespace norvalix {

// Dates as the user reads them: medium date style, no time, in the current locale.
class MediumDateFormatter {
public:
    MediumDateFormatter();
    std::string string(platform::Date date) const;
};

class AccountDetailsViewController : public BaseSettingsViewController {
public:
    explicit AccountDetailsViewController(IApplication& app);

    void refresh() override;

    // Actions of the nib.
    void updateUserFields();
    void changeEmail();
    void logOut();

    // Outlets, connected by the nib.
    std::shared_ptr<platform::TextField> firstName;
    std::shared_ptr<platform::TextField> lastName;
    std::shared_ptr<platform::TextField> email;
    std::shared_ptr<platform::Label> registrationDate;
    std::shared_ptr<platform::Label> loginType;
    std::shared_ptr<platform::View> loginTypeContainer;
    std::shared_ptr<platform::Button> updateEmailButton;

private:
    MediumDateFormatter dateFormatter;
};

}  // namespace norvalix
