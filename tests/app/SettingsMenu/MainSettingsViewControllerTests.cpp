// The settings menu as the storyboard "Settings" makes it: its six rows, its footer, what each
// row opens signed in and signed out, the rate row's store page and the feedback mail.
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"

#include "Classes/NorvalixConstants.hpp"
#include "Classes/SettingsMenu/RateUs.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Settings/AccountDetailsViewController.hpp"
#include "Classes/UI/Settings/AccountManagementViewController.hpp"
#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"
#include "Classes/UI/Settings/ChangePasswordViewController.hpp"
#include "Classes/UI/Settings/PreferencesViewController.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/sdk/CrashReportClient.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include "support/FakeApplication.hpp"
#include "support/RecordingNetworking.hpp"
#include "support/RecordingSplitScreen.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using norvalix::MainSettingsViewController;

// Row numbers in the menu's only section, in the order shown. They index both the table and
// menu->rows(), so a row added or moved in the menu has to be moved here too.
constexpr std::size_t kAccountDetails = 0, kChangePassword = 1, kAccountManagement = 2, kPreferences = 3, kRate = 4,
                      kContactUs = 5;

// Shows the menu on a test window with a fake application behind it. A test sets the account's
// state, calls show() and taps a row; pumping then lets the row's work finish, and the outcome is
// read from the navigation stack, the presented controller, the recorded activity logs or the
// crash client's lines.
class MainSettingsViewControllerTest : public ::testing::Test {
protected:
    // All of this is in place before a menu is made. The language fixes the expected English
    // texts, the bundle supplies the chevron image, and the app info becomes the footer "Norvalix
    // v8.3 (1042)".
    MainSettingsViewControllerTest() {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        app.setNetworking(&networking);
        app.setAppInfo("Norvalix", "8.3", "1042");
        platform::CrashReportClient::setShared(crashClient);
    }
    // The screens go first, and the pump runs what they left behind while the application and
    // networking objects still exist. The navigation controller is null in a test that does not
    // call show().
    ~MainSettingsViewControllerTest() override {
        if (navigation) navigation->setViewControllers({});
        menu.reset();
        navigation.reset();
        ui.pump();
        // These settings belong to the process, not to the fixture, so a value left here would
        // reach the tests that run later.
        platform::CrashReportClient::setShared(nullptr);
        platform::MailComposeViewController::setCanSendMailForTesting(false);
        norvalix::NorvalixConstants::resetSettings();
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }

    // The menu of the storyboard, given the fixture's application object, in a navigation
    // controller on the window.
    void show() {
        norvalix::registerSettingsStoryboardIfNeeded();
        auto storyboard = platform::Storyboard::named(MainSettingsViewController::storyboardName);
        ASSERT_NE(storyboard, nullptr);
        ASSERT_NE(std::dynamic_pointer_cast<MainSettingsViewController>(storyboard->instantiateInitialViewController()),
                  nullptr) << "the storyboard's initial controller is the menu";
        // The storyboard's own controller is only checked for its type. The menu under test is
        // built with the fixture's application, so that its account state can be set and its logs
        // read.
        menu = std::make_shared<MainSettingsViewController>(app);
        navigation = std::make_shared<platform::NavigationController>(menu);
        ui.show(navigation);
        ASSERT_NE(menu->tableView(), nullptr);
    }
    // The pump is part of the tap: callers look at the stack, the alerts and the logs right after
    // it.
    void tapRow(std::size_t row) {
        ASSERT_TRUE(platform::uitest::pickRow(*menu->tableView(), {0, row}));
        ui.pump();
    }
    platform::ViewController* top() { return navigation->topViewController(); }
    // Sets the three facts the password row depends on: signed in, an address, a password.
    // std::nullopt stands for an account without an address.
    void signIn(std::optional<std::string> email, bool hasPassword) {
        app.fakeUserAccountModel().setLoggedIn(true);
        app.settings().setUserEmail(email);
        app.settings().setUserHasPassword(hasPassword);
    }

    // Members are destroyed in reverse order, so the menu and the navigation controller, declared
    // last, go before the application they use, and the window environment goes last.
    platform::uitest::UITestEnvironment ui;
    testsupport::FakeApplication app;
    testsupport::RecordingNetworking networking;
    std::shared_ptr<platform::RecordingCrashReportClient> crashClient = std::make_shared<platform::RecordingCrashReportClient>();
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<MainSettingsViewController> menu;
};

