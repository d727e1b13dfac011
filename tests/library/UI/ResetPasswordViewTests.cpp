// The reset-password screen against the loopback stand-in: what the user sees for each reply,
// and that the screen stays with the address in the field.
#include "tests/library/UI/LoginScreenFixture.hpp"

#include "Classes/UI/ResetPasswordView.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "platform/ui/AlertController.hpp"

namespace {

using logintests::formOf;
using logintests::L;
using logintests::lang;
using logintests::LoginScreenFixture;
using testsupport::ScriptedReply;

class ResetPasswordViewTest : public LoginScreenFixture {
protected:
    std::shared_ptr<norvalix::ResetPasswordView> pushReset() {
        showNavigation();
        auto screen = std::make_shared<norvalix::ResetPasswordView>(app);
        navigation->pushViewController(screen, false);
        settle();
        return screen;
    }
};

TEST_F(ResetPasswordViewTest, LoadsWithItsLookAndTitle) {
    auto screen = pushReset();
    EXPECT_TRUE(ui.faults().empty()) << ui.faults().front();
    EXPECT_EQ(screen->resetBtn->cornerRadius(), 5.0);
    EXPECT_TRUE(screen->resetBtn->layer().masksToBounds());
    EXPECT_EQ(screen->resetBtn->backgroundColor(), norvalix::colorFrom("#e02342"));
    auto* title = dynamic_cast<platform::Label*>(screen->navigationItem().titleView().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), L("RESET_PASSWORD_TITLE"));
    EXPECT_EQ(screen->loaderView->alpha(), 0.0);
}

TEST_F(ResetPasswordViewTest, EachOutcomeShowsItsMessageHidesTheLoaderAndKeepsTheScreen) {
    struct Case {
        std::string name;
        ScriptedReply reply;
        std::optional<std::string> message;  // the failure alert's text; nothing: no alert
        bool taskFails;
    };
    const std::vector<Case> cases = {
        {"message of the service", ScriptedReply::json({{"alert", "No account uses that address."}}),
         "No account uses that address.", true},
        {"service failure", ScriptedReply::text("busy", 503), L("OCR_NETWORK_SERVER_FAILURE"), true},
        {"reply that cannot be read", ScriptedReply::text("<html>"), L("OCR_NETWORK_SERVER_FAILURE"), true},
        {"success", ScriptedReply::json(nlohmann::json::object()), std::nullopt, false},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.reply("POST", "/resetRequest", c.reply);
        auto screen = pushReset();
        platform::uitest::type(*screen->emailTxtFld, "ada@example.test");
        // Calling the handler directly, not tapping, gives the test the task whose fault it checks
        // below. Nothing is pumped before the next two checks, so they see what the handler does
        // synchronously: editing has ended and the loader is visible before any reply can be
        // handled.
        platform::Task<void> task = screen->resetBtnPressed();
        EXPECT_FALSE(screen->emailTxtFld->isFirstResponder()) << "editing ends";
        EXPECT_EQ(screen->loaderView->alpha(), 1.0);
        ASSERT_TRUE(pumpUntil([&] { return task.isCompleted(); }));
        ASSERT_TRUE(waitForRequests("/resetRequest", ++sent));
        settle();
        EXPECT_EQ(task.isFaulted(), c.taskFails) << "the task is handed on unchanged";
        EXPECT_EQ(screen->loaderView->alpha(), 0.0);
        platform::AlertController* alert = platform::uitest::currentAlert(ui.window());
        // The optional decides both ways: a failing case must show exactly this text, and the
        // success case must show no alert at all. Answering the alert clears it away before the
        // next case looks for its own.
        if (c.message) {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), L("COMMON_ALERT"));
            EXPECT_EQ(alert->message(), *c.message);
            platform::uitest::answerAlert(ui.window(), L("COMMON_OK"));
        } else {
            EXPECT_EQ(alert, nullptr);
        }
        EXPECT_EQ(navigation->topViewController(), screen.get());
        EXPECT_EQ(screen->emailTxtFld->text(), "ada@example.test");
    }
    EXPECT_EQ(formOf(api.requests("/resetRequest").back()),
              (logintests::Form{{"lang", lang()}, {"email", "ada@example.test"}}));
}

TEST_F(ResetPasswordViewTest, AnEmptyFieldStillSendsTheRequest) {
    api.reply("POST", "/resetRequest", ScriptedReply::json(nlohmann::json::object()));
    auto screen = pushReset();
    platform::uitest::tap(*screen->resetBtn);
    ASSERT_TRUE(waitForRequests("/resetRequest", 1));
    EXPECT_EQ(formOf(api.requests("/resetRequest")[0]), (logintests::Form{{"lang", lang()}, {"email", ""}}));
    EXPECT_TRUE(pumpUntil([&] { return screen->loaderView->alpha() == 0.0; })) << "hidden once the reply is in";
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
}

}  // namespace
