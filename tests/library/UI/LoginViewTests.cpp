// The sign-in and sign-up screen against the loopback stand-in: its two modes and their logs, the
// e-mail requests, the reply handling, back during a request, "SKIP", the reset button and the
// keyboard.
#include "tests/library/UI/LoginScreenFixture.hpp"

#include "Classes/UI/ResetPasswordView.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Keyboard.hpp"

#include <gmock/gmock.h>

namespace {

using logintests::Form;
using logintests::formOf;
using logintests::L;
using logintests::lang;
using logintests::LoginScreenFixture;
using testsupport::ScriptedReply;
using Log = std::pair<std::string, std::string>;

// Each test opens the screen, acts on it as a user would and then looks in up to three places: the
// views, the requests that api recorded, and what the fake account model was given to consume.
// Replies arrive through the event loop, so a test has to pump or settle before it reads their
// effect, while checks placed directly after a tap see what the tap itself did.
class LoginViewTest : public LoginScreenFixture {};

// What the mode puts on the screen.
struct ModeLook {
    std::string submitTitle, question, switchTitle;
    // Priority of the constraint that collapses the name rows: 750 when they are closed, 250 when
    // they are open.
    float collapsePriority;
    double forgetAlpha;
};

// Takes all the values at one moment. A button without a title gives an empty text, which then
// fails the comparison in expectLook instead of throwing here.
ModeLook lookOf(norvalix::LoginView& screen) {
    return {screen.createOrLoginBtn->titleForState(platform::ControlState::normal).value_or(""),
            screen.haveAnAccountLbl->text(),
            screen.signInOrCreateBtn->titleForState(platform::ControlState::normal).value_or(""),
            screen.collapseFirstLastName->priority(), screen.forgetLbl->alpha()};
}

// Checks a settled screen against one mode. It has to run after the animations, because the
// priority and the two alphas change at different moments of a switch; where tells the calling
// tests apart in a failure message.
void expectLook(norvalix::LoginView& screen, bool signUp, const std::string& where) {
    ModeLook look = lookOf(screen);
    EXPECT_EQ(look.submitTitle, L(signUp ? "CREATE_ACCOUNT_BUTTON" : "LOGIN_BUTTON")) << where;
    EXPECT_EQ(look.question, L(signUp ? "HAVE_ACCOUNT_LABEL" : "NO_ACCOUNT_LABEL")) << where;
    EXPECT_EQ(look.switchTitle, L(signUp ? "SIGN_IN_BUTTON" : "CREATE_ACCOUNT_BUTTON")) << where;
    // The same constraint is read in both modes and only its priority differs. At 250 it gives way
    // and the name rows keep their height, at 750 it wins and their container shrinks to zero.
    EXPECT_EQ(look.collapsePriority, signUp ? 250.0f : 750.0f) << where;
    EXPECT_EQ(look.forgetAlpha, signUp ? 0.0 : 1.0) << where;
    EXPECT_EQ(screen.resetPassBtn->alpha(), signUp ? 0.0 : 1.0) << where;
    // The rows follow the constraint that wins.
    EXPECT_EQ(screen.firstNameTxtFld->superview()->frame().size.height > 0, signUp) << where;
}

// Opens the screen once in each mode. The log's first part joins the mode and the reason given to
// pushLogin, so "Notebook" in sign-in mode gives "ShowSignIn-Notebook", and the second part is the
// mode alone.
TEST_F(LoginViewTest, EachModeHasItsLookAndItsFirstLogNamesTheModeAndTheReason) {
    struct Case {
        bool signIn;
        Log firstLog;
    };
    for (Case c : {Case{false, {"ShowSignUp-Notebook", "ShowSignUp"}}, Case{true, {"ShowSignIn-Notebook", "ShowSignIn"}}}) {
        // Both passes share one record. Without clearing it, the second pass would find the first
        // screen's log at index 0.
        api.clearRecord();
        auto screen = pushLogin("Notebook", c.signIn);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(ui.faults().empty()) << ui.faults().front();
        EXPECT_EQ(screen->isSigningUp(), !c.signIn);
        expectLook(*screen, !c.signIn, c.signIn ? "sign-in" : "sign-up");
        // This must stop the test on a mismatch, since the next step takes the first recorded
        // request by index.
        ASSERT_THAT(usageLogs(1), ::testing::ElementsAre(c.firstLog));
        Form form = formOf(api.requests("/detailedLog")[0]);
        EXPECT_EQ(form["query"], "");
        EXPECT_EQ(form["responseTimeMs"], "0");
        // The two keys must be absent altogether; being present with an empty value would already
        // make the sum more than 0.
        EXPECT_EQ(form.count("cached") + form.count("offline"), 0u);
        auto* title = dynamic_cast<platform::Label*>(screen->navigationItem().titleView().get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), L("LOGIN_BUTTON")) << "the header, in both modes";
    }
}