TEST_F(MainSettingsViewControllerTest, SixRowsAlwaysShowWithTheirKeysTextsAndChevrons) {
    show();
    ASSERT_EQ(menu->rows().size(), 6u);
    // An empty text means that the row itself carries none and its cell shows what the prototype
    // holds.
    struct Expected {
        const char* key;
        const char* prototype;
        std::optional<std::string> text;
    };
    const std::vector<Expected> expected = {
        {"ACCOUNT_DETAILS", "DisclosureCell", "Account details"},
        {"CHANGE_PASSWORD", "DisclosureCell", "Change password"},
        {"ACCOUNT_MANAGEMENT", "DisclosureCell", "Account management"},
        {"PREFERENCES", "DisclosureCell", "Preferences"},
        {"RATE", "RateCell", std::nullopt},
        {"CONTACT_US", "DisclosureCell", "Contact us"},
    };
    auto& table = *menu->tableView();
    EXPECT_EQ(table.numberOfSections(), 1u);
    ASSERT_EQ(table.numberOfRowsInSection(0), 6u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        const auto& row = menu->rows()[i];
        EXPECT_EQ(row.accessibilityLabel, expected[i].key);
        EXPECT_EQ(row.text, expected[i].text);
        ASSERT_NE(row.cell, nullptr);
        EXPECT_EQ(row.cell->reuseIdentifier(), expected[i].prototype);
        EXPECT_EQ(table.rectForRowAt({0, i}).size.height, 70.0);
        auto chevron = std::dynamic_pointer_cast<platform::ImageView>(row.cell->accessoryView());
        ASSERT_NE(chevron, nullptr);
        ASSERT_NE(chevron->image(), nullptr) << "the chevron image is in the bundle";
        // The plain orientation belongs to left-to-right layout; right-to-left gives upMirrored.
        EXPECT_EQ(chevron->image()->orientation(), platform::ImageOrientation::up);
        // Shown: the row's own cell, its label and key on it.
        ASSERT_EQ(table.cellForRowAt({0, i}), row.cell.get());
        EXPECT_EQ(row.cell->accessibilityLabel(), expected[i].key);
        if (expected[i].text) {
            EXPECT_EQ(row.cell->textLabel()->text(), *expected[i].text);
        }
    }
    EXPECT_EQ(menu->rows()[kRate].cell->textLabel()->text(), "Rate the app") << "the rate prototype's own content";

    // The blank header is pulled out of sight; the version is the only footer.
    ASSERT_NE(table.tableHeaderView(), nullptr);
    EXPECT_EQ(table.tableHeaderView()->frame().size.height, 1.0);
    // The header is 1 high and the top inset is -1, so they cancel out (1 - 1 = 0) and the first
    // row starts at the top edge.
    EXPECT_EQ(table.contentInset(), (platform::EdgeInsets{-1.0, 0, 0, 0}));
    EXPECT_EQ(menu->titleForHeaderInSection(table, 0), std::optional<std::string>(""));
    EXPECT_EQ(menu->titleForFooterInSection(table, 0), std::optional<std::string>("Norvalix v8.3 (1042)"));
    // Asked directly, as the table has only section 0 and would not ask for section 1 itself.
    EXPECT_EQ(menu->titleForFooterInSection(table, 1), std::nullopt);
    // A row beyond the menu gets a plain cell.
    EXPECT_NE(menu->cellForRowAt(table, {0, 6}), nullptr);
}

TEST_F(MainSettingsViewControllerTest, InDebugModeTheFooterNamesTheHosts) {
    // Laid down before the menu is made; the fixture's destructor takes them away again. debugMode
    // is what adds the part after the build number: without it the text ends at "(1042)".
    norvalix::NorvalixConstants::useSettings(
        {{"debugMode", true}, {"apiHost", "127.0.0.1:8080"}, {"ocrHost", "127.0.0.1:8081"}});
    show();
    EXPECT_EQ(menu->versionText(), "Norvalix v8.3 (1042) - IN-HOUSE TEST MODE. API: 127.0.0.1:8080, OCR: 127.0.0.1:8081");
}

TEST_F(MainSettingsViewControllerTest, RightToLeftTheChevronPointsTheOtherWay) {
    // Set before show(), so that the rows and their chevrons are built under this direction.
    platform::Application::shared().setUserInterfaceLayoutDirection(platform::LayoutDirection::rightToLeft);
    show();
    auto chevron = std::dynamic_pointer_cast<platform::ImageView>(menu->rows()[0].cell->accessoryView());
    ASSERT_TRUE(chevron && chevron->image());
    EXPECT_EQ(chevron->image()->orientation(), platform::ImageOrientation::upMirrored);
}

