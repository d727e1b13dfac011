#pragma once
// Edits four preferences in drop-down lists: the interface language, how solution steps are
// shown, the number of decimals and suggestions while typing. Update saves them: for a signed-in
// user the steps and decimals go to the service first, then all four are stored on the device. A
// new interface language is applied at once (texts looked up from then on, and the layout
// direction: right to left for Hebrew) and the screen offers to close the app so that everything
// starts in it. Choices that the service took are stored even when the user has left before its
// reply (with nobody left to ask about the language). Leaving with unsaved choices asks first.
// Works signed in and signed out.
//
// Thread: main queue only. Ownership: as every settings screen.
#include "Classes/StepOption.hpp"
#include "Classes/UI/Settings/BaseSettingsViewController.hpp"
#include "Classes/UI/Settings/Controls/DropDownField.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvalix {

class PreferencesViewController : public BaseSettingsViewController {
public:
    explicit PreferencesViewController(IApplication& app);

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void refresh() override;

    // Actions: the nib's update button, and the navigation bar's back button.
    void updateClicked();
    void confirmLeavePage();

    // Stores and logs the choices, then confirms or asks about the new language.
    void updateSettings(StepOption steps, long long decimals, const std::string& language, bool suggestions);
    // One usage event for a changed setting (none for a signed-in user when the flag is on).
    void logChangedSetting(const std::string& name, const std::string& value, bool onlyLogIfUnregistered);

    // The language the interface speaks now: the main bundle's first preferred localisation, "en"
    // without one.
    static std::string currentLanguage();

    // Outlets, connected by the nib.
    std::shared_ptr<DropDownField> languageSpinner;
    std::shared_ptr<DropDownField> stepsSpinner;
    std::shared_ptr<DropDownField> decimalSpinner;
    std::shared_ptr<DropDownField> suggestionsSpinner;

    const std::vector<std::pair<std::string, std::string>> languages;
    const std::vector<std::pair<StepOption, std::string>> steps;
    const std::vector<std::pair<long long, std::string>> decimals;
    const std::vector<std::pair<bool, std::string>> suggestions;

private:
    struct Selection {
        StepOption steps;
        long long decimals;
        std::string language;
        bool suggestions;
    };
    Selection selection() const;
    // Stores the choices that differ from the stored ones and logs each, a new language applied
    // to the bundles and the layout direction at once. Needs no screen, so that choices the
    // service took are kept when the user has left meanwhile. The language spoken before, when
    // the language changed; else nothing.
    static std::optional<std::string> storeChoices(IApplication& app, const Selection& chosen);
    static void logChangedSetting(IApplication& app, const std::string& name, const std::string& value,
                                  bool onlyLogIfUnregistered);
    // Applies `code` to the bundles and the layout direction.
    static void applyLanguage(const std::string& code);
    // Lays the screen's window out again in the language now applied.
    void relayoutWindow();
};

}  // namespace norvalix
