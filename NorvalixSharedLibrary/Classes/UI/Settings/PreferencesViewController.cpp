/*
 * Lets the user pick language, solution steps, decimal places and suggestions, and saves the
 * picks. Each drop-down is filled from a table of keys and labels, so a row number leads back to
 * its key. On update, a signed-in user's changed steps and decimals go to the service first and
 * are stored on the device only if that succeeds; a signed-out user's are stored at once. A
 * changed language is applied immediately, then a prompt offers to close the app or go back to the
 * previous language. Leaving with unsaved picks asks first.
 */
#include "Classes/UI/Settings/PreferencesViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Networking/UserField.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/Settings/SettingsForm.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/Language.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Window.hpp"

#include <functional>

namespace norvalix {
namespace {

// Builds the view in code. The outlet and action names here have to match those the controller's
// constructor defines, since they are connected by string.
void buildPreferencesViewControllerNib(platform::NibContext& nib) {
    SettingsForm form(nib);
    auto language = nib.make<DropDownField>("DropDownField");
    auto steps = nib.make<DropDownField>("DropDownField");
    auto decimals = nib.make<DropDownField>("DropDownField");
    auto suggestions = nib.make<DropDownField>("DropDownField");
    form.addRow(form.label("SETTINGS_LANGUAGE"), language);
    form.addRow(form.label("SETTINGS_STEPS"), steps);
    form.addRow(form.label("SETTINGS_DECIMALS"), decimals);
    form.addRow(form.label("SETTINGS_SUGGESTIONS"), suggestions);
    auto update = form.button("SETTINGS_UPDATE", SettingsForm::ButtonStyle::primary);
    form.addView(update);
    nib.outlet("languageSpinner", language);
    nib.outlet("stepsSpinner", steps);
    nib.outlet("decimalSpinner", decimals);
    nib.outlet("suggestionsSpinner", suggestions);
    nib.outlet("sendButton", update);
    nib.action(*update, platform::ControlEvents::touchUpInside, "updateClicked");
}

// Registers the view during static initialisation, before a controller can ask for it by name at
// run time.
const bool preferencesViewControllerRegistered = [] {
    platform::Nib::registerNib("PreferencesView", buildPreferencesViewControllerNib);
    return true;
}();

// The first entry doubles as the default when the field has no selection, so the order matters
// beyond the display.
std::vector<std::pair<StepOption, std::string>> stepEntries() {
    return {{StepOption::showSteps, localized("SHOW_STEPS")},
            {StepOption::hideSteps, localized("HIDE_STEPS")},
            {StepOption::stepByStep, localized("STEP_BY_STEP")}};
}

std::vector<std::pair<long long, std::string>> decimalEntries() {
    std::vector<std::pair<long long, std::string>> entries;
    // Nine entries, 2 to 10: the value 2 is row 0 and the value 5 is row 3. The key is numeric and
    // the label is its text.
    for (long long n = 2; n <= 10; ++n) entries.emplace_back(n, std::to_string(n));
    return entries;
}

std::vector<std::pair<bool, std::string>> suggestionEntries() {
    return {{true, localized("SUGGESTIONS_ON")}, {false, localized("SUGGESTIONS_OFF")}};
}

template <class Key>
std::vector<std::string> labelsOf(const std::vector<std::pair<Key, std::string>>& list) {
    std::vector<std::string> labels;
    for (const auto& entry : list) labels.push_back(entry.second);
    return labels;
}

// Selects the first entry whose key is `value` (none when no entry has it).
template <class Key>
void show(DropDownField& field, const std::vector<std::pair<Key, std::string>>& list, const Key& value) {
    // Stays empty when no key matches, which clears the field's text instead of showing a wrong
    // row.
    std::optional<int> index;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].first == value) {
            index = static_cast<int>(i);
            break;
        }
    }
    field.setSelectedIndex(index);
}

