/*
 * Shows the settings menu as a table whose rows are built once, each with its own cell, title and
 * action. Registration supplies the nib and storyboard, viewDidLoad picks the application object
 * and builds the rows, and the table callbacks then read them by index. A tap runs the row's
 * action, which pushes a screen, opens the rating page or starts the feedback mail. The actions
 * reach the menu through weak references, and those that need the application object or a
 * navigation controller check for it first.
 */
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/NorvalixConstants.hpp"
#include "Classes/SettingsMenu/RateUs.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Settings/AccountDetailsViewController.hpp"
#include "Classes/UI/Settings/AccountManagementViewController.hpp"
#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"
#include "Classes/UI/Settings/ChangePasswordViewController.hpp"
#include "Classes/UI/Settings/PreferencesViewController.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/Feedback.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/UIFault.hpp"


namespace norvalix {

namespace {

// Both constructors and the registration use this one name; if they differed, the menu would ask
// for a nib that was not registered here.
constexpr const char* kNibName = "MainSettings";
constexpr const char* kChevronTint = "#898989";
constexpr const char* kHeaderColor = "#a4a4a4";

// The rows' chevron: tinted, and pointing the other way in a right-to-left layout.
std::shared_ptr<platform::ImageView> chevronView() {
    // The view is made before the image because its own layout direction decides whether the image
    // is flipped.
    auto view = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 24, 24));
    view->setTintColor(colorFrom(kChevronTint));
    auto image = bundleImage(MainSettingsViewController::chevronImageName, platform::Bundle::main());
    // Without the image the row still gets a tinted, empty accessory view.
    if (!image) return view;
    view->setImage(platform::imageFlippedForLayoutDirection(
        std::make_shared<const platform::Image>(templateImage(*image, colorFrom(kChevronTint))),
        view->effectiveUserInterfaceLayoutDirection()));
    return view;
}

// The prototype "RateCell": the rating invitation and five stars, drawn by the cell itself.
std::shared_ptr<platform::TableViewCell> makeRateCell() {
    // The subtitle style is chosen for its second label, which holds the stars below the
    // invitation.
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::subtitle,
                                                          MainSettingsViewController::rateCellIdentifier);
    cell->textLabel()->setText(localized("RATE"));
    cell->textLabel()->setFont(platform::Font::systemFont(17));
    if (auto* stars = cell->detailTextLabel()) {
        stars->setText("\u2605\u2605\u2605\u2605\u2605");
        stars->setTextColor(colorFrom("#f5b301"));
        stars->setFont(platform::Font::systemFont(15));
    }
    return cell;
}

// The title stays empty here, since one prototype serves five rows; willDisplayCell fills it in
// from the row.
std::shared_ptr<platform::TableViewCell> makeDisclosureCell() {
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::defaultStyle,
                                                          MainSettingsViewController::disclosureCellIdentifier);
    cell->textLabel()->setFont(platform::Font::systemFont(17));
    return cell;
}

}  // namespace

// The nib and the storyboard are checked separately, so repeated calls are harmless and a
// storyboard that is already registered does not keep the nib from being added.
void registerSettingsStoryboardIfNeeded() {
    if (!platform::Nib::isRegistered(kNibName)) {
        // The menu's table with its two cell prototypes.
        platform::Nib::registerNib(kNibName, [](platform::NibContext& nib) {
            // The table itself becomes the controller's view through the "view" outlet below.
            // tableView() depends on that: wrapped in another view, the table would no longer be
            // found by its cast.
            auto table = nib.topLevel(nib.adopt(std::make_shared<platform::TableView>(
                platform::Rect(0, 0, 375, 667), platform::TableViewStyle::grouped)));
            table->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                       platform::AutoresizingMask::flexibleHeight);
            // The identifiers must match those that buildRows passes on, because makeRow ends the
            // app when no cell comes back.
            table->registerCell(MainSettingsViewController::disclosureCellIdentifier,
                                [](const std::string&) { return makeDisclosureCell(); });
            table->registerCell(MainSettingsViewController::rateCellIdentifier,
                                [](const std::string&) { return makeRateCell(); });
            nib.outlet("view", table);
        });
    }
    if (platform::Storyboard::isRegistered(MainSettingsViewController::storyboardName)) return;
    platform::StoryboardDefinition settings;
    settings.initialScene = "MainSettings";
    // The scene uses the constructor without arguments, so a menu from the storyboard finds its
    // application object in viewDidLoad.
    settings.scene("MainSettings", [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<MainSettingsViewController>();
    });
    platform::Storyboard::registerStoryboard(MainSettingsViewController::storyboardName, std::move(settings));
}

