#pragma once
// What the sign-in and reset-password screen tests share: the real service client against the
// loopback stand-in, the fake application, a window with a navigation controller, the social
// client and the OAuth user agent as recording stand-ins, and helpers to wait for requests.
// Test (main) thread only.
#include "Classes/Networking/Networking.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/Utils/Language.hpp"
#include "Classes/Utils/Localization.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/sdk/OAuthAuthorization.hpp"
#include "platform/sdk/SocialSignIn.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace norvalix {
// Reaches the reply handling that every flow shares, for the one reply shape the service client
// never delivers (success without a dictionary).
struct LoginViewTestAccess {
    static void handleReply(LoginView& screen, bool success, const nlohmann::json& reply) {
        screen.handleReply(success, reply);
    }
};
}  // namespace norvalix

namespace logintests {

using Form = std::map<std::string, std::string>;

inline std::string lang() { return norvalix::Language::currentLanguageIdentifier(); }

inline std::string L(const char* key) { return norvalix::Localize(key, norvalix::NorvalixUIBundle(), ""); }

inline Form formOf(const testsupport::RecordedRequest& request) { return Form(request.form.begin(), request.form.end()); }

class LoginScreenFixture : public ::testing::Test {
protected:
    LoginScreenFixture() {
        platform::SocialSignInClient::setShared(social);
        platform::ExternalUserAgent::setShared(agent);
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(api, ocr));
        api.reply("POST", "/detailedLog", testsupport::ScriptedReply::text("ok"));
    }
    ~LoginScreenFixture() override {
        ui.pump();
        platform::SocialSignInClient::setShared(nullptr);
        platform::ExternalUserAgent::setShared(nullptr);
        app.setCurrentAuthorizationFlow(nullptr);
        app.resetNetworking();
    }

    // A navigation controller with a root screen, shown in the window.
    std::shared_ptr<platform::NavigationController> showNavigation() {
        root = std::make_shared<platform::ViewController>();
        navigation = std::make_shared<platform::NavigationController>(root);
        ui.show(navigation);
        return navigation;
    }

    // The sign-in screen pushed onto a fresh navigation controller, loaded, shown, its mode
    // animations over.
    std::shared_ptr<norvalix::LoginView> pushLogin(const std::string& reason, bool signIn = false) {
        showNavigation();
        auto screen = std::make_shared<norvalix::LoginView>(app, reason);
        screen->setSignInMode(signIn);
        navigation->pushViewController(screen, false);
        settle();
        return screen;
    }

    // Runs the queued work and lets every animation finish.
    void settle() {
        ui.pump();
        ui.advance(std::chrono::seconds(2));
        ui.pump();
    }

    // Waits (bounded) until the stand-in has recorded `count` requests to `path`, then lets the
    // main queue deliver what has come back.
    bool waitForRequests(const std::string& path, size_t count) {
        bool arrived = platform::uitest::pumpUntil([&] { return api.requestCount(path) >= count; },
                                                   std::chrono::seconds(10));
        return arrived;
    }

    // The usage logs sent so far, as (info1, info2), once `count` have arrived.
    std::vector<std::pair<std::string, std::string>> usageLogs(size_t count) {
        waitForRequests("/detailedLog", count);
        std::vector<std::pair<std::string, std::string>> logs;
        for (const auto& request : api.requests("/detailedLog")) {
            Form form = formOf(request);
            logs.emplace_back(form["info1"], form["info2"]);
        }
        return logs;
    }

    // Runs the main queue until `done` holds (bounded).
    bool pumpUntil(const std::function<bool()>& done) {
        return platform::uitest::pumpUntil(done, std::chrono::seconds(10));
    }

    bool isOnScreen(const std::shared_ptr<norvalix::LoginView>& screen) const {
        return navigation && navigation->topViewController() == screen.get();
    }

    platform::ConsoleCapture console;  // first made, last gone: the queue's last work prints too
    platform::uitest::UITestEnvironment ui;
    testsupport::ServiceStandIn api;
    testsupport::ServiceStandIn ocr;
    testsupport::FakeApplication app;
    std::shared_ptr<platform::RecordingSocialSignInClient> social =
        std::make_shared<platform::RecordingSocialSignInClient>();
    std::shared_ptr<platform::RecordingExternalUserAgent> agent =
        std::make_shared<platform::RecordingExternalUserAgent>();
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> navigation;
};

}  // namespace logintests
