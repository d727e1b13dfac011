// The change-password screen: what it sends, the outcomes the user sees, the reset mail, and its
// password fields with their show/hide toggle.
#include "tests/library/UI/Settings/SettingsScreenFixture.hpp"

#include "Classes/UI/Settings/ChangePasswordViewController.hpp"
#include "Classes/UI/Settings/Controls/PasswordToggleField.hpp"
#include "Classes/Utils/Localization.hpp"

#include <gmock/gmock.h>

namespace {

using settingstests::SettingsScreenFixture;
using settingstests::text;
using testsupport::ScriptedReply;

class ChangePasswordTest : public SettingsScreenFixture {
protected:
    // The chosen language outlives a single test, so it is reset here, where it also happens when
    // a failed assertion ends the test early.
    ~ChangePasswordTest() override { norvalix::resetLanguageSwitchForTesting(); }
    std::shared_ptr<norvalix::ChangePasswordViewController> openChange() {
        return open(std::make_shared<norvalix::ChangePasswordViewController>(app));
    }
    // Gives access to the toggle button through a plain text field. The cast is to a reference, so
    // a field of another class throws std::bad_cast instead of giving null.
    static norvalix::PasswordToggleField& toggle(platform::TextField& field) {
        return dynamic_cast<norvalix::PasswordToggleField&>(field);
    }
};

// There is no signIn() here. The returned pointer still keeps the screen object alive, so it can
// be asked about after it has closed.
TEST_F(ChangePasswordTest, ShownWhileSignedOutItClosesItself) {
    auto screen = openChange();
    EXPECT_FALSE(isShown(screen.get()));
}

TEST_F(ChangePasswordTest, TheFieldsAreHiddenPasswordFieldsWithTheScreenAsDelegate) {
    signIn();
    auto screen = openChange();
    for (auto* field : {screen->currentPassword.get(), screen->password1.get(), screen->password2.get()}) {
        // Checked with a pointer cast first, because toggle() below would throw on a field of the
        // wrong class.
        ASSERT_NE(dynamic_cast<norvalix::PasswordToggleField*>(field), nullptr);
        EXPECT_TRUE(field->isSecureTextEntry());
        EXPECT_EQ(field->delegate(), screen.get());
        EXPECT_FALSE(toggle(*field).toggleButton().isSelected());
    }
    picture("change-password");
}

// text() is what was typed and displayedText() what is drawn: "se" is drawn as two dots while
// hidden. After the switch "cret" is added to it, giving "secret", so showing the text neither
// clears nor doubles what was there, and one deletion leaves "secre".
TEST_F(ChangePasswordTest, TypingGoesInOnceWhetherTheTextIsHiddenOrShown) {
    signIn();
    auto screen = openChange();
    auto& field = toggle(*screen->password1);
    ASSERT_TRUE(platform::uitest::type(field, "se"));
    EXPECT_EQ(field.text(), "se");
    EXPECT_EQ(field.displayedText(), "••");
    ASSERT_TRUE(platform::uitest::tap(field.toggleButton()));
    EXPECT_TRUE(field.toggleButton().isSelected());
    EXPECT_FALSE(field.isSecureTextEntry());
    ASSERT_TRUE(platform::uitest::type(field, "cret"));
    EXPECT_EQ(field.text(), "secret");
    EXPECT_EQ(field.displayedText(), "secret");
    platform::uitest::deleteBackward(field);
    EXPECT_EQ(field.text(), "secre");
}

// Leaving the field must put three things right together: the text is hidden, the button is no
// longer selected, and the typed "pw" is still there.
TEST_F(ChangePasswordTest, LeavingAFieldWhoseTextIsShownHidesItAgain) {
    signIn();
    auto screen = openChange();
    auto& field = toggle(*screen->currentPassword);
    ASSERT_TRUE(platform::uitest::type(field, "pw"));
    platform::uitest::tap(field.toggleButton());
    ASSERT_FALSE(field.isSecureTextEntry());
    ASSERT_TRUE(platform::uitest::type(*screen->password1, "x"));  // editing moves on
    EXPECT_TRUE(field.isSecureTextEntry());
    EXPECT_FALSE(field.toggleButton().isSelected());
    EXPECT_EQ(field.text(), "pw");
}

// The two new passwords differ in every round, even in the one the service accepts. That shows the
// screen makes no comparison of its own and only passes on the service's decision.
TEST_F(ChangePasswordTest, MismatchingPasswordsAreSentAndTheServiceDecidesWhatTheUserSees) {
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply;  // none: no connection
        bool succeeds;
        std::string message;
    };
    const Case cases[] = {
        {"changed", ScriptedReply::json(nlohmann::json::object()), true, "Success!"},
        {"refused", ScriptedReply::json({{"alert", "The passwords do not match."}}), false, "The passwords do not match."},
        {"server error", ScriptedReply::text("oops", 500), false, text("OCR_NETWORK_SERVER_FAILURE")},
        {"no connection", std::nullopt, false, text("OCR_NETWORK_SERVER_FAILURE")},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            // Set in every round that has a reply, so that such a case does not depend on what the
            // round before it did to the connection.
            constants->setApiHost(apiStandIn.host());
            apiStandIn.reply("POST", "/api/user/changePassword", *c.reply);
        } else {
            goOffline();
        }
        auto screen = openChange();
        ASSERT_TRUE(platform::uitest::type(*screen->currentPassword, "old-Pw1"));
        ASSERT_TRUE(platform::uitest::type(*screen->password1, "new-Pw1"));
        ASSERT_TRUE(platform::uitest::type(*screen->password2, "new-Pw2"));
        platform::uitest::tap(*platform::uitest::findButton(*screen->view(), text("CHANGE_PASSWORD")));
        ASSERT_TRUE(waitForOutcome());
        if (c.succeeds) {
            EXPECT_THAT(toasts(), ::testing::ElementsAre("Success!"));
            EXPECT_EQ(alert(), nullptr);
        } else {
            // A refusal shows the text from the reply's "alert" entry. A 500 does not show its
            // body "oops" but the same general message as a missing connection.
            EXPECT_EQ(alertMessage(), std::optional<std::string>(c.message));
            EXPECT_TRUE(isFailureAlert());
            answer(text("COMMON_OK"));
        }
        EXPECT_TRUE(isShown(screen.get()));
        EXPECT_EQ(screen->password2->text(), "new-Pw2") << "the fields keep what was typed";
        navigation->popToRootViewControllerAnimated(false);
        ui.advance(std::chrono::seconds(3));
    }
    auto sent = requestsTo("/api/user/changePassword");
    // Four rounds less the one without a connection leave three requests.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].formValue("currentPassword"), std::optional<std::string>("old-Pw1"));
    EXPECT_EQ(sent[0].formValue("password"), std::optional<std::string>("new-Pw1"));
    EXPECT_EQ(sent[0].formValue("password2"), std::optional<std::string>("new-Pw2"));
    // Checked after all the outcomes, so it covers the failures as well, where a request might
    // otherwise end up in an error report.
    for (const char* secret : {"old-Pw1", "new-Pw1", "new-Pw2"}) {
        EXPECT_FALSE(reporter.containsLine(secret)) << secret;
        EXPECT_FALSE(console.contains(secret)) << secret;
    }
}

