// What every settings screen shares: its title, background and navigation bar, one usage event
// when it is opened, and a refresh each time it is shown.
#include "tests/library/UI/Settings/SettingsScreenFixture.hpp"

#include "Classes/UI/Settings/AccountDetailsViewController.hpp"
#include "Classes/UI/Settings/AccountManagementViewController.hpp"
#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"
#include "Classes/UI/Settings/ChangePasswordViewController.hpp"
#include "Classes/UI/Settings/PreferencesViewController.hpp"
#include "Classes/Utils/ColorExtensions.hpp"

#include <gmock/gmock.h>

#include <functional>

namespace {

using settingstests::SettingsScreenFixture;
using settingstests::text;

// The tests take the settings screens through one shared fixture: a table names each case and
// builds its screen, open() puts it on the fixture's navigation, and the test then acts on it and
// reads usage events, requests or alerts back. The loops end each round by popping to the root, so
// that the next screen opens over the menu alone. Usage events and requests pile up in shared
// records, so a round either compares counts with those taken before it or clears the request
// record first.
class BaseSettingsTest : public SettingsScreenFixture {};

// Opening is told apart from showing by counting: the count must go up by exactly one when the
// screen is opened and stay there when the screen reappears after a pushed one is popped.
TEST_F(BaseSettingsTest, EachScreenSendsOneOpeningEventWithItsNameAndNoneWhenShownAgain) {
    struct Case {
        const char* logName;
        const char* titleKey;
        // A function, not a ready screen, so that each screen is built only when its round comes,
        // after the sign-in. The common base class as return type lets one table hold unrelated
        // constructors.
        std::function<std::shared_ptr<norvalix::BaseSettingsViewController>(norvalix::IApplication&)> make;
    };
    const Case cases[] = {
        {"AccountDetails", "ACCOUNT_DETAILS", [](auto& a) { return std::make_shared<norvalix::AccountDetailsViewController>(a); }},
        {"AccountManagement", "ACCOUNT_MANAGEMENT", [](auto& a) { return std::make_shared<norvalix::AccountManagementViewController>(a); }},
        {"AddChangeEmail", "ADD_EMAIL", [](auto& a) { return std::make_shared<norvalix::AddChangeEmailViewController>(a, std::nullopt); }},
        {"ChangePassword", "CHANGE_PASSWORD", [](auto& a) { return std::make_shared<norvalix::ChangePasswordViewController>(a); }},
        // Its name in the log is not its nib's or its class's.
        {"UserSettings", "PREFERENCES", [](auto& a) { return std::make_shared<norvalix::PreferencesViewController>(a); }},
    };
    // Signed in without an e-mail address, so that the e-mail screen keeps its first title.
    signIn("", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logName);
        // Events of earlier rounds are still in the record, so the check is relative: with 2
        // events before, there must be 3 after. This also makes back() the event of the screen
        // just opened.
        const std::size_t before = usageEvents("OpenSettingsPage").size();
        auto screen = open(c.make(app));
        ASSERT_TRUE(isShown(screen.get()));
        auto opened = usageEvents("OpenSettingsPage");
        ASSERT_EQ(opened.size(), before + 1);
        EXPECT_EQ(opened.back(), c.logName);
        EXPECT_EQ(screen->header(), text(c.titleKey));
        // Guards the two title checks around it: if a lookup gave back the key itself, the header
        // and the expected text could agree without any translation being there.
        ASSERT_NE(text(c.titleKey), c.titleKey) << "the title comes from the strings table";
        EXPECT_THAT(platform::uitest::visibleTexts(ui.window()), ::testing::Contains(text(c.titleKey)));
        EXPECT_EQ(screen->view()->backgroundColor(), std::optional<platform::Color>(norvalix::colorFrom("#f4f2f5")));
        // The main look, with the back arrow since the menu is below.
        ASSERT_NE(screen->navigationItem().leftBarButtonItem(), nullptr);

        // A screen pushed on top and popped again: shown again, not opened again.
        navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
        navigation->popViewControllerAnimated(false);
        // Runs the work that the pop left pending before the count is read, so that a late second
        // event would be caught here.
        ui.pump();
        EXPECT_EQ(usageEvents("OpenSettingsPage").size(), before + 1);

        navigation->popToRootViewControllerAnimated(false);
        ui.pump();
    }
    // The event reaches the service with its fields (the screens' events travel apart, so they
    // may arrive in any order).
    ASSERT_TRUE(waitForRequestTo("/detailedLog", 5));
    // The wait above is for five requests, one for each row of the table, because the event looked
    // for may be the last to arrive.
    const auto events = requestsTo("/detailedLog");
    // Searches by screen name instead of taking the first request, as the arrival order is open.
    const auto event = std::find_if(events.begin(), events.end(), [](const auto& request) {
        return request.formValue("info2") == std::optional<std::string>("AccountDetails");
    });
    // Has to stop the test when nothing was found, since the lines below dereference the iterator.
    ASSERT_NE(event, events.end());
    EXPECT_EQ(event->formValue("type"), std::optional<std::string>("General"));
    EXPECT_EQ(event->formValue("info1"), std::optional<std::string>("OpenSettingsPage"));
    EXPECT_EQ(event->formValue("query"), std::optional<std::string>(""));
    EXPECT_EQ(event->formValue("responseTimeMs"), std::optional<std::string>("0"));
    // Absent is not the same as empty: "query" is sent with an empty value, while "offline" and
    // "cached" must not be in the form at all.
    EXPECT_EQ(event->formValue("offline"), std::nullopt);
    EXPECT_EQ(event->formValue("cached"), std::nullopt);
}

