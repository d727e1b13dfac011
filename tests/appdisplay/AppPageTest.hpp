#pragma once
// What the tests of the app's screens with their real pages in WebKit share: the app's built
// bundle as the main bundle in English, the WebKit page engines, a fake application whose service
// client talks to a stand-in on 127.0.0.1, and a window shown in a desktop window under the test
// display; pictures of an element of a page and of the whole window, and the ink in a picture.
// Header-only.
//
// Thread: the test's (main) thread, which runs the desktop's main loop.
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
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/PageEngine.hpp"

#include "platform/desktop/DesktopTestSupport.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

// A script's value as text: a string as itself, anything else as its JSON.
inline std::string textOf(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The picture that `view` takes of the first element `selector` finds in its page; nothing
// (reported) when the element is smaller than 10 x 5 points or no picture comes.
template <class WebView>
std::optional<platform::Image> pictureOfElement(WebView& view, const std::string& selector) {
    const nlohmann::json box = evaluate(view, "(() => { const r = document.querySelector(\"" + selector +
                                                  "\").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()");
    if (!box.is_array() || box.size() != 4) {
        ADD_FAILURE() << "no box for " << selector << ": " << box.dump();
        return std::nullopt;
    }
    const platform::Rect element(box[0].get<double>(), box[1].get<double>(), box[2].get<double>(), box[3].get<double>());
    if (element.size.width <= 10 || element.size.height <= 5) {
        ADD_FAILURE() << selector << " is only " << element.size.width << " x " << element.size.height;
        return std::nullopt;
    }
    std::optional<platform::Image> picture;
    bool pictured = false;
    view.takeSnapshot({element}, [&](std::optional<platform::Image> image, std::optional<platform::Error>) {
        picture = std::move(image);
        pictured = true;
    });
    if (!desktoptests::waitFor([&] { return pictured; })) ADD_FAILURE() << "no picture of " << selector;
    if (pictured && !picture) ADD_FAILURE() << "an empty picture of " << selector;
    return picture;
}

// The pixels of `picture` that ink covers: mostly opaque and darker than light grey.
inline int inkPixels(const platform::Image& picture) {
    int ink = 0;
    for (int y = 0; y < picture.pixelHeight(); ++y) {
        for (int x = 0; x < picture.pixelWidth(); ++x) {
            const auto c = picture.pixel(x, y);
            if (c.alpha > 0.5 && c.red + c.green + c.blue < 2.4) ++ink;
        }
    }
    return ink;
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

    // Writes a picture of the desktop window, as a person sees it, to `name` in the folder that
    // NORVALIX_PICTURES_DIR names (for looking at it), else in a folder of the test's own.
    void keepPicture(const std::string& name) {
        const char* keep = std::getenv("NORVALIX_PICTURES_DIR");
        const auto path = (keep != nullptr ? std::filesystem::path(keep) : pictures_.path()) / name;
        std::optional<bool> written;
        desktop->writeSnapshot(path.string(), [&](bool ok) { written = ok; });
        ASSERT_TRUE(desktoptests::waitFor([&] { return written.has_value(); }, std::chrono::seconds(20)));
        EXPECT_TRUE(*written);
        EXPECT_GT(std::filesystem::file_size(path), 4000u) << "a blank picture";
    }

    // Makes a copy of the app's bundle, under the folders `folders` (in a folder of the test's
    // own), the main bundle: the pages then load from a path whose folder names are what the test
    // says (words of routes, say).
    void useBundleCopyUnder(const std::vector<std::string>& folders) {
        std::filesystem::path copy = bundleCopies_.path();
        for (const auto& folder : folders) copy /= folder;
        copy /= "Resources";
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources", copy,
                              std::filesystem::copy_options::recursive);
        platform::Bundle::setMainBundlePathForTesting(copy);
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
    testsupport::TempDirectory pictures_;
    testsupport::TempDirectory bundleCopies_;
};

}  // namespace apppagetests