// The key of the field's selection, the first entry's when nothing is selected.
template <class Key>
Key selected(const DropDownField& field, const std::vector<std::pair<Key, std::string>>& list) {
    // No selection counts as row 0, and so does a row beyond the table. The table needs at least
    // one entry, because row 0 is read without a further check.
    std::size_t index = static_cast<std::size_t>(field.selectedIndex().value_or(0));
    if (index >= list.size()) index = 0;
    return list[index].first;
}

// Marks the view and everything below it, because a change of direction can move views at any
// depth.
void relayout(platform::View& view) {
    view.setNeedsLayout();
    for (const auto& sub : view.subviews()) relayout(*sub);
}

}  // namespace

// The tables are made once and kept, so the rows shown by the drop-downs and the rows looked up in
// selection() come from the same lists.
PreferencesViewController::PreferencesViewController(IApplication& app)
    : BaseSettingsViewController("PreferencesView", app, "PREFERENCES", "UserSettings"),
      languages(Language::localizationsWithLabels()),
      steps(stepEntries()),
      decimals(decimalEntries()),
      suggestions(suggestionEntries()) {
    (void)preferencesViewControllerRegistered;
    defineOutlet("languageSpinner", languageSpinner);
    defineOutlet("stepsSpinner", stepsSpinner);
    defineOutlet("decimalSpinner", decimalSpinner);
    defineOutlet("suggestionsSpinner", suggestionsSpinner);
    defineAction("updateClicked", &PreferencesViewController::updateClicked);
    defineAction("confirmLeavePage", &PreferencesViewController::confirmLeavePage);
}

std::string PreferencesViewController::currentLanguage() {
    auto preferred = platform::Bundle::main().preferredLocalizations();
    // The first preferred localisation of the main bundle counts as the current language, with
    // "en" when the list is empty.
    return preferred.empty() ? std::string("en") : preferred.front();
}

void PreferencesViewController::viewDidLoad() {
    // The inherited loading comes first; the drop-downs are used without a null check after it.
    BaseSettingsViewController::viewDidLoad();
    languageSpinner->setIsSearchable(false);
    languageSpinner->setOptionArray(labelsOf(languages));
    stepsSpinner->setIsSearchable(false);
    stepsSpinner->setOptionArray(labelsOf(steps));
    decimalSpinner->setIsSearchable(false);
    decimalSpinner->setOptionArray(labelsOf(decimals));
    suggestionsSpinner->setIsSearchable(false);
    suggestionsSpinner->setOptionArray(labelsOf(suggestions));
    // The back button is rerouted so that leaving passes the check for unsaved picks.
    replaceBackButtonAction(*this, this, "confirmLeavePage");
}

void PreferencesViewController::viewWillLayoutSubviews() {
    BaseSettingsViewController::viewWillLayoutSubviews();
    // An outlet that is not connected is skipped, so this pass does not depend on all four being
    // there.
    for (auto* field : {languageSpinner.get(), stepsSpinner.get(), decimalSpinner.get(), suggestionsSpinner.get()}) {
        if (field) field->setBorderStyle(platform::TextBorderStyle::roundedRect);
    }
}

// Resets all four fields to the values in use, so picks that were not saved are lost. The options
// must already be set, or no index would be accepted.
void PreferencesViewController::refresh() {
    SettingsPersistenceType& persistence = application.persistence();
    show(*languageSpinner, languages, currentLanguage());
    show(*stepsSpinner, steps, persistence.steps());
    show(*decimalSpinner, decimals, persistence.numDecimalDisplay());
    show(*suggestionsSpinner, suggestions, persistence.suggestionPreference());
}

// Turns the four selected rows back into keys. It only reads the fields; nothing is stored or
// sent.
PreferencesViewController::Selection PreferencesViewController::selection() const {
    Selection s;
    s.steps = selected(*stepsSpinner, steps);
    s.decimals = selected(*decimalSpinner, decimals);
    s.language = selected(*languageSpinner, languages);
    s.suggestions = selected(*suggestionsSpinner, suggestions);
    return s;
}