// The stored name changes while another screen covers this one. Fields filled only once, when the
// screen is first loaded, would still read "Ada" after the pop.
TEST_F(BaseSettingsTest, ComingBackFromAPushedScreenRefreshesWhatIsShown) {
    signIn();
    app.settings().setFirstName("Ada");
    auto screen = open(std::make_shared<norvalix::AccountDetailsViewController>(app));
    EXPECT_EQ(screen->firstName->text(), "Ada");
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    app.settings().setFirstName("Augusta");
    navigation->popViewControllerAnimated(false);
    ui.pump();
    EXPECT_EQ(screen->firstName->text(), "Augusta");
}

// The service's reply is held back so that the time between tap and answer can be looked at: the
// button must be disabled then, ignore a further tap, and be enabled again once the reply is in.
// Four screens with two kinds of reply make eight rounds.
TEST_F(BaseSettingsTest, EachScreensSendButtonTakesNoTapsWhileItsRequestIsOut) {
    using Screen = norvalix::BaseSettingsViewController;
    struct Case {
        const char* buttonKey;
        const char* route;
        std::size_t requests;  // what one tap sends
        std::function<std::shared_ptr<Screen>(norvalix::IApplication&)> make;
    };
    const Case cases[] = {
        {"SETTINGS_SAVE", "/api/user/updateUserField", 2,  // first name, then last name
         [](auto& a) { return std::make_shared<norvalix::AccountDetailsViewController>(a); }},
        {"ADD_EMAIL", "/api/user/updateEmail", 1,
         [](auto& a) { return std::make_shared<norvalix::AddChangeEmailViewController>(a, "ada@example.com"); }},
        {"CHANGE_PASSWORD", "/api/user/changePassword", 1,
         [](auto& a) { return std::make_shared<norvalix::ChangePasswordViewController>(a); }},
        {"SETTINGS_UPDATE", "/api/user/updateUserField", 1,
         [](auto& a) { return std::make_shared<norvalix::PreferencesViewController>(a); }},
    };
    // Whether the service takes the change or refuses it, the button takes taps again after.
    for (const bool accepted : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.buttonKey) + (accepted ? " accepted" : " refused"));
        signIn("", false);
        // Two of the screens post to the same route and each screen runs twice, so without this
        // the request count below would include earlier rounds.
        apiStandIn.clearRecord();
        apiStandIn.reply("POST", c.route, accepted ? testsupport::ScriptedReply::json({{"success", true}})
                                                   : testsupport::ScriptedReply::empty(500));
        // Must be in place before the tap. Otherwise the reply could arrive, and the button be
        // enabled again, before the checks in between have run.
        apiStandIn.holdUntil("POST", c.route, 1000, std::chrono::seconds(10));
        auto screen = open(c.make(app));
        // This screen sends only what was changed, so an untouched one would never make the
        // request waited for below. Index 1 becomes 0, and anything else, no selection included,
        // becomes 1, so the choice differs from the one shown.
        if (auto* preferences = dynamic_cast<norvalix::PreferencesViewController*>(screen.get())) {
            auto& steps = *preferences->stepsSpinner;  // a change that goes to the service
            steps.setSelectedIndex(steps.selectedIndex() == std::optional<int>(1) ? 0 : 1);
        }
        // Found by its translated title, which lets one table serve screens whose buttons are
        // different members.
        platform::Button* send = platform::uitest::findButton(*screen->view(), text(c.buttonKey));
        ASSERT_NE(send, nullptr);
        ASSERT_TRUE(platform::uitest::tap(*send));
        // The request has to have reached the service before the button is checked, so that the
        // check falls while the reply is outstanding.
        ASSERT_TRUE(waitForRequestTo(c.route));
        EXPECT_FALSE(send->isEnabled());
        EXPECT_FALSE(platform::uitest::tap(*send)) << "a second tap sends nothing";

        apiStandIn.releaseHeld();
        ASSERT_TRUE(waitForTask([&] { return send->isEnabled(); }));
        ASSERT_TRUE(waitForOutcome());
        // The table's counts hold for accepted changes only. For the account details that is 2,
        // one for each name; a second tap that got through would raise the number.
        if (accepted) {
            EXPECT_EQ(requestsTo(c.route).size(), c.requests);
        }
        // A refusal leaves an alert up, which has to be answered before the screen is popped and
        // the next round starts.
        if (alert()) answer(text("COMMON_OK"));
        navigation->popToRootViewControllerAnimated(false);
        ui.advance(std::chrono::seconds(3));
    }
}

