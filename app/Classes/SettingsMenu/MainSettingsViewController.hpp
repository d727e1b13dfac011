#pragma once
// The settings menu, the account tab's screen: a one-section table of six rows that lead to the
// library's account screens (account details, change password, account management,
// preferences), to the store's rating page and to the feedback mail, with the app's version in
// the section's footer. The rows always show; a row that needs a signed-in user opens the
// sign-in screen instead while nobody is signed in. Screens are pushed onto the menu's
// navigation controller (nothing is pushed without one).
//
// It is the initial controller of the storyboard "Settings" (registerSettingsStoryboardIfNeeded),
// whose table holds the cell prototypes "DisclosureCell" and "RateCell". The storyboard's menu
// takes the application object (`AppDelegate::sharedDelegate()`) when its view loads; tests give
// their own to the second constructor.
//
// Thread: main queue only. Ownership: the container that shows it owns it; its rows own their
// cells for the menu's life. The application object outlives it.
//
//   registerSettingsStoryboardIfNeeded();
//   auto menu = std::dynamic_pointer_cast<MainSettingsViewController>(
//       platform::Storyboard::named(MainSettingsViewController::storyboardName)->instantiateInitialViewController());
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"

#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class IApplication;

// One row of the menu.
struct ClickableRow {
    // Dequeued once from the table's prototypes when the rows are built.
    std::shared_ptr<platform::TableViewCell> cell;
    // The row's key; also the cell's accessibility label.
    std::string accessibilityLabel;
    // Run when the row is selected.
    std::function<void()> clickAction;
    // The localised title of the cell's text label; none for the rate row, whose prototype
    // carries its own content.
    std::optional<std::string> text;
};

class MainSettingsViewController : public platform::ViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public MainScreenViewController,
                                   public platform::MailComposeViewControllerDelegate {
public:
    static constexpr const char* storyboardName = "Settings";
    static constexpr const char* disclosureCellIdentifier = "DisclosureCell";
    static constexpr const char* rateCellIdentifier = "RateCell";
    static constexpr const char* chevronImageName = "baseline_chevron_right_black_36pt";
    static constexpr double rowHeight = 70.0;

    // The storyboard's menu: the application object is `AppDelegate::sharedDelegate()`.
    MainSettingsViewController();
    // A menu with its own application object.
    explicit MainSettingsViewController(IApplication& application);
    ~MainSettingsViewController() override;

    // The menu, built in viewDidLoad.
    const std::vector<ClickableRow>& rows() const { return rows_; }
    // Taken in viewDidLoad; null before it (and when there is no application object).
    IApplication* application() const { return application_; }
    MainSplitViewControllerDetailDelegate* splitViewDelegate() const { return splitViewDelegate_; }
    // The spinner that the account tab's wrapper installs (not shown by the menu itself).
    platform::ActivityIndicatorView* inAppLoader() const { return inAppLoader_.get(); }
    void setInAppLoader(std::shared_ptr<platform::ActivityIndicatorView> loader) { inAppLoader_ = std::move(loader); }
    // The storyboard's table (the controller's view).
    platform::TableView* tableView() const;

    // "Norvalix v<version> (<build>)", in debug mode followed by the hosts.
    std::string versionText() const;

    // --- MainScreenViewController
    void becameActive() override {}
    void enteredForeground() override {}
    void setSplitViewDelegate(MainSplitViewControllerDetailDelegate* delegate) override { splitViewDelegate_ = delegate; }

    // --- View life cycle
    void viewDidLoad() override;

    // --- platform::TableViewDataSource
    std::size_t numberOfSections(platform::TableView&) override { return 1; }
    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView&, platform::IndexPath indexPath) override;
    std::optional<std::string> titleForHeaderInSection(platform::TableView&, std::size_t section) override;
    std::optional<std::string> titleForFooterInSection(platform::TableView&, std::size_t section) override;

    // --- platform::TableViewDelegate
    std::optional<double> heightForRowAt(platform::TableView&, platform::IndexPath) override { return rowHeight; }
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, std::size_t section) override;
    void willDisplayCell(platform::TableView&, platform::TableViewCell& cell, platform::IndexPath indexPath) override;
    void didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;

    // --- platform::MailComposeViewControllerDelegate: the composer is dismissed, animated.
    void mailComposeControllerDidFinish(platform::MailComposeViewController& controller, platform::MailComposeResult result,
                                        std::optional<platform::Error> error) override;

private:
    void buildRows();
    ClickableRow makeRow(const char* identifier, const std::string& key, std::function<void()> action, bool withText);
    void push(std::shared_ptr<platform::ViewController> screen);
    bool isSignedIn() const;
    void openAccountDetails();
    void openChangePassword();
    void openAccountManagement();
    void openPreferences();
    void rate();
    void contactUs();

    std::vector<ClickableRow> rows_;
    MainSplitViewControllerDetailDelegate* splitViewDelegate_ = nullptr;
    IApplication* givenApplication_ = nullptr;
    IApplication* application_ = nullptr;
    std::shared_ptr<platform::ActivityIndicatorView> inAppLoader_;
};

// Registers the storyboard "Settings" (initial scene: the menu, its table with the prototypes)
// unless one of that name is registered already.
void registerSettingsStoryboardIfNeeded();

}  // namespace norvalix
