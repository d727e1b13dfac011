// The account management screen: clearing the notebook and deleting the account, each confirmed
// first, against the service's outcomes.
#include "tests/library/UI/Settings/SettingsScreenFixture.hpp"

#include "Classes/UI/Settings/AccountManagementViewController.hpp"

#include <gmock/gmock.h>

namespace {

using settingstests::SettingsScreenFixture;
using settingstests::text;
using testsupport::ScriptedReply;

// Both actions follow the same path: a button opens a confirmation, its destructive answer sends
// the request, and the outcome comes back as a toast or an alert. Tests script the service's reply
// before tapping, then use the fixture's waits, since the reply is handled asynchronously.
// Clearing leaves the session as it was, while an accepted deletion also signs the user out, so
// tests that repeat a deletion must sign in again for each round.
class AccountManagementTest : public SettingsScreenFixture {
protected:
    std::shared_ptr<norvalix::AccountManagementViewController> openManagement() {
        return open(std::make_shared<norvalix::AccountManagementViewController>(app));
    }
    // A failed ASSERT in here returns only from this helper and not from the test. Callers
    // therefore follow it with an ASSERT on the alert, which stops the test if no confirmation
    // came up.
    void tapButton(norvalix::AccountManagementViewController& screen, const std::string& key) {
        auto* button = platform::uitest::findButton(*screen.view(), text(key));
        ASSERT_NE(button, nullptr) << key;
        platform::uitest::tap(*button);
        ui.pump();
    }
};

TEST_F(AccountManagementTest, ShownWhileSignedOutItClosesItself) {
    auto screen = openManagement();
    EXPECT_FALSE(isShown(screen.get()));
}

TEST_F(AccountManagementTest, CancellingEitherConfirmationSendsNothing) {
    signIn();
    auto screen = openManagement();
    struct Case {
        const char* button;
        const char* prompt;
        const char* destructive;
    };
    const Case cases[] = {{"SETTINGS_CLEAR_NOTEBOOK", "CONFIRM_CLEAR_HISTORY", "COMMON_CLEAR"},
                          {"DELETE_ACCOUNT", "DELETE_ACCOUNT_PROMPT", "DELETE_ACCOUNT"}};
    // Both cases run on one screen, so cancelling the first confirmation must also leave the
    // screen ready to show the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        tapButton(*screen, c.button);
        ASSERT_EQ(alertMessage(), std::optional<std::string>(text(c.prompt)));
        ASSERT_EQ(alert()->actions().size(), 2u);
        EXPECT_EQ(alert()->actions()[0]->title(), std::optional<std::string>(text(c.destructive)));
        EXPECT_EQ(alert()->actions()[0]->style(), platform::AlertActionStyle::destructive);
        EXPECT_TRUE(answer(text("COMMON_CANCEL")));
        EXPECT_EQ(alert(), nullptr);
    }
    // Gives a request queued by mistake a turn to go out before the counts of zero are read.
    ui.pump();
    EXPECT_EQ(requestsTo("/api/notebook/clearNotes").size(), 0u);
    EXPECT_EQ(requestsTo("/api/user/disableAccount").size(), 0u);
    EXPECT_TRUE(model.isLoggedIn());
}

TEST_F(AccountManagementTest, ClearingShowsAToastOnSuccessAndAFailureAlertOtherwiseAndTheScreenStays) {
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply;  // none: no connection
        bool succeeds;
    };
    const Case cases[] = {
        {"cleared", ScriptedReply::json(nlohmann::json::object()), true},
        {"server error", ScriptedReply::text("oops", 500), false},
        {"no connection", std::nullopt, false},
    };
    // One sign-in serves all the cases, because no outcome of clearing ends the session; the check
    // at the end of each round confirms it.
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            // Set for each case that has a reply, because an earlier case may have gone offline.
            constants->setApiHost(apiStandIn.host());
            apiStandIn.reply("POST", "/api/notebook/clearNotes", *c.reply);
        } else {
            goOffline();
        }
        auto screen = openManagement();
        tapButton(*screen, "SETTINGS_CLEAR_NOTEBOOK");
        ASSERT_TRUE(answer(text("COMMON_CLEAR")));
        ASSERT_TRUE(waitForOutcome());
        if (c.succeeds) {
            EXPECT_THAT(toasts(), ::testing::ElementsAre(text("CLEAR_NOTEBOOK_SUCCESS")));
            EXPECT_EQ(alert(), nullptr);
        } else {
            EXPECT_EQ(alertMessage(), std::optional<std::string>(text("CLEAR_NOTEBOOK_FAIL")));
            EXPECT_TRUE(isFailureAlert());
            answer(text("COMMON_OK"));
        }
        // The screen stays open after success as well as failure, unlike after an accepted
        // deletion, so the test has to leave it itself.
        EXPECT_TRUE(isShown(screen.get()));
        EXPECT_TRUE(model.isLoggedIn());
        navigation->popToRootViewControllerAnimated(false);
        ui.advance(std::chrono::seconds(3));
    }
}