// What each row opens, signed out and signed in (with an e-mail address and a password).
TEST_F(MainSettingsViewControllerTest, EachRowOpensItsScreenOrTheSignInScreenWithItsReason) {
    // opened judges the screen on top after the tap; what only names the expected screen in a
    // failure message.
    struct Case {
        std::size_t row;
        bool signedIn;
        std::function<bool(platform::ViewController*)> opened;
        std::string what;
    };
    // Makes a check for the sign-in screen with one given reason. The reason is captured by value
    // because the check outlives the argument it was made from.
    const auto login = [](const std::string& reason) {
        return [reason](platform::ViewController* screen) {
            auto* view = dynamic_cast<norvalix::LoginView*>(screen);
            return view != nullptr && view->reason() == reason;
        };
    };
    // The null pointer passed in only carries a type, as a lambda here has no template argument to
    // name at the call; its value is never used.
    const auto is = [](auto* typed) {
        using T = std::remove_pointer_t<decltype(typed)>;
        return [](platform::ViewController* screen) { return dynamic_cast<T*>(screen) != nullptr; };
    };
    // Signed out, the three account rows lead to the sign-in screen, each with its own reason,
    // while preferences open in both states. The rate and contact rows have tests of their own,
    // because they open no screen on the stack.
    const std::vector<Case> cases = {
        {kAccountDetails, false, login("AccountDetails"), "sign-in (AccountDetails)"},
        {kChangePassword, false, login("ChangePassword"), "sign-in (ChangePassword)"},
        {kAccountManagement, false, login("ManageAccount"), "sign-in (ManageAccount)"},
        {kPreferences, false, is(static_cast<norvalix::PreferencesViewController*>(nullptr)), "preferences"},
        {kAccountDetails, true, is(static_cast<norvalix::AccountDetailsViewController*>(nullptr)), "account details"},
        {kChangePassword, true, is(static_cast<norvalix::ChangePasswordViewController*>(nullptr)), "change password"},
        {kAccountManagement, true, is(static_cast<norvalix::AccountManagementViewController*>(nullptr)), "account management"},
        {kPreferences, true, is(static_cast<norvalix::PreferencesViewController*>(nullptr)), "preferences"},
    };
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(menu->rows()[c.row].accessibilityLabel + (c.signedIn ? " signed in" : " signed out"));
        // Takes off the screen of the case before, so that a stack of two below means that this
        // tap pushed exactly one.
        navigation->popToRootViewControllerAnimated(false);
        if (c.signedIn) {
            signIn(std::string("ada@example.org"), true);
        } else {
            app.fakeUserAccountModel().setLoggedIn(false);
        }
        tapRow(c.row);
        EXPECT_EQ(navigation->viewControllers().size(), 2u);
        EXPECT_TRUE(c.opened(top())) << "expected " << c.what;
        EXPECT_FALSE(menu->tableView()->indexPathForSelectedRow().has_value()) << "the row is deselected";
    }
    for (const auto& log : networking.logs) EXPECT_NE(log.info1, "MenuLeft") << "only the rate and contact rows log";
}

