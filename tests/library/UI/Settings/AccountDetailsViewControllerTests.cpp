// The account details screen: the stored profile as shown, saving the names against the service,
// the e-mail screen opened from it, and signing out.
#include "tests/library/UI/Settings/SettingsScreenFixture.hpp"

#include "Classes/UI/Settings/AccountDetailsViewController.hpp"
#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"

#include <gmock/gmock.h>

namespace {

using settingstests::SettingsScreenFixture;
using settingstests::text;
using testsupport::ScriptedReply;

class AccountDetailsTest : public SettingsScreenFixture {
protected:
    std::shared_ptr<norvalix::AccountDetailsViewController> openDetails() {
        return open(std::make_shared<norvalix::AccountDetailsViewController>(app));
    }
};

TEST_F(AccountDetailsTest, ShownWhileSignedOutItClosesItselfAndLeavesItsControlsAlone) {
    // A name is stored on purpose: the field's empty text then shows that the screen closed
    // without filling its controls, and not that there was nothing to show.
    app.settings().setFirstName("Ada");
    auto screen = openDetails();
    EXPECT_FALSE(isShown(screen.get()));
    EXPECT_EQ(screen->firstName->text(), "");
}

TEST_F(AccountDetailsTest, ShowsTheStoredProfile) {
    signIn("ada@example.com");
    app.settings().setFirstName("Ada");
    app.settings().setLastName("Byron");
    // Read as Unix seconds this is 5 March 2019, 13:02:03 UTC, far enough from either end of the
    // year for the "2019" check to hold in every time zone.
    platform::Date registered{1551790923};
    app.settings().setRegistrationDate(registered);
    app.settings().setLoginType(norvalix::LoginType::facebook);
    auto screen = openDetails();
    EXPECT_EQ(screen->firstName->text(), "Ada");
    EXPECT_EQ(screen->lastName->text(), "Byron");
    EXPECT_EQ(screen->email->text(), "ada@example.com");
    EXPECT_EQ(screen->registrationDate->text(), norvalix::MediumDateFormatter().string(registered));
    // The check above uses the same formatter on both sides and would also pass if both texts were
    // empty; this one pins a real year.
    EXPECT_THAT(screen->registrationDate->text(), ::testing::HasSubstr("2019"));
    EXPECT_FALSE(screen->loginTypeContainer->isHidden());
    EXPECT_EQ(screen->loginType->text(), text("FACEBOOK"));
    std::string path = picture("account-details");
    SCOPED_TRACE(path);
}

TEST_F(AccountDetailsTest, TheEmailButtonSaysChangeOnlyForAStoredAddressWithAPassword) {
    struct Case {
        const char* name;
        std::optional<std::string> email;
        bool hasPassword;
        const char* titleKey;
    };
    // Both conditions are needed for "CHANGE_EMAIL". An empty string counts as no address, so the
    // second row still offers to add one although a password is set.
    const Case cases[] = {
        {"no address", std::nullopt, true, "ADD_EMAIL"},
        {"empty address", std::string(), true, "ADD_EMAIL"},
        {"address without password", std::string("ada@example.com"), false, "ADD_EMAIL"},
        {"address and password", std::string("ada@example.com"), true, "CHANGE_EMAIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        // Set after signIn, which takes an address of its own, so that the case's values are the
        // ones in force when the screen opens.
        app.settings().setUserEmail(c.email);
        app.settings().setUserHasPassword(c.hasPassword);
        auto screen = openDetails();
        EXPECT_EQ(screen->updateEmailButton->titleForState(platform::ControlState::normal),
                  std::optional<std::string>(text(c.titleKey)));
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(AccountDetailsTest, WithoutADateTheLabelKeepsItsTextAndAnUnknownSignInHidesTheRowUntilAKnownOne) {
    signIn();
    app.settings().setLoginType(norvalix::LoginType::unknown);
    auto screen = openDetails();
    EXPECT_EQ(screen->registrationDate->text(), "    ") << "the empty read-only box keeps its line";
    EXPECT_TRUE(screen->loginTypeContainer->isHidden());
    EXPECT_THAT(platform::uitest::visibleTexts(ui.window()), ::testing::Not(::testing::Contains(text("SETTINGS_LOGIN_TYPE"))));

    // Changing the setting does not touch the open screen by itself; refresh reads it again. Using
    // the same screen shows that a row hidden once can come back.
    app.settings().setLoginType(norvalix::LoginType::office365);
    screen->refresh();
    EXPECT_FALSE(screen->loginTypeContainer->isHidden());
    EXPECT_EQ(screen->loginType->text(), text("OFFICE365"));
}

TEST_F(AccountDetailsTest, SavingNamesSendsBothAndConfirmsWithAToast) {
    signIn();
    apiStandIn.reply("POST", "/api/user/updateUserField", ScriptedReply::json({{"success", true}}));
    auto screen = openDetails();
    platform::uitest::clear(*screen->firstName);
    ASSERT_TRUE(platform::uitest::type(*screen->firstName, "Ada"));
    ASSERT_TRUE(platform::uitest::type(*screen->lastName, "Lovelace"));
    screen->perform("updateUserFields");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_THAT(toasts(), ::testing::ElementsAre(text("UPDATE_ACCOUNT_DETAILS_SUCCEED")));
    // One press makes two requests, one for each name, with the first name sent first. The single
    // scripted reply answers both.
    auto sent = requestsTo("/api/user/updateUserField");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].formValue("field"), std::optional<std::string>("firstName"));
    EXPECT_EQ(sent[0].formValue("value"), std::optional<std::string>("Ada"));
    EXPECT_EQ(sent[1].formValue("field"), std::optional<std::string>("lastName"));
    EXPECT_EQ(sent[1].formValue("value"), std::optional<std::string>("Lovelace"));
    EXPECT_EQ(app.settings().firstName(), std::optional<std::string>("Ada"));
    EXPECT_EQ(app.settings().lastName(), std::optional<std::string>("Lovelace"));
}

TEST_F(AccountDetailsTest, ARefusedOrUnreachableSaveShowsTheFailureAndTheStoredNamesAgain) {
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;  // empty: no connection
        const char* storedFirst;
    };
    // The names are saved one after the other, so a save can succeed in part. In the second row
    // "Augusta" is accepted and stored before "King" is refused, and the fields then show
    // "Augusta" and "Byron". In the other rows the first request already fails and both old names
    // return.
    const Case cases[] = {
        {"first name refused", {ScriptedReply::json({{"success", false}, {"message", "Name too long"}})}, "Ada"},
        {"last name refused",
         {ScriptedReply::json({{"success", true}}), ScriptedReply::json({{"success", false}, {"message", "No"}})},
         "Augusta"},
        {"no connection", {}, "Ada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        app.settings().setFirstName("Ada");
        app.settings().setLastName("Byron");
        // An empty list stands for being offline; otherwise the replies are used up in order, one
        // for each name sent.
        if (c.replies.empty()) {
            goOffline();
        } else {
            apiStandIn.replySequence("POST", "/api/user/updateUserField", c.replies);
        }
        auto screen = openDetails();
        screen->firstName->setText("Augusta");
        screen->lastName->setText("King");
        screen->perform("updateUserFields");
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(alertMessage(), std::optional<std::string>(text("UPDATE_ACCOUNT_DETAILS_FAIL")));
        EXPECT_TRUE(isFailureAlert());
        // The fields held "Augusta" and "King" when the save began, so these checks prove that the
        // screen went back to the settings after the failure and did not keep the typed text.
        EXPECT_EQ(screen->firstName->text(), c.storedFirst);
        EXPECT_EQ(screen->lastName->text(), "Byron");
        answer(text("COMMON_OK"));
        navigation->popToRootViewControllerAnimated(false);
        constants->setApiHost(apiStandIn.host());
    }
}

TEST_F(AccountDetailsTest, TheEmailScreenStartsWithTheFieldsAddress) {
    signIn("ada@example.com");
    auto screen = openDetails();
    // The field now differs from the stored address, so the text in the next screen shows which of
    // the two was passed on.
    screen->email->setText("new@example.com");
    screen->perform("changeEmail");
    ui.pump();
    auto* email = dynamic_cast<norvalix::AddChangeEmailViewController*>(navigation->topViewController());
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->emailText->text(), "new@example.com");
}

TEST_F(AccountDetailsTest, SigningOutEmptiesTheNotebookAndTheTokenThenTellsTheServiceAndCloses) {
    signIn();
    store.notebookEntryRepository().insertNotebookEntries(
        {{{"_id", "n-1"}, {"problem", "x+1=2"}, {"savedFrom", "Solutions"}, {"lastChange", "Mar 05, 2019 01:02:03 PM"}}});
    // Without a note here, the count of zero after signing out would prove nothing.
    ASSERT_EQ(store.notebookEntryRepository().noteCount(), 1);
    apiStandIn.reply("GET", "/logout", ScriptedReply::json(nlohmann::json::object()));
    auto screen = openDetails();
    ASSERT_NE(platform::uitest::findButton(*screen->view(), text("SETTINGS_LOG_OUT")), nullptr);
    ASSERT_TRUE(platform::uitest::tap(*platform::uitest::findButton(*screen->view(), text("SETTINGS_LOG_OUT"))));
    ui.pump();
    // These checks come before the wait for /logout: the local sign-out is complete after one turn
    // of the queue and does not depend on the service's answer.
    EXPECT_FALSE(model.isLoggedIn());
    EXPECT_EQ(app.settings().accessToken(), std::nullopt);
    EXPECT_EQ(store.notebookEntryRepository().noteCount(), 0);
    EXPECT_EQ(job.stops, 1);
    EXPECT_FALSE(isShown(screen.get()));
    // The token has already left the settings at this point, so the cookie checked below must have
    // been taken from it before it was cleared.
    ASSERT_TRUE(waitForRequestTo("/logout"));
    // The set-aside token goes with the logout request, and nowhere into the log.
    EXPECT_EQ(requestsTo("/logout").front().cookie("nx.token"), std::optional<std::string>("tok-1"));
    EXPECT_FALSE(reporter.containsLine("tok-1"));
    EXPECT_FALSE(console.contains("tok-1"));
}

}  // namespace