MainSettingsViewController::MainSettingsViewController() : platform::ViewController(kNibName) {
    // Needed here too, because a menu can be constructed directly without going through the
    // storyboard; the nib must exist by the time the view loads.
    registerSettingsStoryboardIfNeeded();
}

MainSettingsViewController::MainSettingsViewController(IApplication& application)
    : platform::ViewController(kNibName), givenApplication_(&application) {
    registerSettingsStoryboardIfNeeded();
}

MainSettingsViewController::~MainSettingsViewController() {
    // The table holds plain pointers to this menu and is shared, so it could outlive it; clearing
    // them prevents calls into a destroyed object. A menu whose view was never loaded has nothing
    // to clear.
    if (auto* table = tableView()) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
}

platform::TableView* MainSettingsViewController::tableView() const {
    // Null until the view is loaded, and also when the view is not a table; asking does not
    // trigger loading.
    return dynamic_cast<platform::TableView*>(viewIfLoaded());
}

std::string MainSettingsViewController::versionText() const {
    // The application object is taken in viewDidLoad, so the text is empty before that. Afterwards
    // version 5.2 with build 118 gives "Norvalix v5.2 (118)", and debug mode appends the API and
    // OCR hosts.
    if (!application_) return {};
    std::string text = "Norvalix v" + application_->appVersion() + " (" + application_->buildNum() + ")";
    const NorvalixConstants constants;
    if (constants.debugMode()) {
        text += " - IN-HOUSE TEST MODE. API: " + constants.apiHost() + ", OCR: " + constants.ocrHost();
    }
    return text;
}

// ---- The rows -------------------------------------------------------------------------------

void MainSettingsViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // An object given to the constructor wins over the shared delegate. The result may still be
    // null, which is why the row actions test it.
    application_ = givenApplication_ ? givenApplication_ : AppDelegate::sharedDelegate();
    auto* table = tableView();
    // On this path no rows are built, so the table callbacks see an empty list.
    if (!table) {
        platform::reportUIFault("the settings menu's view is not its table");
        return;
    }
    table->setDataSource(this);
    table->setDelegate(this);
    // The blank header is pulled out of sight.
    table->setTableHeaderView(std::make_shared<platform::View>(platform::Rect(0, 0, table->bounds().size.width, 1.0)));
    // The inset cancels the header's height: 1.0 - 1.0 = 0. Change the two numbers together, or a
    // gap appears or the first section is cut off.
    table->setContentInset(platform::EdgeInsets{-1.0, 0, 0, 0});
    // The rows must exist before the reload, which asks for their number, and the prototypes must
    // be registered before this call, which dequeues from them.
    buildRows();
    table->reloadData();
}

// Builds one row with a cell that it keeps for as long as the row lives. The key serves twice: as
// the accessibility label, untranslated and so the same in each language, and as the lookup key
// for the visible title.
ClickableRow MainSettingsViewController::makeRow(const char* identifier, const std::string& key,
                                                 std::function<void()> action, bool withText) {
    ClickableRow row;
    if (auto* table = tableView()) row.cell = table->dequeueReusableCell(identifier);
    // Reached when the prototype is missing and also when there is no table to ask, so a row never
    // holds a null cell.
    if (!row.cell) platform::fatalError(std::string("The settings menu has no cell prototype ") + identifier);
    row.accessibilityLabel = key;
    row.clickAction = std::move(action);
    // Left without a value for the rate row, which tells willDisplayCell to keep the label that
    // the prototype has set.
    if (withText) row.text = localized(key);
    row.cell->setAccessoryView(chevronView());
    return row;
}