TEST_F(LoginViewTest, SwitchingTwiceLogsEachModeShownAndEndsWhereItBegan) {
    auto screen = pushLogin("Save");
    // The opening log is accounted for before the first tap, so the three logs expected at the end
    // are this one and one for each of the two switches.
    ASSERT_EQ(usageLogs(1).size(), 1u);
    platform::uitest::tap(*screen->signInOrCreateBtn);
    // Into sign-in mode the names collapse at once and the forgot-password items fade in together.
    EXPECT_EQ(screen->collapseFirstLastName->priority(), 750.0f);
    settle();
    expectLook(*screen, false, "after one switch");
    platform::uitest::tap(*screen->signInOrCreateBtn);
    // Back to sign-up the rows open only after the first half-second.
    EXPECT_EQ(screen->collapseFirstLastName->priority(), 750.0f);
    // The check comes right at the half-second and before settle(), so it sees the moment the rows
    // open and not just the end of the animation.
    ui.advance(std::chrono::milliseconds(500));
    ui.pump();
    EXPECT_EQ(screen->collapseFirstLastName->priority(), 250.0f);
    settle();
    expectLook(*screen, true, "after two switches");
    // Each log is its own request, so they may arrive in any order.
    EXPECT_THAT(usageLogs(3), ::testing::UnorderedElementsAre(Log{"ShowSignUp-Save", "ShowSignUp"},
                                                              Log{"ShowSignIn-Save", "ShowSignIn"},
                                                              Log{"ShowSignUp-Save", "ShowSignUp"}));
}

// The opening animation has a later step that sets the collapse priority to 250. If that step
// still took effect after the switch, the name rows would reopen in sign-in mode, so the settled
// screen must show 750. The screen is pushed by hand with a single pump so that the tap comes
// before that step.
TEST_F(LoginViewTest, SwitchingToSignInBeforeTheNameRowsOpenedKeepsThemCollapsed) {
    showNavigation();
    auto screen = std::make_shared<norvalix::LoginView>(app, "Save");
    navigation->pushViewController(screen, false);
    ui.pump();
    // The sign-up layout's second half is still to come when the user switches.
    platform::uitest::tap(*screen->signInOrCreateBtn);
    settle();
    expectLook(*screen, false, "switched during the opening animation");
}

// Uses one screen for both requests: first an empty sign-up, then a filled sign-in. Empty fields
// are sent as empty strings and do not stop the request.
TEST_F(LoginViewTest, TheFormSendsWhatItHoldsEvenEmptyAndLogsTheRequest) {
    // An alert reply leaves the screen open, which lets the second half of the test go on with the
    // same screen.
    api.reply("POST", "/mobileSignup", ScriptedReply::json({{"alert", "no"}}));
    api.reply("POST", "/mobileLogin", ScriptedReply::json({{"alert", "no"}}));
    auto screen = pushLogin("ListPreview");
    EXPECT_TRUE(screen->passwordTxtFld->isSecureTextEntry());
    platform::uitest::tap(*screen->createOrLoginBtn);
    // Nothing has been pumped since the tap, so the flag and the loader must be set by the tap
    // itself and not by a later step.
    EXPECT_TRUE(screen->currentlyLoggingIn());
    EXPECT_EQ(screen->loaderView->alpha(), 1.0);
    ASSERT_TRUE(waitForRequests("/mobileSignup", 1));
    EXPECT_EQ(formOf(api.requests("/mobileSignup")[0]),
              (logintests::Form{{"lang", lang()}, {"email", ""}, {"firstName", ""}, {"lastName", ""}, {"password", ""}}));
    // The flag falls only once the reply has been handled, which is why the alert can be looked
    // for straight afterwards.
    EXPECT_TRUE(pumpUntil([&] { return !screen->currentlyLoggingIn(); }));
    ASSERT_NE(platform::uitest::currentAlert(ui.window()), nullptr);
    // The alert is closed before the screen behind it is used again.
    platform::uitest::answerAlert(ui.window(), L("COMMON_OK"));

    platform::uitest::tap(*screen->signInOrCreateBtn);
    settle();
    platform::uitest::type(*screen->emailTxtFld, "ada@example.test");
    platform::uitest::type(*screen->passwordTxtFld, "s3cret!");
    platform::uitest::tap(*screen->createOrLoginBtn);
    ASSERT_TRUE(waitForRequests("/mobileLogin", 1));
    // The whole form is compared, so a first or last name slipping into the sign-in request would
    // fail here.
    EXPECT_EQ(formOf(api.requests("/mobileLogin")[0]),
              (logintests::Form{{"lang", lang()}, {"email", "ada@example.test"}, {"password", "s3cret!"}}));
    // Four logs are due by now: sign-up shown, sign-up sent, sign-in shown and sign-in sent. Their
    // order is left open, so the two of interest are looked up by content.
    auto logs = usageLogs(4);
    EXPECT_THAT(logs, ::testing::Contains(Log{"EmailSignUp-ListPreview", ""}));
    EXPECT_THAT(logs, ::testing::Contains(Log{"EmailSignIn-ListPreview", ""}));
    EXPECT_FALSE(console.contains("s3cret!")) << "the password reaches no console line";
}