// The change-password screen's and the e-mail screen's reset mail.
TEST_F(BaseSettingsTest, TheResetMailGoesToTheStoredAddressAndWithNoneOrAnEmptyOneNothingIsSent) {
    struct Case {
        // The two screens give the action different names, so the table holds the name that
        // perform() is called with.
        const char* action;
        std::function<std::shared_ptr<norvalix::BaseSettingsViewController>(norvalix::IApplication&)> make;
    };
    const Case cases[] = {
        {"resetPassword", [](auto& a) { return std::make_shared<norvalix::ChangePasswordViewController>(a); }},
        {"forgotPasswordClicked",
         [](auto& a) { return std::make_shared<norvalix::AddChangeEmailViewController>(a, "typed@example.com"); }},
    };
    apiStandIn.reply("POST", "/resetRequest", testsupport::ScriptedReply::json(nlohmann::json::object()));
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Lets each round expect exactly one request, whatever the round before it sent.
        apiStandIn.clearRecord();
        auto screen = open(c.make(app));
        // No stored address and an empty one are separate states of the setting, and both must
        // keep the mail from being sent.
        for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
            app.settings().setUserEmail(none);
            screen->perform(c.action);
            ui.pump();
        }
        app.settings().setUserEmail("ada@example.com");
        screen->perform(c.action);
        ASSERT_TRUE(waitForRequestTo("/resetRequest"));
        ui.pump();
        auto sent = requestsTo("/resetRequest");
        // That nothing was sent cannot be waited for, so the later, real request serves as the
        // marker: the action ran three times, and one request in all shows that the two runs
        // without an address sent none.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].formValue("email"), std::optional<std::string>("ada@example.com")) << "not the typed one";
        EXPECT_EQ(alert(), nullptr) << "a sent mail shows nothing";
        navigation->popToRootViewControllerAnimated(false);
    }
}

}  // namespace