TEST_F(MainSettingsViewControllerTest, SignedInWithoutAnEmailAndPasswordTheMenuOffersToAddThem) {
    show();
    // One missing part is enough for the prompt: the first account has a password but no address,
    // the second an address but no password.
    for (const auto& [email, hasPassword] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, true}, {std::string("ada@example.org"), false}}) {
        SCOPED_TRACE(email.value_or("no e-mail"));
        signIn(email, hasPassword);
        tapRow(kChangePassword);
        auto* prompt = platform::uitest::currentAlert(ui.window());
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->message(), std::optional<std::string>(
            "Your account has no email address and password yet. Add them to be able to change your password."));
        ASSERT_EQ(prompt->actions().size(), 2u);
        EXPECT_EQ(prompt->actions()[0]->title(), std::optional<std::string>("Add email"));
        EXPECT_EQ(prompt->actions()[0]->style(), platform::AlertActionStyle::destructive);
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << "nothing is pushed before the choice";
        ASSERT_TRUE(platform::uitest::answerAlert(*prompt, "Add email"));
        ui.pump();
        EXPECT_NE(dynamic_cast<norvalix::AddChangeEmailViewController*>(top()), nullptr);
        // Back to the menu, so that the next pass can again check that the stack holds one
        // controller before the choice.
        navigation->popToRootViewControllerAnimated(false);
    }
    // Cancelling the prompt opens nothing.
    tapRow(kChangePassword);
    // The account is still the loop's last one, without a password, so this tap brings the prompt
    // up again.
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "Cancel"));
    ui.pump();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(MainSettingsViewControllerTest, TheRateRowLogsMarksTheUserDeclinedAndOpensTheStorePageWhenItCan) {
    show();
    const std::string page = "itms-apps://apps.norvalix.example/app/viewContentsUserReviews?id=1000000000";
    EXPECT_EQ(norvalix::RateUs::reviewPageURL(), page);

    // The store cannot be opened: the line is logged, and the user counts as declined all the same.
    tapRow(kRate);
    ASSERT_EQ(networking.logs.size(), 1u);
    EXPECT_EQ(networking.logs[0].type, norvalix::LogActivityType::solutions);
    EXPECT_EQ(networking.logs[0].info1, "MenuLeft");
    EXPECT_EQ(networking.logs[0].info2, std::optional<std::string>("Rate"));
    EXPECT_EQ(networking.logs[0].initialQuery, std::optional<std::string>(""));
    EXPECT_TRUE(platform::UserDefaults::standard().boolean(norvalix::RateUs::declinedKey));
    // No scheme has been registered as openable yet, so the page is only named in the log line.
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    EXPECT_THAT(crashClient->lines(), ::testing::Contains("Could not open URL: " + page));

    // With a store on the device the page is opened.
    platform::Application::shared().registerOpenableScheme("itms-apps");
    // The first tap has already set the mark. It is removed so that finding it again shows that
    // the second tap sets it too.
    platform::UserDefaults::standard().remove(norvalix::RateUs::declinedKey);
    tapRow(kRate);
    // One URL after two taps: the first tap opened nothing.
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs()[0].url, page);
    EXPECT_TRUE(platform::UserDefaults::standard().boolean(norvalix::RateUs::declinedKey));
    // Still the line from the first tap; opening the page adds none.
    EXPECT_EQ(crashClient->lines().size(), 1u);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(MainSettingsViewControllerTest, ContactUsLogsAndPresentsTheFeedbackMailWhichTheMenuDismisses) {
    // Has to be set before the tap; the destructor switches it off again for later tests.
    platform::MailComposeViewController::setCanSendMailForTesting(true);
    app.setOsInfo("Linux x86_64");
    show();
    tapRow(kContactUs);
    ASSERT_EQ(networking.logs.size(), 1u);
    EXPECT_EQ(networking.logs[0].info1, "MenuLeft");
    EXPECT_EQ(networking.logs[0].info2, std::optional<std::string>("Feedback"));
    auto* composer = dynamic_cast<platform::MailComposeViewController*>(platform::uitest::presentedController(ui.window()));
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->subject(), "Feedback");
    EXPECT_EQ(composer->messageBody(), "Linux x86_64") << "no query goes into the body";
    EXPECT_TRUE(composer->attachments().empty());
    // The composer reports its end to this delegate, which is how the menu learns that it has to
    // dismiss it.
    EXPECT_EQ(composer->mailComposeDelegate(), menu.get());
    composer->userFinish(platform::MailComposeResult::cancelled);
    ui.pump();
    EXPECT_EQ(platform::uitest::presentedController(ui.window()), nullptr);
}

TEST_F(MainSettingsViewControllerTest, WithoutANavigationControllerRowsPushNothingAndTheSplitDelegateIsKept) {
    // The menu itself is the window's root here, so show() is not used and the fixture's
    // navigation pointer stays null.
    menu = std::make_shared<MainSettingsViewController>(app);
    ui.show(menu);
    testsupport::RecordingSplitScreen splitScreen;
    menu->setSplitViewDelegate(&splitScreen);
    EXPECT_EQ(menu->splitViewDelegate(), &splitScreen);
    // Neither call may raise a prompt on the split screen, which is checked further down.
    menu->becameActive();
    menu->enteredForeground();
    // Preferences need no sign-in, so the missing navigation controller is the only thing that
    // keeps this row from opening its screen.
    ASSERT_TRUE(platform::uitest::pickRow(*menu->tableView(), {0, kPreferences}));
    ui.pump();
    EXPECT_EQ(platform::uitest::presentedController(ui.window()), nullptr);
    EXPECT_EQ(menu->application(), &app);
    EXPECT_TRUE(splitScreen.prompts.empty());
    // The split screen is a local and dies with this body, while the menu lives until the
    // fixture's destructor, so the pointer is taken back first.
    menu->setSplitViewDelegate(nullptr);
}

}  // namespace