// Runs each reply through a fresh screen in sign-in mode. A case with an alert message must leave
// the screen open and the account untouched; a case without one must hand the reply to the account
// model and return to the root.
TEST_F(LoginViewTest, TheReplyDecidesBetweenAnAlertAndSigningInAndClosing) {
    struct Case {
        std::string name;
        ScriptedReply reply;
        std::optional<std::string> alertMessage;  // nothing: the reply is consumed and the screen closes
        // What the account model must hold after a successful reply. It is null in the alert
        // cases, where the model has to keep its starting value.
        nlohmann::json consumed;
    };
    // The type of a value matters: "connected" as the number 7 ends in the connection alert, while
    // the text "7" signs in. An empty object also counts as success, but a bare JSON null does
    // not.
    const std::vector<Case> cases = {
        {"service failure", ScriptedReply::text("oops", 500), L("SIGN_IN_FAIL_CONNECTION"), nullptr},
        {"reply that is not an object", ScriptedReply::json(nullptr), L("SIGN_IN_FAIL_CONNECTION"), nullptr},
        {"a number among the values", ScriptedReply::json({{"jwt", "t"}, {"connected", 7}}),
         L("SIGN_IN_FAIL_CONNECTION"), nullptr},
        {"alert text", ScriptedReply::json({{"alert", "Wrong password."}}), "Wrong password.", nullptr},
        {"token reply", ScriptedReply::json({{"jwt", "t1"}, {"connected", "7"}}), std::nullopt,
         {{"jwt", "t1"}, {"connected", "7"}}},
        {"empty reply", ScriptedReply::json(nlohmann::json::object()), std::nullopt, nlohmann::json::object()},
    };
    // Requests add up over all the cases because the record is not cleared, so the first case
    // waits for one request and the sixth for six.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a known null in the model before each case. The empty-reply case can then be told
        // apart, because it must leave an empty object and not null.
        app.fakeUserAccountModel().consume(nullptr);
        api.reply("POST", "/mobileLogin", c.reply);
        auto screen = pushLogin("Save", true);
        platform::uitest::tap(*screen->createOrLoginBtn);
        ASSERT_TRUE(waitForRequests("/mobileLogin", ++sent));
        ASSERT_TRUE(pumpUntil([&] { return !screen->currentlyLoggingIn(); }));
        settle();
        // The loader has to be gone whichever way the reply went, so this stands before the two
        // outcomes part.
        EXPECT_EQ(screen->loaderView->alpha(), 0.0);
        // A message in the table means the attempt failed. A service failure and an unusable reply
        // share the connection text, while an alert sent by the service is shown word for word.
        if (c.alertMessage) {
            platform::AlertController* alert = platform::uitest::currentAlert(ui.window());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), L("COMMON_ALERT"));
            EXPECT_EQ(alert->message(), *c.alertMessage);
            ASSERT_EQ(alert->actions().size(), 1u);
            EXPECT_EQ(alert->actions()[0]->title(), L("COMMON_OK"));
            EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::cancel);
            EXPECT_TRUE(isOnScreen(screen));
            EXPECT_EQ(app.fakeUserAccountModel().consumed(), nlohmann::json(nullptr)) << "nothing stored";
            platform::uitest::answerAlert(ui.window(), L("COMMON_OK"));
            EXPECT_TRUE(isOnScreen(screen)) << "the alert only closes";
        } else {
            EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
            EXPECT_EQ(app.fakeUserAccountModel().consumed(), c.consumed);
            EXPECT_FALSE(isOnScreen(screen));
            // The pointer is compared with the root itself, so closing must lead back to the
            // screen below and not to some other one.
            EXPECT_EQ(navigation->topViewController(), root.get());
        }
    }
}