TEST_F(AccountManagementTest, AFailedDeletionLeavesTheUserSignedInAndTheScreenOpen) {
    signIn();
    apiStandIn.reply("POST", "/api/user/disableAccount", ScriptedReply::text("busy", 503));
    auto screen = openManagement();
    tapButton(*screen, "DELETE_ACCOUNT");
    ASSERT_TRUE(answer(text("DELETE_ACCOUNT")));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(alertMessage(), std::optional<std::string>(text("DELETE_ACCOUNT_FAIL")));
    EXPECT_TRUE(isFailureAlert());
    answer(text("COMMON_OK"));
    // A 503 with a plain-text body is a failed deletion: the session must survive it, so that the
    // user can try again from the same screen.
    EXPECT_TRUE(model.isLoggedIn());
    EXPECT_TRUE(isShown(screen.get()));
}

TEST_F(AccountManagementTest, AnyJsonReplyToDeletionIsSuccessSignsOutAtOnceAndTheScreenClosesWithTheAlert) {
    // Even a reply that reports no success counts: the service has been asked and answered.
    const nlohmann::json replies[] = {nlohmann::json::object(), {{"success", false}}};
    for (const auto& body : replies) {
        SCOPED_TRACE(body.dump());
        // Signs in within the loop, because the deletion in the first round has ended the session.
        signIn();
        apiStandIn.reply("POST", "/api/user/disableAccount", ScriptedReply::json(body));
        apiStandIn.reply("GET", "/logout", ScriptedReply::json(nlohmann::json::object()));
        auto screen = openManagement();
        tapButton(*screen, "DELETE_ACCOUNT");
        ASSERT_TRUE(answer(text("DELETE_ACCOUNT")));
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(alertMessage(), std::optional<std::string>(text("DELETE_ACCOUNT_SUCCESS")));
        EXPECT_FALSE(isFailureAlert());
        EXPECT_TRUE(toasts().empty());
        // Checked while the alert is still up: signing out does not wait for the user's answer,
        // whereas the screen closes only once OK is tapped.
        EXPECT_FALSE(model.isLoggedIn()) << "the account is gone on the service";
        EXPECT_EQ(app.settings().accessToken(), std::nullopt);
        EXPECT_TRUE(isShown(screen.get()));
        EXPECT_TRUE(answer(text("COMMON_OK")));
        EXPECT_FALSE(isShown(screen.get()));
        EXPECT_TRUE(waitForRequestTo("/logout"));
        // Forgets this round's requests. Otherwise the /logout of the first round would satisfy
        // the wait in the second, even if no new one was sent.
        apiStandIn.clearRecord();
    }
}

TEST_F(AccountManagementTest, ADeletionAcceptedAfterTheUserLeftStillSignsOut) {
    signIn();
    apiStandIn.reply("POST", "/api/user/disableAccount", ScriptedReply::json(nlohmann::json::object()));
    apiStandIn.reply("GET", "/logout", ScriptedReply::json(nlohmann::json::object()));
    // Keeps the reply back until releaseHeld, so that the user can leave while the request is
    // still under way.
    apiStandIn.holdUntil("POST", "/api/user/disableAccount", 1000, std::chrono::seconds(10));
    {
        // The inner block ends the test's own hold on the screen, and popping ends the navigation
        // controller's. The reply is released only afterwards, so the sign-out must not depend on
        // the screen still being open.
        auto screen = openManagement();
        tapButton(*screen, "DELETE_ACCOUNT");
        ASSERT_TRUE(answer(text("DELETE_ACCOUNT")));
        ASSERT_TRUE(waitForRequestTo("/api/user/disableAccount"));
        navigation->popToRootViewControllerAnimated(false);
    }
    ui.pump();
    apiStandIn.releaseHeld();
    EXPECT_TRUE(waitForTask([&] { return !model.isLoggedIn(); }));
    EXPECT_EQ(app.settings().accessToken(), std::nullopt);
    EXPECT_TRUE(waitForRequestTo("/logout"));
    // The sign-out still happens, but its result is not announced over whatever the user has moved
    // on to.
    EXPECT_EQ(alert(), nullptr);
}

}  // namespace
