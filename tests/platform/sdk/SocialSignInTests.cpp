/*
 * Tests a social login button and the client behind it, with the test answering in place of the
 * service. A tap asks the shared client to log in, or logs out if a token is held; the login stays
 * pending until it is answered, cancelled or failed, and the outcome goes to the button's
 * delegate. Graph requests wait for their answers in a queue of their own. The shared client is
 * process-wide, so the fixture installs its recording client before each test and removes it
 * afterwards.
 */
#include "platform/sdk/SocialSignIn.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Error;
using platform::RecordingSocialSignInClient;
using platform::SocialLoginButton;
using platform::SocialLoginResult;

// A sign-in screen's view of the button: what it was told, in order.
struct Screen : platform::SocialLoginButtonDelegate {
    std::vector<std::string> reports;
    void loginButtonDidComplete(SocialLoginButton&, const std::optional<SocialLoginResult>& result,
                                const std::optional<Error>& error) override {
        // The error is looked at first, because the result is read below without a check and is
        // needed just when there is no error.
        if (error) {
            reports.push_back("error " + std::to_string(error->code));
        } else if (result->isCancelled) {
            reports.push_back("cancelled");
        } else {
            // A completed login without a token would show as "token ?" in the comparison.
            reports.push_back("token " + result->token.value_or("?"));
        }
    }
    void loginButtonDidLogOut(SocialLoginButton&) override { reports.push_back("logged out"); }
};

class SocialSignIn : public ::testing::Test {
protected:
    void SetUp() override { platform::SocialSignInClient::setShared(client_); }
    void TearDown() override { platform::SocialSignInClient::setShared(nullptr); }

    // GoogleTest builds a new fixture object for each test, so every test starts with a client
    // that has no token and no requests.
    std::shared_ptr<RecordingSocialSignInClient> client_ = std::make_shared<RecordingSocialSignInClient>();
};

TEST_F(SocialSignIn, TheButtonLogsInWithItsPermissionsAndReportsEachAnswer) {
    struct Case {
        const char* name;
        void (*answer)(RecordingSocialSignInClient&);
        const char* report;
        bool signedIn;
    } cases[] = {
        {"token", [](RecordingSocialSignInClient& c) { c.answerLogIn("tok"); }, "token tok", true},
        {"cancelled", [](RecordingSocialSignInClient& c) { c.cancelLogIn(); }, "cancelled", false},
        {"error", [](RecordingSocialSignInClient& c) { c.failLogIn(Error{"social", 308}); }, "error 308", false},
    };
    for (const Case& c : cases) {
        // Each case needs a client without a token: after the first case the old one is signed in,
        // and a tap would log out instead. It also has to be installed again, since SetUp
        // installed the earlier one.
        client_ = std::make_shared<RecordingSocialSignInClient>();
        platform::SocialSignInClient::setShared(client_);
        Screen screen;
        SocialLoginButton button;
        button.setDelegate(&screen);
        button.setReadPermissions({"public_profile", "email"});
        button.tap();
        ASSERT_TRUE(client_->hasPendingLogIn()) << c.name;
        EXPECT_EQ(client_->loginRequests().back(), (std::vector<std::string>{"public_profile", "email"}));
        c.answer(*client_);
        EXPECT_FALSE(client_->hasPendingLogIn());
        EXPECT_EQ(screen.reports, (std::vector<std::string>{c.report})) << c.name;
        EXPECT_EQ(client_->currentAccessToken().has_value(), c.signedIn) << c.name;
    }
}

TEST_F(SocialSignIn, ATapWhileSignedInLogsOut) {
    Screen screen;
    SocialLoginButton button;
    button.setDelegate(&screen);
    // This tap starts a login, as no token is held yet; the answer stores one, so the same tap
    // below means logging out.
    button.tap();
    client_->answerLogIn("tok");
    button.tap();
    EXPECT_EQ(client_->logOuts(), 1);
    EXPECT_FALSE(client_->currentAccessToken());
    EXPECT_EQ(screen.reports, (std::vector<std::string>{"token tok", "logged out"}));
    EXPECT_EQ(client_->loginRequests().size(), 1u);
}

TEST_F(SocialSignIn, AnAnswerAfterTheButtonIsGoneReachesNoOne) {
    Screen screen;
    {
        // The button is destroyed at the end of this block with its login still pending. The
        // screen lives on, so a report made in spite of that would be seen.
        SocialLoginButton button;
        button.setDelegate(&screen);
        button.tap();
    }
    client_->answerLogIn("tok");
    EXPECT_TRUE(screen.reports.empty());
}

TEST_F(SocialSignIn, GraphRequestsAreKeptAndAnsweredOldestFirst) {
    std::vector<std::string> answers;
    auto record = [&answers](std::optional<nlohmann::json> result, std::optional<Error> error) {
        // Without an error the result is read directly, so an answer must carry one of the two.
        answers.push_back(error ? "error " + std::to_string(error->code) : result->dump());
    };
    client_->startGraphRequest("me", {{"fields", "id, first_name, last_name, email"}}, record);
    client_->startGraphRequest("me", {{"fields", "id"}}, record);
    ASSERT_EQ(client_->graphRequests().size(), 2u);
    EXPECT_EQ(client_->graphRequests()[0].path, "me");
    EXPECT_EQ(client_->graphRequests()[0].parameters.at("fields"), "id, first_name, last_name, email");
    client_->answerGraphRequest({{"id", "42"}, {"first_name", "Ada"}});
    client_->failGraphRequest(Error{"graph", 190});
    // Both requests have been answered by now, so this answer finds nobody waiting and is dropped.
    client_->answerGraphRequest({{"id", "never"}});
    EXPECT_FALSE(client_->hasPendingGraphRequest());
    // The json type keeps its keys sorted, which is why first_name comes before id although id was
    // given first.
    EXPECT_EQ(answers, (std::vector<std::string>{R"({"first_name":"Ada","id":"42"})", "error 190"}));
}

TEST_F(SocialSignIn, LaunchActivationAndOpenedURLs) {
    client_->applicationDidFinishLaunching({{"launched", true}});
    client_->activateApp();
    client_->activateApp();
    client_->setProfileUpdatesOnAccessTokenChange(true);
    EXPECT_FALSE(client_->openURL("norvalix-solver-mobile://auth/?code=1", {})) << "nothing is taken by default";
    client_->setHandledURLPrefix("fb123://");
    EXPECT_TRUE(client_->openURL("fb123://authorize?x=1", {}));
    // The prefix occurs in this URL but not at its start, so the URL is not taken.
    EXPECT_FALSE(client_->openURL("https://fb123://", {}));
    EXPECT_EQ(client_->launches().size(), 1u);
    EXPECT_EQ(client_->activations(), 2);
    EXPECT_TRUE(client_->profileUpdatesOnAccessTokenChange());
    // All three URLs are recorded, whether they were taken or not.
    EXPECT_EQ(client_->openedURLs().size(), 3u);
}

}  // namespace
