/*
 * Shows a form with three password fields, sends their contents to the service and reports the
 * result. The fields are of a class with its own toggle button, and the controller acts as their
 * text delegate so that edits and the end of editing reach that class. Sending goes through the
 * base class's sending(), which blocks a second tap, and the reset button uses the base class's
 * reset mail. The form is registered by name, as on the other settings screens.
 */
#include "Classes/UI/Settings/ChangePasswordViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/Settings/Controls/PasswordToggleField.hpp"
#include "Classes/UI/Settings/SettingsForm.hpp"
#include "Classes/UI/Settings/SettingsServiceFailure.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "platform/ui/NavigationController.hpp"

namespace norvalix {
namespace {

void buildChangePasswordViewControllerNib(platform::NibContext& nib) {
    SettingsForm form(nib);
    // Made by class name but held as plain text fields, which is all the form and the outlets
    // need. The delegate methods below cast back to PasswordToggleField, so a different class here
    // would lose the toggle handling without an error.
    auto current = nib.make<platform::TextField>("PasswordToggleField");
    auto first = nib.make<platform::TextField>("PasswordToggleField");
    auto second = nib.make<platform::TextField>("PasswordToggleField");
    for (const auto& field : {current, first, second}) field->setBorderStyle(platform::TextBorderStyle::roundedRect);
    form.addRow(form.label("CURRENT_PASSWORD"), current);
    form.addRow(form.label("SETTINGS_NEW_PASSWORD"), first);
    form.addRow(form.label("CONFIRM_PASSWORD"), second);
    auto change = form.button("CHANGE_PASSWORD", SettingsForm::ButtonStyle::primary);
    form.addView(change);
    auto reset = form.button("SETTINGS_FORGOT_PASSWORD", SettingsForm::ButtonStyle::plain);
    form.addView(reset, 36);
    nib.outlet("currentPassword", current);
    nib.outlet("password1", first);
    nib.outlet("password2", second);
    nib.outlet("sendButton", change);
    nib.action(*change, platform::ControlEvents::touchUpInside, "changePassword");
    nib.action(*reset, platform::ControlEvents::touchUpInside, "resetPassword");
}

// Initialising this constant registers the builder; the constructor asks for the same name.
const bool changePasswordViewControllerRegistered = [] {
    platform::Nib::registerNib("ChangePasswordView", buildChangePasswordViewControllerNib);
    return true;
}();

}  // namespace

ChangePasswordViewController::ChangePasswordViewController(IApplication& app)
    : BaseSettingsViewController("ChangePasswordView", app, "CHANGE_PASSWORD", "ChangePassword") {
    (void)changePasswordViewControllerRegistered;
    defineOutlet("currentPassword", currentPassword);
    defineOutlet("password1", password1);
    defineOutlet("password2", password2);
    defineAction("changePassword", &ChangePasswordViewController::changePassword);
    defineAction("resetPassword", &ChangePasswordViewController::resetPassword);
}

// The delegates can be set only after the base call, since the outlets are connected when the view
// loads. Without them the two text field callbacks below would not be reached.
void ChangePasswordViewController::viewDidLoad() {
    BaseSettingsViewController::viewDidLoad();
    currentPassword->setDelegate(this);
    password1->setDelegate(this);
    password2->setDelegate(this);
}

void ChangePasswordViewController::refresh() {
    if (!application.userAccountModel().isLoggedIn()) popSelf();
}

// Passes the current password, the new one and its repetition in that order. The two new entries
// are not compared here; a refusal by the service comes back as the task's error and is shown as a
// service failure.
void ChangePasswordViewController::changePassword() {
    platform::WeakResponder weakSelf = weak();
    sending(application.networking().changePassword(currentPassword->text(), password1->text(), password2->text()))
        .continueWith([weakSelf](const platform::Task<void>& task) {
            // The answer may arrive after the user has left, in which case neither success nor
            // failure is reported.
            auto* self = dynamic_cast<ChangePasswordViewController*>(weakSelf.get());
            if (!self) return task;
            if (auto error = task.error()) {
                showServiceFailure(*self, *error);
            } else {
                showMessage(*self, "Success!", true, false);
            }
            return task;
        });
}

void ChangePasswordViewController::resetPassword() { sendResetMail(); }

// The result tells the text field whether to apply the edit itself. A PasswordToggleField decides
// that in its own handleTextChange(); any other field gets true and behaves normally.
bool ChangePasswordViewController::textFieldShouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                                  const std::string& replacement) {
    if (auto* toggle = dynamic_cast<PasswordToggleField*>(&field)) return toggle->handleTextChange(range, replacement);
    return true;
}

void ChangePasswordViewController::textFieldDidEndEditing(platform::TextField& field) {
    auto* toggle = dynamic_cast<PasswordToggleField*>(&field);
    // Fields of another class have no toggle button to reset, so they are left as they are.
    if (!toggle) return;
    toggle->toggleButton().setSelected(false);
    toggle->setSecureTextEntry(!toggle->isSelected());
}

}  // namespace norvalix