void MainSettingsViewController::buildRows() {
    // Wraps a method in a closure that holds the menu weakly. The menu owns the rows and the rows
    // own the closures, so a strong reference would keep the menu alive for good. If the menu is
    // gone when the closure runs, nothing happens.
    const auto guarded = [this](void (MainSettingsViewController::*method)()) {
        return [self = weak(), method] {
            if (auto* responder = self.get()) (static_cast<MainSettingsViewController*>(responder)->*method)();
        };
    };
    // Cleared first so that a second build replaces the rows instead of doubling them. The order
    // of the calls below is the order on screen: index 0 is the account details and index 5 the
    // contact row.
    rows_.clear();
    rows_.push_back(makeRow(disclosureCellIdentifier, "ACCOUNT_DETAILS", guarded(&MainSettingsViewController::openAccountDetails), true));
    rows_.push_back(makeRow(disclosureCellIdentifier, "CHANGE_PASSWORD", guarded(&MainSettingsViewController::openChangePassword), true));
    rows_.push_back(makeRow(disclosureCellIdentifier, "ACCOUNT_MANAGEMENT", guarded(&MainSettingsViewController::openAccountManagement), true));
    rows_.push_back(makeRow(disclosureCellIdentifier, "PREFERENCES", guarded(&MainSettingsViewController::openPreferences), true));
    // The one row with its own prototype and without a title from the row.
    rows_.push_back(makeRow(rateCellIdentifier, "RATE", guarded(&MainSettingsViewController::rate), false));
    rows_.push_back(makeRow(disclosureCellIdentifier, "CONTACT_US", guarded(&MainSettingsViewController::contactUs), true));
}

bool MainSettingsViewController::isSignedIn() const {
    // A missing application object counts as signed out.
    return application_ != nullptr && application_->userAccountModel().isLoggedIn();
}

void MainSettingsViewController::push(std::shared_ptr<platform::ViewController> screen) {
    // The navigation controller is looked up at the moment of the push, since it may have gone
    // since the tap, for instance while a prompt was open. Without one the screen is simply
    // dropped.
    if (auto* navigation = navigationController()) navigation->pushViewController(std::move(screen), true);
}

void MainSettingsViewController::openAccountDetails() {
    // Checked before a screen is made, so none is built only to be dropped by push, and the
    // dereference of the application object below is valid.
    if (!application_ || !navigationController()) return;
    if (isSignedIn()) {
        push(std::make_shared<AccountDetailsViewController>(*application_));
    } else {
        push(std::make_shared<LoginView>(*application_, "AccountDetails"));
    }
}

// Has three outcomes: signed out leads to the sign-in screen, an account with both an address and
// a password to the change screen, and any other account to a prompt. An account with an address
// but no password, for example, gets the prompt.
void MainSettingsViewController::openChangePassword() {
    if (!application_ || !navigationController()) return;
    if (!isSignedIn()) {
        push(std::make_shared<LoginView>(*application_, "ChangePassword"));
        return;
    }
    auto& persistence = application_->persistence();
    if (persistence.userEmail() && persistence.userHasPassword()) {
        push(std::make_shared<ChangePasswordViewController>(*application_));
        return;
    }
    // Signed in without an e-mail address and password (an outside account): offer to add them.
    showPrompt(*this, localized("NO_EMAIL_OR_PASSWORD"), localized("ASSOCIATE_EMAIL"), [self = weak()] {
        // The answer can come after this method has returned, so the menu and its application
        // object are checked again instead of being captured directly.
        auto* responder = self.get();
        if (!responder) return;
        auto& menu = *static_cast<MainSettingsViewController*>(responder);
        if (menu.application_) menu.push(std::make_shared<AddChangeEmailViewController>(*menu.application_, std::nullopt));
    });
}

void MainSettingsViewController::openAccountManagement() {
    if (!application_ || !navigationController()) return;
    if (isSignedIn()) {
        push(std::make_shared<AccountManagementViewController>(*application_));
    } else {
        push(std::make_shared<LoginView>(*application_, "ManageAccount"));
    }
}