void PreferencesViewController::updateClicked() {
    // Copied before anything is sent, so changing a field during the request does not alter what
    // gets stored.
    const Selection chosen = selection();
    if (!application.userAccountModel().isLoggedIn()) {
        updateSettings(chosen.steps, chosen.decimals, chosen.language, chosen.suggestions);
        return;
    }
    SettingsPersistenceType& persistence = application.persistence();
    // Never empty, so the wait below always has something to wait for.
    std::vector<platform::Task<void>> updates{platform::Task<void>::completed()};
    // Only values that differ from the stored ones are sent. With steps changed and decimals not,
    // the list holds the completed task and one update. Language and suggestions are not sent as
    // user fields.
    if (chosen.steps != persistence.steps()) {
        updates.push_back(application.networking().updateUserField(UserField::steps,
                                                                   StepOptionString::convertStepOption(chosen.steps)));
    }
    if (chosen.decimals != persistence.numDecimalDisplay()) {
        updates.push_back(application.networking().updateUserField(UserField::numDecimalDisplay,
                                                                   std::to_string(chosen.decimals)));
    }
    // The screen may be gone when the requests finish, so it is held weakly. The application is
    // captured separately because it is needed even then, and it must outlive the requests.
    platform::WeakResponder weakSelf = weak();
    IApplication& app = application;
    sending(platform::whenAll(updates)).continueWith([weakSelf, &app, chosen](const platform::Task<void>& all) {
        auto* self = dynamic_cast<PreferencesViewController*>(weakSelf.get());
        // On failure nothing is stored on the device, so the changed fields still differ and the
        // next press sends them again.
        if (all.isFaulted()) {
            if (self) showMessage(*self, localized("UPDATE_SETTINGS_FAIL"), false, true);
        } else if (self) {
            self->updateSettings(chosen.steps, chosen.decimals, chosen.language, chosen.suggestions);
        } else {
            // The service has taken the choices: the device keeps them too, with nobody left to ask.
            storeChoices(app, chosen);
        }
        return all;
    });
}

// Stores the picks and then tells the user. An unchanged language ends with the success message; a
// changed one lays out the window anew and asks whether to close the app.
void PreferencesViewController::updateSettings(StepOption stepsOption, long long decimalsNumber,
                                               const std::string& language, bool suggestionsOn) {
    const std::optional<std::string> previous =
        storeChoices(application, {stepsOption, decimalsNumber, language, suggestionsOn});
    if (!previous) {
        showMessage(*this, localized("UPDATE_SETTINGS_SUCCESS"), true, false);
        return;
    }
    relayoutWindow();
    // The prompt can outlast this screen, so the answer that undoes the language looks the screen
    // up again.
    platform::WeakResponder weakSelf = weak();
    showPrompt(
        *this, localized("PROMPT_LANGUAGE_CHANGE"), localized("SHUT_DOWN"),
        [] { platform::Application::shared().exit(0); },
        [weakSelf, previous = *previous] {
            auto* self = dynamic_cast<PreferencesViewController*>(weakSelf.get());
            if (!self) return;
            // Only the language is put back: the stored value, the active strings and the layout
            // direction. Steps, decimals and suggestions stay as just saved.
            self->application.persistence().setUserChosenLanguage(previous);
            applyLanguage(previous);
            self->relayoutWindow();
        });
}

