// The e-mail screen: its two forms, what each sends, and how the service's outcomes reach the
// user.
#include "tests/library/UI/Settings/SettingsScreenFixture.hpp"

#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <gmock/gmock.h>

namespace {

using Mode = norvalix::AddChangeEmailViewController::Mode;
using settingstests::SettingsScreenFixture;
using settingstests::text;
using testsupport::ScriptedReply;

// The stored address and password decide which form the screen shows, so tests set these through
// signIn or the settings before calling openEmail. They fill the fields, run the button's handler
// and wait for the alert, then compare the recorded form, the settings and the number of
// announcements. The constructor starts counting announcements before any screen exists, so that
// none is missed. Where the user leaves early and no alert can mark the end, that count is what
// the test waits for.
class AddChangeEmailTest : public SettingsScreenFixture {
protected:
    AddChangeEmailTest() {
        auto& center = platform::NotificationCenter::defaultCenter();
        observer = platform::ScopedObserver(
            center, center.addObserver("UserAccountInfoUpdatedNotification", [this](const auto&) { ++announced; }));
    }
    // With a target the e-mail field starts with that address, as when the screen is opened from
    // the account details; without one it starts empty.
    std::shared_ptr<norvalix::AddChangeEmailViewController> openEmail(std::optional<std::string> target = std::nullopt) {
        return open(std::make_shared<norvalix::AddChangeEmailViewController>(app, target));
    }
    // Gives an empty string when the title view is missing or is not a label, so that a wrong
    // title shows up as a failed comparison and not as a null access.
    std::string title(platform::ViewController& screen) {
        auto* label = dynamic_cast<platform::Label*>(screen.navigationItem().titleView().get());
        return label ? label->text() : std::string();
    }
    // "UserAccountInfoUpdatedNotification" posts seen.
    int announced = 0;
    // Its callback writes to the counter through this. Members are destroyed in reverse order, so
    // declaring the observer after the counter makes it go first.
    platform::ScopedObserver observer;
};

TEST_F(AddChangeEmailTest, ShownWhileSignedOutItClosesItself) {
    auto screen = openEmail();
    EXPECT_FALSE(isShown(screen.get()));
    // The screen closes before choosing a form, so the mode stays unset and does not fall back to
    // one of the two.
    EXPECT_EQ(screen->currentMode(), std::nullopt);
}

TEST_F(AddChangeEmailTest, TheFormFollowsTheStoredAddressAndPassword) {
    struct Case {
        const char* name;
        std::optional<std::string> email;
        bool hasPassword;
        Mode mode;
    };
    // The change form needs a non-empty address and a password together. In the third row the
    // password alone is not enough, because an empty address counts as none.
    const Case cases[] = {
        {"no address", std::nullopt, false, Mode::addEmailAndPassword},
        {"address without password", std::string("ada@example.com"), false, Mode::addEmailAndPassword},
        {"empty address with password", std::string(), true, Mode::addEmailAndPassword},
        {"address and password", std::string("ada@example.com"), true, Mode::changeEmail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        app.settings().setUserEmail(c.email);
        app.settings().setUserHasPassword(c.hasPassword);
        auto screen = openEmail();
        ASSERT_TRUE(isShown(screen.get()));
        EXPECT_EQ(screen->currentMode(), c.mode);
        // This one flag drives the expectations below, so that title, button, labels and hidden
        // fields must all agree on the same form.
        const bool change = c.mode == Mode::changeEmail;
        EXPECT_EQ(title(*screen), text(change ? "CHANGE_EMAIL" : "ADD_EMAIL"));
        EXPECT_EQ(screen->button->titleForState(platform::ControlState::normal),
                  std::optional<std::string>(text(change ? "UPDATE_EMAIL" : "ADD_EMAIL")));
        EXPECT_EQ(screen->newPassword->isHidden(), change);
        EXPECT_EQ(screen->newPasswordLabel->isHidden(), change);
        // Both forms use this field, which is why it is never hidden: it repeats the new password
        // when adding an address and takes the current one when changing it. Only its label tells
        // the user which is meant.
        EXPECT_FALSE(screen->confirmPassword->isHidden());
        EXPECT_EQ(screen->confirmPasswordLabel->text(), text(change ? "CURRENT_PASSWORD" : "CONFIRM_PASSWORD"));
        EXPECT_EQ(screen->forgotPassword->isHidden(), !change);
        EXPECT_TRUE(screen->newPassword->isSecureTextEntry());
        EXPECT_TRUE(screen->confirmPassword->isSecureTextEntry());
        picture(change ? "email-change-form" : "email-add-form");
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(AddChangeEmailTest, TheChangeFormSendsNoSecondPasswordAndTheAddFormSendsItEvenEmpty) {
    apiStandIn.reply("POST", "/api/user/updateEmail", ScriptedReply::json(nlohmann::json::object()));
    signIn("ada@example.com", true);
    auto change = openEmail();
    change->emailText->setText("new@example.com");
    // In the change form the text of this field is sent as "password"; the new-password field is
    // hidden and contributes nothing.
    change->confirmPassword->setText("current-pw");
    change->perform("changeAddButtonClicked");
    ASSERT_TRUE(waitForOutcome());
    answer(text("COMMON_OK"));
    navigation->popToRootViewControllerAnimated(false);

    // Signing in again with no address and no password brings the add form back, whatever the
    // change above left in the settings.
    signIn("", false);
    auto add = openEmail();
    add->emailText->setText("ada@example.com");
    add->newPassword->setText("new-pw");
    // The confirmation field is left untouched, so "password2" must arrive as an empty string and
    // not be left out. In this form "password" comes from the new-password field instead.
    add->perform("changeAddButtonClicked");
    ASSERT_TRUE(waitForOutcome());

    auto sent = requestsTo("/api/user/updateEmail");
    ASSERT_EQ(sent.size(), 2u);
    // The pairs are compared as a list, so the order of the fields counts as well as their values,
    // and an extra field would fail the check.
    EXPECT_EQ(sent[0].form, (std::vector<std::pair<std::string, std::string>>{{"newEmail", "new@example.com"},
                                                                             {"password", "current-pw"}}));
    EXPECT_EQ(sent[1].form, (std::vector<std::pair<std::string, std::string>>{
                                {"newEmail", "ada@example.com"}, {"password", "new-pw"}, {"password2", ""}}));
    // No password reaches a log.
    EXPECT_FALSE(reporter.containsLine("current-pw"));
    EXPECT_FALSE(reporter.containsLine("new-pw"));
    EXPECT_FALSE(console.contains("current-pw"));
    EXPECT_FALSE(console.contains("new-pw"));
}

TEST_F(AddChangeEmailTest, SuccessStoresTheAddressAnnouncesItAndThenShowsTheChangeForm) {
    apiStandIn.reply("POST", "/api/user/updateEmail", ScriptedReply::json(nlohmann::json::object()));
    signIn("", false);
    auto screen = openEmail("ada@example.com");
    EXPECT_EQ(screen->emailText->text(), "ada@example.com");
    screen->newPassword->setText("pw");
    screen->confirmPassword->setText("pw");
    screen->perform("changeAddButtonClicked");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(alertMessage(), std::optional<std::string>(text("ADD_EMAIL_SUCCESS")));
    EXPECT_FALSE(isFailureAlert());
    // The alert is still unanswered here: the address is stored and announced as soon as the
    // service accepts it, not when the user taps OK.
    EXPECT_EQ(app.settings().userEmail(), std::optional<std::string>("ada@example.com"));
    EXPECT_TRUE(app.settings().userHasPassword());
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(isShown(screen.get())) << "the screen waits for the alert";
    answer(text("COMMON_OK"));
    EXPECT_FALSE(isShown(screen.get()));

    // The same account now gets the other form. It began with an empty address and no password,
    // and the success above stored both.
    auto again = openEmail();
    EXPECT_EQ(again->currentMode(), Mode::changeEmail);
    EXPECT_EQ(again->emailText->text(), "") << "opened from the menu, the field starts empty";
}

TEST_F(AddChangeEmailTest, TheServicesMessageOrTheNetworkFailureIsShownAndNothingIsStored) {
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply;  // none: no connection
        std::string expected;
    };
    // A reply with an "alert" text is a refusal, and its words reach the user unchanged. A server
    // error and a lost connection share one localized message.
    const Case cases[] = {
        {"wrong password", ScriptedReply::json({{"alert", "The password is not right."}}), "The password is not right."},
        {"server error", ScriptedReply::text("oops", 500), text("OCR_NETWORK_SERVER_FAILURE")},
        {"no connection", std::nullopt, text("OCR_NETWORK_SERVER_FAILURE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signing in for each case puts a known address back, so the check that it is unchanged
        // does not depend on the case before.
        signIn("ada@example.com", true);
        if (c.reply) {
            constants->setApiHost(apiStandIn.host());
            apiStandIn.reply("POST", "/api/user/updateEmail", *c.reply);
        } else {
            goOffline();
        }
        auto screen = openEmail();
        screen->emailText->setText("other@example.com");
        screen->confirmPassword->setText("pw");
        screen->perform("changeAddButtonClicked");
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(alertMessage(), std::optional<std::string>(c.expected));
        EXPECT_TRUE(isFailureAlert());
        answer(text("COMMON_OK"));
        EXPECT_EQ(app.settings().userEmail(), std::optional<std::string>("ada@example.com"));
        EXPECT_TRUE(isShown(screen.get()));
        // The typed address stays in the field, so that the user can correct it or try again
        // without entering it anew.
        EXPECT_EQ(screen->emailText->text(), "other@example.com");
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(AddChangeEmailTest, TheResetMailGoesToTheStoredAddressWhateverTheFieldHolds) {
    apiStandIn.reply("POST", "/resetRequest", ScriptedReply::json(nlohmann::json::object()));
    signIn("ada@example.com", true);
    // The field's address differs from the stored one on purpose, so that the recorded request
    // shows which of them was used.
    auto screen = openEmail("typed@example.com");
    screen->perform("forgotPasswordClicked");
    ASSERT_TRUE(waitForRequestTo("/resetRequest"));
    ui.pump();
    EXPECT_EQ(requestsTo("/resetRequest").front().formValue("email"), std::optional<std::string>("ada@example.com"));
    EXPECT_EQ(alert(), nullptr) << "a sent mail shows nothing";

    // Replaces the scripted reply for a second request from the same screen. Only now, with an
    // "alert" in the reply, does the user see anything.
    apiStandIn.reply("POST", "/resetRequest", ScriptedReply::json({{"alert", "Too many requests"}}));
    screen->perform("forgotPasswordClicked");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(alertMessage(), std::optional<std::string>("Too many requests"));
}

TEST_F(AddChangeEmailTest, AnAddressAcceptedAfterTheUserLeftIsStoredAndAnnounced) {
    apiStandIn.reply("POST", "/api/user/updateEmail", ScriptedReply::json(nlohmann::json::object()));
    // The reply waits for releaseHeld, which gives the test time to close the screen between
    // request and answer.
    apiStandIn.holdUntil("POST", "/api/user/updateEmail", 1000, std::chrono::seconds(10));
    signIn("", false);
    {
        // The test's own reference ends with this block and popping drops the navigation
        // controller's, so storing and announcing the address must work without the screen being
        // open.
        auto screen = openEmail("ada@example.com");
        screen->newPassword->setText("pw");
        screen->confirmPassword->setText("pw");
        screen->perform("changeAddButtonClicked");
        ASSERT_TRUE(waitForRequestTo("/api/user/updateEmail"));
        navigation->popToRootViewControllerAnimated(false);
    }
    ui.pump();
    apiStandIn.releaseHeld();
    // No alert appears once the screen has been left, so the announcement is the sign that the
    // reply was handled. The settings are read only after it.
    ASSERT_TRUE(waitForTask([&] { return announced == 1; }));
    EXPECT_EQ(app.settings().userEmail(), std::optional<std::string>("ada@example.com"));
    EXPECT_TRUE(app.settings().userHasPassword());
    EXPECT_EQ(alert(), nullptr);
}

}  // namespace