// Calls the reply handler directly with success and no dictionary. A JSON null sent over the
// network ends in the connection alert, so a request would not reach this outcome.
TEST_F(LoginViewTest, SuccessWithoutAnyDictionaryIsHandedOverAndClosesTheScreen) {
    auto screen = pushLogin("Save", true);
    // The model starts with an empty object, so finding null afterwards proves that the null was
    // handed over and is not just the starting value.
    app.fakeUserAccountModel().consume(nlohmann::json::object());
    norvalix::LoginViewTestAccess::handleReply(*screen, true, nullptr);
    settle();
    EXPECT_EQ(app.fakeUserAccountModel().consumed(), nlohmann::json(nullptr));
    EXPECT_EQ(navigation->topViewController(), root.get());
}

// Back during a request cancels it without leaving at once: the screen stays under an alert and is
// popped when the alert is answered. The reply comes between these two steps and must change
// nothing.
TEST_F(LoginViewTest, BackDuringARequestShowsTheCancelAlertAndTheLateReplyIsDropped) {
    api.reply("POST", "/mobileLogin", ScriptedReply::json({{"jwt", "late"}, {"connected", "9"}}));
    // The reply is held back so that the request is still open when back is tapped; releaseHeld()
    // further down lets it through.
    api.holdUntil("POST", "/mobileLogin", 2);
    auto screen = pushLogin("Notebook", true);
    platform::uitest::tap(*screen->createOrLoginBtn);
    ASSERT_TRUE(waitForRequests("/mobileLogin", 1));

    platform::BarButtonItem* backItem = screen->navigationItem().leftBarButtonItem().get();
    ASSERT_NE(backItem, nullptr);
    EXPECT_TRUE(platform::uitest::tap(*backItem));
    EXPECT_TRUE(screen->loginCanceled());
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr) << "the alert is queued, not shown at once";
    // One turn of the event loop is enough to bring up the queued alert.
    ui.pump();
    platform::AlertController* alert = platform::uitest::currentAlert(ui.window());
    ASSERT_NE(alert, nullptr);
    // This alert carries a message only, unlike the failure alerts, which have a title as well.
    EXPECT_FALSE(alert->title());
    EXPECT_EQ(alert->message(), L("LOGIN_REQUEST_CANCELED"));
    EXPECT_TRUE(isOnScreen(screen));

    api.releaseHeld();
    // The reply arrives and is dropped: no sign-in, no further alert, the loader not touched.
    EXPECT_TRUE(pumpUntil([&] { return api.heldCount() == 0; }));
    // A dropped reply leaves no sign to wait for, so the loop gets a fixed number of turns in
    // which a wrongly handled reply would show itself.
    for (int i = 0; i < 20; ++i) ui.pump();
    // No value at all means that consume was not called in this test. A JSON null here would mean
    // that the model had been handed one.
    EXPECT_EQ(app.fakeUserAccountModel().consumed(), std::nullopt);
    // Comparing with the earlier pointer shows that the cancel alert is still the one on the
    // screen, with no second alert in its place.
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), alert);

    platform::uitest::answerAlert(ui.window(), L("COMMON_OK"));
    settle();
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_EQ(app.fakeUserAccountModel().consumed(), std::nullopt);
}

// With no request open there is nothing to cancel, so the same button leaves without asking.
TEST_F(LoginViewTest, BackWithoutARequestPopsAtOnce) {
    auto screen = pushLogin("Notebook");
    EXPECT_TRUE(platform::uitest::tap(*screen->navigationItem().leftBarButtonItem()));
    settle();
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
}