// The expected text is the same literal for all four languages, so this toast is not a translated
// string. The language is set before the screen is opened.
TEST_F(ChangePasswordTest, SuccessSaysSuccessInEveryLanguage) {
    apiStandIn.reply("POST", "/api/user/changePassword", ScriptedReply::json(nlohmann::json::object()));
    signIn();
    for (const char* language : {"es", "he", "pt-PT", "en"}) {
        SCOPED_TRACE(language);
        norvalix::setLanguageCode(language);
        auto screen = openChange();
        // Runs the action with nothing typed in: the screen sends the form all the same and leaves
        // the judgement to the service.
        screen->perform("changePassword");
        ASSERT_TRUE(waitForOutcome());
        EXPECT_THAT(toasts(), ::testing::ElementsAre("Success!"));
        navigation->popToRootViewControllerAnimated(false);
        ui.advance(std::chrono::seconds(3));
    }
}

TEST_F(ChangePasswordTest, TheResetMailGoesToTheStoredAddressAndWithoutOneNothingIsSent) {
    apiStandIn.reply("POST", "/resetRequest", ScriptedReply::json(nlohmann::json::object()));
    signIn("ada@example.com");
    // Removes the address that signIn() was given, which leaves a user who is signed in but has no
    // stored address.
    app.settings().setUserEmail(std::nullopt);
    auto screen = openChange();
    screen->perform("resetPassword");
    ui.pump();
    app.settings().setUserEmail("ada@example.com");
    screen->perform("resetPassword");
    ASSERT_TRUE(waitForRequestTo("/resetRequest"));
    ui.pump();
    auto sent = requestsTo("/resetRequest");
    // The action ran twice, so a single request shows that the first run, without an address, sent
    // nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue("email"), std::optional<std::string>("ada@example.com"));
    EXPECT_EQ(alert(), nullptr);
}

}  // namespace