// Writes and logs only what changed. It is called without a screen too, so it takes the
// application as an argument. The result is the language before the change, or nothing when the
// language stayed the same; callers use it to tell the two cases apart.
std::optional<std::string> PreferencesViewController::storeChoices(IApplication& app, const Selection& chosen) {
    SettingsPersistenceType& persistence = app.persistence();
    // Compared before the write, since afterwards the stored value would equal the pick and the
    // change would not be logged.
    if (chosen.steps != persistence.steps()) {
        persistence.setSteps(chosen.steps);
        logChangedSetting(app, "settings.steps", StepOptionString::convertStepOption(chosen.steps), true);
    }
    if (chosen.decimals != persistence.numDecimalDisplay()) {
        persistence.setNumDecimalDisplay(chosen.decimals);
        logChangedSetting(app, "settings.numDecimalDisplay", std::to_string(chosen.decimals), true);
    }
    // Logged directly, not through logChangedSetting, so this entry is sent for signed-in users as
    // well.
    if (chosen.suggestions != persistence.suggestionPreference()) {
        persistence.setSuggestionPreference(chosen.suggestions);
        app.networking().sendDetailedLog(LogActivityType::general, "Update_settings.mobileAsYouTypeSuggestions",
                                         std::string(chosen.suggestions ? "true" : "false"), std::string("0"), 0,
                                         false, false);
    }
    // Read before the new language is stored and applied, because this value is what an undo
    // needs.
    const std::string current = currentLanguage();
    if (chosen.language == current) return std::nullopt;
    app.networking().sendDetailedLog(LogActivityType::general, "Update_settings.mobileLanguage", chosen.language,
                                     std::string("0"), 0, false, false);
    persistence.setUserChosenLanguage(chosen.language);
    applyLanguage(chosen.language);
    return current;
}

// Shorthand for code that has a screen; the static overload does the work.
void PreferencesViewController::logChangedSetting(const std::string& name, const std::string& value,
                                                  bool onlyLogIfUnregistered) {
    logChangedSetting(application, name, value, onlyLogIfUnregistered);
}

void PreferencesViewController::logChangedSetting(IApplication& app, const std::string& name, const std::string& value,
                                                  bool onlyLogIfUnregistered) {
    // With the flag set, a signed-in user's change is not logged here. Otherwise the name gets a
    // prefix: "settings.steps" is logged as "Update_settings.steps".
    if (onlyLogIfUnregistered && app.userAccountModel().isLoggedIn()) return;
    app.networking().sendDetailedLog(LogActivityType::general, "Update_" + name, value, std::string("0"), 0, false,
                                     false);
}

// Text language and layout direction are switched together, so a right-to-left language does not
// appear in a left-to-right layout or the reverse.
void PreferencesViewController::applyLanguage(const std::string& code) {
    setLanguageCode(code);
    platform::Application::shared().setLayoutDirectionForLanguage(code);
}

void PreferencesViewController::relayoutWindow() {
    // Without a window there is nothing to lay out. Otherwise the whole window is marked, not just
    // this screen, and laid out at once.
    if (platform::Window* shown = window()) {
        relayout(*shown);
        shown->layoutIfNeeded();
    }
}

void PreferencesViewController::confirmLeavePage() {
    const Selection chosen = selection();
    SettingsPersistenceType& persistence = application.persistence();
    // Compares the picks with the same sources that refresh() shows, so changing a field and
    // changing it back counts as saved.
    const bool unsaved = chosen.steps != persistence.steps() || chosen.decimals != persistence.numDecimalDisplay() ||
                         chosen.suggestions != persistence.suggestionPreference() ||
                         chosen.language != currentLanguage();
    platform::WeakResponder weakSelf = weak();
    // Shared by both paths below: run at once when nothing is unsaved, or handed to the prompt,
    // which may answer after the screen is gone.
    auto leave = [weakSelf] {
        auto* self = dynamic_cast<PreferencesViewController*>(weakSelf.get());
        if (!self) return;
        if (auto* navigation = self->navigationController()) navigation->popViewControllerAnimated(true);
    };
    if (unsaved) {
        showPrompt(*this, localized("UNSAVED_PREFERENCES"), localized("DISCARD_PREFERENCES"), leave);
    } else {
        leave();
    }
}

}  // namespace norvalix