// A drag to the right (the navigation's pop gesture) is the screen's own back, never a bare pop.
TEST_F(LoginViewTest, ThePopGestureGoesBackAsTheBackButtonDoes) {
    // Starts close to the left edge and moves right in two steps. The navigation controller is
    // looked up on each call, so the same drag serves both screens of this test.
    const auto drag = [&] {
        return navigation->interactivePopGestureRecognizer()->simulatePan({2, 300}, {{50, 0}, {200, 0}});
    };
    api.reply("POST", "/mobileLogin", ScriptedReply::json({{"jwt", "late"}, {"connected", "9"}}));
    api.holdUntil("POST", "/mobileLogin", 2);
    auto screen = pushLogin("Notebook", true);
    platform::uitest::tap(*screen->createOrLoginBtn);
    ASSERT_TRUE(waitForRequests("/mobileLogin", 1));

    EXPECT_TRUE(drag());
    // A bare pop would have taken the screen away without setting this flag, so it shows that the
    // gesture went through the screen's own back handling.
    EXPECT_TRUE(screen->loginCanceled());
    ui.pump();
    platform::AlertController* alert = platform::uitest::currentAlert(ui.window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), L("LOGIN_REQUEST_CANCELED"));
    EXPECT_TRUE(isOnScreen(screen));
    api.releaseHeld();
    EXPECT_TRUE(pumpUntil([&] { return api.heldCount() == 0; }));
    for (int i = 0; i < 20; ++i) ui.pump();
    EXPECT_EQ(app.fakeUserAccountModel().consumed(), std::nullopt) << "the late reply signs no one in";
    platform::uitest::answerAlert(ui.window(), L("COMMON_OK"));
    settle();
    EXPECT_EQ(navigation->topViewController(), root.get());

    // Without a request under way it pops at once, as the button does.
    pushLogin("Notebook");
    // The screen in front now has sent nothing, so the drag takes the direct way out.
    EXPECT_TRUE(drag());
    settle();
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
}

// Compares the two ways of opening the screen. A pushed one has a back button and gets no item on
// the right, while a presented one gets the skip button.
TEST_F(LoginViewTest, SkipIsOfferedOnlyWhenTheScreenIsPresented) {
    auto pushed = pushLogin("Notebook");
    EXPECT_EQ(pushed->navigationItem().rightBarButtonItem(), nullptr);

    auto presented = std::make_shared<norvalix::LoginView>(app, "Save");
    // The presented screen is the root of its own navigation controller, so there is nothing below
    // it to go back to and leaving means dismissing the whole controller.
    auto modal = std::make_shared<platform::NavigationController>(presented);
    root->presentViewController(modal, false);
    settle();
    auto skip = presented->navigationItem().rightBarButtonItem();
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->title(), L("SKIP_BUTTON"));
    EXPECT_TRUE(platform::uitest::tap(*skip));
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr) << "skip dismisses the presented screen";
}

// Goes through the conditions one at a time: sign-up mode with both fields filled, sign-in without
// an e-mail, sign-in without a password, and finally sign-in with both. Only the last may send a
// request, unlike the submit button, which also sends empty fields.
TEST_F(LoginViewTest, SigningInAgainAfterConfirmingRunsOnlyInSignInModeWithBothFields) {
    api.reply("POST", "/mobileLogin", ScriptedReply::json({{"alert", "Confirm your e-mail first."}}));
    struct Case {
        bool signIn;
        std::string email, password;
        bool sends;
    };
    // Stays 0 through the first three cases and becomes 1 in the last, because requests are
    // counted over the whole test.
    size_t expected = 0;
    for (Case c : {Case{false, "a@b.c", "pw", false}, Case{true, "", "pw", false}, Case{true, "a@b.c", "", false},
                   Case{true, "a@b.c", "pw", true}}) {
        auto screen = pushLogin("Save", c.signIn);
        screen->emailTxtFld->setText(c.email);
        screen->passwordTxtFld->setText(c.password);
        screen->tryToLoginAfterEmailConfirm();
        // The flag is read straight after the call, so an attempt that starts must set it at once
        // and a refused one must leave it alone.
        EXPECT_EQ(screen->currentlyLoggingIn(), c.sends);
        if (c.sends) {
            ++expected;
            ASSERT_TRUE(waitForRequests("/mobileLogin", expected));
            ASSERT_TRUE(pumpUntil([&] { return !screen->currentlyLoggingIn(); }));
        }
        // Gives a request that should not exist a turn of the event loop before the counts are
        // read.
        ui.pump();
        EXPECT_EQ(api.requestCount("/mobileLogin"), expected);
        EXPECT_EQ(api.requestCount("/mobileSignup"), 0u);
    }
}

