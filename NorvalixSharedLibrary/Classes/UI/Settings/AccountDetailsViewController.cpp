/*
 * Builds the account details form in code, registers it under a nib name and fills it from the
 * stored account data. The controller loads the form by that name, and the outlet and action
 * strings on both sides must match for its controls to be connected. refresh() copies the
 * persistence object into the controls; a save goes to the account model, and its completion calls
 * refresh() again before it reports the outcome. A request can outlast the screen, so the
 * completion reaches the controller through a weak reference.
 */
#include "Classes/UI/Settings/AccountDetailsViewController.hpp"

#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"
#include "Classes/UI/Settings/Controls/ReadOnlyField.hpp"
#include "Classes/UI/Settings/SettingsForm.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "platform/ui/NavigationController.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace norvalix {
namespace {

void buildAccountDetailsViewControllerNib(platform::NibContext& nib) {
    SettingsForm form(nib);
    auto firstName = form.editableField();
    auto lastName = form.editableField();
    auto email = form.editableField();
    auto registrationDate = nib.make<platform::Label>("ReadOnlyField");
    auto loginType = nib.make<platform::Label>("ReadOnlyField");
    // The labels are made by class name and come back as plain platform::Label, so the cast is
    // needed to reach the setText() that accepts "no value". The date label keeps this state until
    // refresh() finds a stored date.
    for (const auto& value : {registrationDate, loginType}) {
        if (auto* field = dynamic_cast<ReadOnlyField*>(value.get())) field->setText(std::nullopt);
    }
    form.addRow(form.label("SETTINGS_FIRST_NAME"), firstName);
    form.addRow(form.label("SETTINGS_LAST_NAME"), lastName);
    auto saveButton = form.button("SETTINGS_SAVE", SettingsForm::ButtonStyle::primary);
    form.addView(saveButton);
    form.addSpace(6);
    form.addRow(form.label("EMAIL"), email);
    auto updateEmail = form.button("ADD_EMAIL", SettingsForm::ButtonStyle::plain);
    form.addView(updateEmail, 36);
    form.addRow(form.label("SETTINGS_REGISTRATION_DATE"), registrationDate);
    // The whole row is kept as an outlet so that refresh() can hide the caption together with the
    // value.
    auto loginRow = form.addRow(form.label("SETTINGS_LOGIN_TYPE"), loginType);
    form.addSpace(6);
    auto logOut = form.button("SETTINGS_LOG_OUT", SettingsForm::ButtonStyle::destructive);
    form.addView(logOut);

    nib.outlet("firstName", firstName);
    nib.outlet("lastName", lastName);
    nib.outlet("email", email);
    nib.outlet("registrationDate", registrationDate);
    nib.outlet("loginType", loginType);
    nib.outlet("loginTypeContainer", loginRow);
    nib.outlet("updateEmailButton", updateEmail);
    // The base class defines this outlet. Under this name sending() finds the save button and
    // disables it while a save is out.
    nib.outlet("sendButton", saveButton);
    nib.action(*saveButton, platform::ControlEvents::touchUpInside, "updateUserFields");
    nib.action(*updateEmail, platform::ControlEvents::touchUpInside, "changeEmail");
    nib.action(*logOut, platform::ControlEvents::touchUpInside, "logOut");
}

// Registration happens as a side effect of initialising this constant, so no setup call is needed.
// The name must equal the one the constructor hands to the base class.
const bool accountDetailsViewControllerRegistered = [] {
    platform::Nib::registerNib("AccountDetailsView", buildAccountDetailsViewControllerNib);
    return true;
}();

// Gives the localisation key for a sign-in method, or nothing when there is none to show. The
// return after the switch covers a value outside the enumerators, such as one cast from a stored
// integer.
std::optional<std::string> loginTypeKey(LoginType type) {
    switch (type) {
    case LoginType::email: return "EMAIL";
    case LoginType::facebook: return "FACEBOOK";
    case LoginType::office365: return "OFFICE365";
    case LoginType::unknown: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

MediumDateFormatter::MediumDateFormatter() = default;

// The ICU formatter is created on each call, so a changed default locale takes effect at the next
// call. The caller owns what createDateInstance() returns, hence the unique_ptr; if ICU cannot
// create one, the result is an empty string.
std::string MediumDateFormatter::string(platform::Date date) const {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    if (!format) return {};
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970 and the platform date counts seconds: 86400 s becomes
    // 86400000 ms, which is 2 January 1970 in UTC.
    format->format(static_cast<UDate>(date.timeIntervalSince1970 * 1000.0), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

AccountDetailsViewController::AccountDetailsViewController(IApplication& app)
    : BaseSettingsViewController("AccountDetailsView", app, "ACCOUNT_DETAILS", "AccountDetails") {
    (void)accountDetailsViewControllerRegistered;
    defineOutlet("firstName", firstName);
    defineOutlet("lastName", lastName);
    defineOutlet("email", email);
    defineOutlet("registrationDate", registrationDate);
    defineOutlet("loginType", loginType);
    defineOutlet("loginTypeContainer", loginTypeContainer);
    defineOutlet("updateEmailButton", updateEmailButton);
    defineAction("updateUserFields", &AccountDetailsViewController::updateUserFields);
    defineAction("changeEmail", &AccountDetailsViewController::changeEmail);
    defineAction("logOut", &AccountDetailsViewController::logOut);
}

// The signed-out check returns before any control is touched. Otherwise the stored values replace
// what is in the fields, including text typed but not saved.
void AccountDetailsViewController::refresh() {
    if (!application.userAccountModel().isLoggedIn()) {
        popSelf();
        return;
    }
    SettingsPersistenceType& persistence = application.persistence();
    firstName->setText(persistence.firstName().value_or(""));
    lastName->setText(persistence.lastName().value_or(""));
    const std::optional<std::string> storedEmail = persistence.userEmail();
    email->setText(storedEmail.value_or(""));

    // Both an address and a password are needed for a change: a stored address without a password
    // still gives "ADD_EMAIL". AddChangeEmailViewController::refresh() makes the same test, so
    // keep the two alike or this button will announce a different form from the one that opens.
    const bool canChange = storedEmail && !storedEmail->empty() && persistence.userHasPassword();
    updateEmailButton->setTitle(localized(canChange ? "CHANGE_EMAIL" : "ADD_EMAIL"), platform::ControlState::normal);

    if (auto date = persistence.registrationDate()) registrationDate->setText(dateFormatter.string(*date));

    if (auto key = loginTypeKey(persistence.loginType())) {
        // An earlier refresh may have hidden the row, so it has to be shown again explicitly.
        loginTypeContainer->setHidden(false);
        loginType->setText(localized(*key));
    } else {
        loginTypeContainer->setHidden(true);
    }
}

void AccountDetailsViewController::updateUserFields() {
    platform::WeakResponder weakSelf = weak();
    sending(application.userAccountModel().updateAccountInfo(firstName->text(), lastName->text()))
        .continueWith([weakSelf](const platform::Task<void>& task) {
            // The cast of a null pointer is null, so the one check below also covers a screen that
            // has gone.
            auto* self = dynamic_cast<AccountDetailsViewController*>(weakSelf.get());
            if (!self) return task;
            self->refresh();
            if (task.isFaulted()) {
                showMessage(*self, localized("UPDATE_ACCOUNT_DETAILS_FAIL"), false, true);
            } else {
                showMessage(*self, localized("UPDATE_ACCOUNT_DETAILS_SUCCEED"), true, false);
            }
            return task;
        });
}

// Hands over the text now in the field, not the stored address, so an edit made here prefills the
// next form.
void AccountDetailsViewController::changeEmail() {
    auto* navigation = navigationController();
    if (!navigation) return;
    std::optional<std::string> target = email->text();
    navigation->pushViewController(std::make_shared<AddChangeEmailViewController>(application, target), true);
}

// Signs out without asking. Outside a navigation controller the sign-out still happens and just
// the pop is left out.
void AccountDetailsViewController::logOut() {
    application.userAccountModel().logOut();
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace norvalix
