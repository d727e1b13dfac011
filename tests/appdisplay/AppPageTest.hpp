#pragma once
// What the tests of the app's screens with their real pages in WebKit share: the app's built
// bundle as the main bundle in English, the WebKit page engines, a fake application whose service
// client talks to a stand-in on 127.0.0.1, and a window shown in a desktop window under the test
// display. Header-only.
//
//   class CheatSheetPageTest : public apppagetests::AppPageTest {
//   protected:
//       CheatSheetPageTest() : AppPageTest("Norvalix cheat sheet test") {}
//       void SetUp() override {
//           AppPageTest::SetUp();
//           if (HasFatalFailure()) return;
//           showInWindow(navigation);
//       }
//       void TearDown() override {
//           releaseScreens();
//           screen.reset();
//           AppPageTest::TearDown();
//       }
//   };
//   EXPECT_EQ(apppagetests::evaluate(*screen->webView(), "document.title"), "Cheat sheet");
#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Networking/Networking.hpp"

#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/PageEngine.hpp"

#include "platform/desktop/DesktopTestSupport.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace apppagetests {

// A logger that keeps nothing and resends nothing.
class QuietLogger final : public norvalix::LoggerType {
public:
    void resendCachedLogs() override {}
    void sendNextCachedLogs() override {}
    void logCachedSteps(const std::string&, const std::optional<std::string>&, bool) override {}
};

// The value of `script` in the page of `view` (any web view of the app); null after a failure,
// which is reported.
template <class WebView>
nlohmann::json evaluate(WebView& view, const std::string& script) {
    std::optional<nlohmann::json> value;
    bool done = false;
    view.evaluateJavaScript(script, [&](std::optional<nlohmann::json> result, std::optional<platform::Error> error) {
        if (error) ADD_FAILURE() << script << ": " << error->description();
        value = std::move(result);
        done = true;
    });
    if (!desktoptests::waitFor([&] { return done; })) ADD_FAILURE() << "no answer to " << script;
    return value.value_or(nullptr);
}

class AppPageTest : public desktoptests::DesktopTest {
protected:
    explicit AppPageTest(std::string title) : title_(std::move(title)) {}

    // Everything but the window's root: a test adds its replies and screens, then shows them.
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        platform::Window::resetForTesting();
        platform::Application::resetForTesting();
        platform::desktop::installWebKitPageEngines();
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(standIn, standIn));
        desktop.emplace(title_);
        window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    }

    // Makes `root` the window's root and shows the window on the display.
    void showInWindow(std::shared_ptr<platform::ViewController> root) {
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        desktop->present();
    }

    // Takes every screen off the navigation controller; a test's TearDown calls it before it
    // lets go of its own screens.
    void releaseScreens() {
        if (navigation) navigation->setViewControllers({});
    }

    void TearDown() override {
        navigation.reset();
        desktop.reset();
        window.reset();
        platform::Window::resetForTesting();
        platform::Application::resetForTesting();
        platform::web::setPageEngineFactory({});
        platform::Bundle::setMainBundlePathForTesting(std::nullopt);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
        DesktopTest::TearDown();
    }

    testsupport::ServiceStandIn standIn;
    testsupport::FakeApplication app;
    std::optional<platform::desktop::DesktopWindow> desktop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;

private:
    std::string title_;
};

}  // namespace apppagetests