TEST_F(LoginViewTest, TheResetButtonPushesTheResetScreenWithTheSameApplication) {
    auto screen = pushLogin("Save", true);
    platform::uitest::tap(*screen->resetPassBtn);
    settle();
    // The cast yields null for any other kind of screen, so this checks which screen was pushed
    // and not merely that one was.
    ASSERT_NE(dynamic_cast<norvalix::ResetPasswordView*>(navigation->topViewController()), nullptr);
    EXPECT_TRUE(ui.faults().empty()) << ui.faults().front();

    // Without a navigation controller nothing happens: the screen stays, shows nothing over
    // itself and reports no fault, and the other stack is left alone.
    const auto stack = navigation->viewControllers();
    auto alone = std::make_shared<norvalix::LoginView>(app, "Save");
    // Shown directly as the window's root, this screen has no navigation controller to push on or
    // pop from.
    ui.show(alone);
    // A copy of the texts before the calls. Comparing them again afterwards also notices something
    // drawn over the screen that is not a presented controller.
    const auto texts = platform::uitest::visibleTexts(ui.window());
    alone->resetButtonPressed();
    alone->dismissLogin();
    settle();
    EXPECT_EQ(ui.window().rootViewController(), alone.get());
    EXPECT_EQ(platform::uitest::presentedController(ui.window()), nullptr);
    EXPECT_EQ(platform::uitest::visibleTexts(ui.window()), texts);
    EXPECT_EQ(navigation->viewControllers(), stack);
    EXPECT_TRUE(ui.faults().empty()) << ui.faults().front();
}

// The scroller gives up as much room at the bottom as the keyboard covers, so a height of 260
// becomes a bottom inset of 260 for both the content and the scroll indicators. Hiding the
// keyboard brings both back to zero.
TEST_F(LoginViewTest, TheKeyboardsHeightBecomesTheScrollersBottomInsets) {
    auto screen = pushLogin("Save");
    platform::ScrollView& scroller = *screen->mainScroller;
    platform::Keyboard::show(260);
    settle();
    EXPECT_EQ(scroller.contentInset(), (platform::EdgeInsets{0, 0, 260, 0}));
    EXPECT_EQ(scroller.scrollIndicatorInsets(), (platform::EdgeInsets{0, 0, 260, 0}));
    platform::Keyboard::hide();
    settle();
    EXPECT_EQ(scroller.contentInset(), (platform::EdgeInsets{}));
    EXPECT_EQ(scroller.scrollIndicatorInsets(), (platform::EdgeInsets{}));

    // A notification without the begin frame changes nothing.
    scroller.setContentInset({0, 0, 10, 0});
    // The notification is posted by hand and carries no frame. The inset of 10 set just before
    // differs from both 0 and 260, so a reset or a reuse of the last height would be noticed.
    platform::NotificationCenter::defaultCenter().post(platform::Keyboard::didShowNotification);
    settle();
    EXPECT_EQ(scroller.contentInset(), (platform::EdgeInsets{0, 0, 10, 0}));
}

// The social session is ended when the screen opens for a user who is not signed in, so the
// model's state has to be set before each pushLogin.
TEST_F(LoginViewTest, OpeningWhileSignedOutLogsTheSocialClientOut) {
    app.fakeUserAccountModel().setLoggedIn(false);
    auto screen = pushLogin("Save");
    EXPECT_EQ(social->logOuts(), 1);
    EXPECT_EQ(screen->loginButton->delegate(), screen.get());
    EXPECT_EQ(screen->loginButton->readPermissions(), (std::vector<std::string>{"public_profile", "email"}));

    app.fakeUserAccountModel().setLoggedIn(true);
    pushLogin("Save");
    // The counter runs on through the test, so it must still show the single log-out from the
    // first screen.
    EXPECT_EQ(social->logOuts(), 1) << "a signed-in user keeps the social session";
}

}  // namespace
