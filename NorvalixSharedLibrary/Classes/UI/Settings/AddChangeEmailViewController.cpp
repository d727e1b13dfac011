/*
 * Runs one form in two modes, adding an address with a password or changing an existing address.
 * refresh() picks the mode from the stored account data and relabels or hides controls to suit;
 * the button handler later reads that mode to decide which fields go to the service. On success
 * the new state is stored and announced through the notification centre before any message
 * appears, and that part does not depend on the screen still being there. Closing the success
 * message pops the screen.
 */
#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/Settings/SettingsForm.hpp"
#include "Classes/UI/Settings/SettingsServiceFailure.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/NavigationController.hpp"

namespace norvalix {
namespace {

// Passwords are case-sensitive and seldom dictionary words, so automatic capitals and corrections
// would silently alter what the user types.
std::shared_ptr<platform::TextField> passwordField(SettingsForm& form) {
    auto field = form.editableField();
    field->setSecureTextEntry(true);
    field->setAutocapitalizationType(platform::TextAutocapitalizationType::none);
    field->setAutocorrectionType(platform::TextAutocorrectionType::no);
    return field;
}

void buildAddChangeEmailViewControllerNib(platform::NibContext& nib) {
    SettingsForm form(nib);
    auto emailText = form.editableField();
    emailText->setKeyboardType(platform::KeyboardType::emailAddress);
    emailText->setAutocapitalizationType(platform::TextAutocapitalizationType::none);
    // The two password captions are held in variables because they are outlets as well: refresh()
    // hides the first and rewrites the second. The e-mail caption stays as built and needs no
    // outlet.
    auto newPasswordLabel = form.label("SETTINGS_NEW_PASSWORD");
    auto newPassword = passwordField(form);
    auto confirmPasswordLabel = form.label("CONFIRM_PASSWORD");
    auto confirmPassword = passwordField(form);
    form.addRow(form.label("EMAIL"), emailText);
    auto newPasswordRow = form.addRow(newPasswordLabel, newPassword);
    form.addRow(confirmPasswordLabel, confirmPassword);
    auto button = form.button("ADD_EMAIL", SettingsForm::ButtonStyle::primary);
    form.addView(button);
    auto forgotPassword = form.button("SETTINGS_FORGOT_PASSWORD", SettingsForm::ButtonStyle::plain);
    form.addView(forgotPassword, 36);

    nib.outlet("emailText", emailText);
    nib.outlet("newPasswordLabel", newPasswordLabel);
    nib.outlet("newPassword", newPassword);
    nib.outlet("confirmPasswordLabel", confirmPasswordLabel);
    nib.outlet("confirmPassword", confirmPassword);
    nib.outlet("button", button);
    // One button under two names: refresh() retitles it through "button", and the base class
    // disables it through "sendButton" during a request.
    nib.outlet("sendButton", button);
    nib.outlet("forgotPassword", forgotPassword);
    nib.outlet("newPasswordRow", newPasswordRow);
    nib.action(*button, platform::ControlEvents::touchUpInside, "changeAddButtonClicked");
    nib.action(*forgotPassword, platform::ControlEvents::touchUpInside, "forgotPasswordClicked");
}

const bool addChangeEmailViewControllerRegistered = [] {
    platform::Nib::registerNib("AddChangeEmailView", buildAddChangeEmailViewControllerNib);
    return true;
}();

}  // namespace

AddChangeEmailViewController::AddChangeEmailViewController(IApplication& app,
                                                           const std::optional<std::string>& targetEmail)
    : BaseSettingsViewController("AddChangeEmailView", app, "ADD_EMAIL", "AddChangeEmail"),
      initialEmailText(targetEmail) {
    (void)addChangeEmailViewControllerRegistered;
    defineOutlet("emailText", emailText);
    defineOutlet("newPasswordLabel", newPasswordLabel);
    defineOutlet("newPassword", newPassword);
    defineOutlet("confirmPasswordLabel", confirmPasswordLabel);
    defineOutlet("confirmPassword", confirmPassword);
    defineOutlet("button", button);
    defineOutlet("forgotPassword", forgotPassword);
    // Optional, so a nib without this row still loads; refresh() therefore tests the pointer
    // before using it.
    defineOutlet("newPasswordRow", newPasswordRow, platform::OutletUse::optional);
    defineAction("changeAddButtonClicked", &AddChangeEmailViewController::changeAddButtonClicked);
    defineAction("forgotPasswordClicked", &AddChangeEmailViewController::forgotPasswordClicked);
}

// The address is filled in here and not in refresh(), which runs at each appearance and would
// overwrite what the user has typed. The base call comes first because the text field must be
// connected by then.
void AddChangeEmailViewController::viewDidLoad() {
    BaseSettingsViewController::viewDidLoad();
    emailText->setText(initialEmailText.value_or(""));
}

// Sets the mode that changeAddButtonClicked() depends on, so it has to run before the button can
// be tapped; the base class calls it from viewWillAppear(). For a signed-out user the mode stays
// as it was.
void AddChangeEmailViewController::refresh() {
    if (!application.userAccountModel().isLoggedIn()) {
        popSelf();
        return;
    }
    SettingsPersistenceType& persistence = application.persistence();
    const std::optional<std::string> storedEmail = persistence.userEmail();
    // An address alone is not enough, since a change is confirmed with the current password. An
    // account with an address but no password gets the adding form.
    const bool change = storedEmail && !storedEmail->empty() && persistence.userHasPassword();
    currentMode_ = change ? Mode::changeEmail : Mode::addEmailAndPassword;
    const std::string title = localized(change ? "CHANGE_EMAIL" : "ADD_EMAIL");
    setHeader(*this, title);
    button->setTitle(localized(change ? "UPDATE_EMAIL" : "ADD_EMAIL"), platform::ControlState::normal);
    newPasswordLabel->setHidden(change);
    newPassword->setHidden(change);
    if (newPasswordRow) newPasswordRow->setHidden(change);
    confirmPasswordLabel->setHidden(false);
    // The second password field serves both modes: it repeats the new password when adding and
    // takes the current one when changing.
    confirmPasswordLabel->setText(localized(change ? "CURRENT_PASSWORD" : "CONFIRM_PASSWORD"));
    confirmPassword->setHidden(false);
    forgotPassword->setHidden(!change);
}

void AddChangeEmailViewController::changeAddButtonClicked() {
    const std::string address = emailText->text();
    // Read once at the tap and captured below, so the success message matches the request that was
    // sent even if the mode changes meanwhile.
    const bool adding = currentMode_ == Mode::addEmailAndPassword;
    // When adding, the call carries the address, the new password and its repetition. When
    // changing, it carries the address and the current password, with nullopt in the third place
    // because there is no new password.
    platform::Task<void> task = adding
        ? application.networking().updateEmail(address, newPassword->text(), confirmPassword->text())
        : application.networking().updateEmail(address, confirmPassword->text(), std::nullopt);
    platform::WeakResponder weakSelf = weak();
    IApplication& app = application;
    // The address is captured by value: the field can be edited or destroyed before the answer
    // arrives, and the stored address must be the one that was sent.
    sending(task).continueWith([weakSelf, &app, address, adding](const platform::Task<void>& done) {
        auto* self = dynamic_cast<AddChangeEmailViewController*>(weakSelf.get());
        if (auto error = done.error()) {
            if (self) showServiceFailure(*self, *error);
            return done;
        }
        // The service has the address now: the device keeps it too, even when the user has left.
        SettingsPersistenceType& persistence = app.persistence();
        persistence.setUserEmail(address);
        persistence.setUserHasPassword(true);
        // Posted after both values are stored, so that an observer reading the persistence object
        // in response finds the new ones.
        platform::NotificationCenter::defaultCenter().post(app.userAccountModel().UserAccountInfoUpdated());
        if (!self) return done;
        showMessage(*self, localized(adding ? "ADD_EMAIL_SUCCESS" : "CHANGE_EMAIL_SUCCESS"), false, false,
                    [weakSelf] {
                        if (auto* screen = dynamic_cast<AddChangeEmailViewController*>(weakSelf.get())) {
                            if (auto* navigation = screen->navigationController()) navigation->popViewControllerAnimated(true);
                        }
                    });
        return done;
    });
}

void AddChangeEmailViewController::forgotPasswordClicked() { sendResetMail(); }

}  // namespace norvalix