void MainSettingsViewController::openPreferences() {
    // No sign-in check here: preferences open for signed-out users too.
    if (!application_ || !navigationController()) return;
    push(std::make_shared<PreferencesViewController>(*application_));
}

// Works without a navigation controller, and even without the application object, in which case
// only the activity log is skipped. The rating call also turns off the later rating prompts.
void MainSettingsViewController::rate() {
    if (application_) {
        application_->networking().sendDetailedLog(LogActivityType::solutions, "MenuLeft", std::string("Rate"),
                                                   std::string(), 0, false, false);
    }
    RateUs::rateApplication();
}

void MainSettingsViewController::contactUs() {
    // Unlike rate(), this needs the application object for the feedback itself and not just for
    // the log, so it stops without one.
    if (!application_) return;
    application_->networking().sendDetailedLog(LogActivityType::solutions, "MenuLeft", std::string("Feedback"),
                                               std::string(), 0, false, false);
    Feedback().sendFeedback(*this, this, std::nullopt, std::nullopt, *application_, localized("FEEDBACK_SUBJECT"));
}

// ---- The table ------------------------------------------------------------------------------

std::size_t MainSettingsViewController::numberOfRowsInSection(platform::TableView&, std::size_t) { return rows_.size(); }

std::shared_ptr<platform::TableViewCell> MainSettingsViewController::cellForRowAt(platform::TableView&,
                                                                                 platform::IndexPath indexPath) {
    // Hands out the row's own cell each time instead of dequeuing a new one. An index past the end
    // gets a blank cell, so the table never receives null.
    if (indexPath.row < rows_.size()) return rows_[indexPath.row].cell;
    return std::make_shared<platform::TableViewCell>();
}

std::optional<std::string> MainSettingsViewController::titleForHeaderInSection(platform::TableView&, std::size_t) {
    return std::string();
}

std::optional<std::string> MainSettingsViewController::titleForFooterInSection(platform::TableView&, std::size_t section) {
    // The version belongs under section 0 alone. It is put together on each request, not stored.
    if (section != 0) return std::nullopt;
    return versionText();
}

std::shared_ptr<platform::View> MainSettingsViewController::viewForHeaderInSection(platform::TableView& tableView,
                                                                                   std::size_t section) {
    auto header = std::make_shared<platform::TableViewHeaderFooterView>();
    // A missing title is turned into empty text, so the label gets a valid string either way.
    const std::string title = titleForHeaderInSection(tableView, section).value_or("");
    if (auto* label = header->textLabel()) {
        label->setFont(platform::Font::preferredFont(platform::TextStyle::title2));
        label->setTextColor(colorFrom(kHeaderColor));
        // The capitalised title: the section's title is the empty text.
        label->setText(title);
    }
    return header;
}

void MainSettingsViewController::willDisplayCell(platform::TableView&, platform::TableViewCell& cell,
                                                 platform::IndexPath indexPath) {
    if (indexPath.row >= rows_.size()) return;
    const ClickableRow& row = rows_[indexPath.row];
    // Titles are set here rather than when the cell is made. The rate row has no text and keeps
    // its own label.
    if (row.text) cell.textLabel()->setText(*row.text);
    cell.setAccessibilityLabel(row.accessibilityLabel);
}

void MainSettingsViewController::didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) {
    // Deselected before the range check and the action, so the highlight is removed even if the
    // row has no action or another screen takes over.
    tableView.deselectRowAt(indexPath, true);
    if (indexPath.row >= rows_.size()) return;
    // A copy: the action may lead to the rows being built again.
    const auto action = rows_[indexPath.row].clickAction;
    // Calling an empty std::function throws, hence the test.
    if (action) action();
}

void MainSettingsViewController::mailComposeControllerDidFinish(platform::MailComposeViewController& controller,
                                                                platform::MailComposeResult, std::optional<platform::Error>) {
    // Sent, cancelled and failed mails are treated alike: the result and the error are not looked
    // at.
    controller.dismissViewControllerAnimated(true);
}

}  // namespace norvalix
