#pragma once
// The two irreversible operations on the account kept by the service: clearing the whole
// notebook and deleting the account. Each asks for confirmation first, calls the service and
// reports the outcome; a deletion that the service accepted also signs the user out on the device
// at once, whether or not the screen is still there, and the screen closes when the user closes
// the success alert. Shown to a signed-out user, the screen closes itself.
//
// Thread: main queue only. Ownership: as every settings screen.
#include "Classes/UI/Settings/BaseSettingsViewController.hpp"

namespace norvalix {

class AccountManagementViewController : public BaseSettingsViewController {
public:
    explicit AccountManagementViewController(IApplication& app);

    void refresh() override;

    // Actions of the nib.
    void clearNotebook();
    void deleteAccount();
};

}  // namespace norvalix
