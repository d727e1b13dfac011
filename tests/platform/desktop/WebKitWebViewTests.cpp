/*
 * Checks that web views built while the WebKit factory is installed really run on WebKit, for both
 * the current and the older kind of view. The fixture installs the factory after the desktop has
 * started, and each test then builds its views and waits on the main loop for loads and script
 * results. The engine behind a view is reached by a dynamic cast.
 */
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/web/LegacyWebView.hpp"
#include "platform/web/WebView.hpp"

#include "DesktopTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::desktop {
namespace {

using desktoptests::waitFor;

// Web views made while the WebKit factory is installed; the default comes back afterwards.
class WebKitWebViewTest : public desktoptests::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        installWebKitPageEngines();
    }
    void TearDown() override {
        // Reset before the desktop goes down, so that views made by later tests in this process
        // get the default engine again.
        web::setPageEngineFactory(nullptr);
        DesktopTest::TearDown();
    }
};

struct RecordingNavigationDelegate final : WebViewNavigationDelegate {
    void decidePolicyFor(WebView&, const NavigationAction& action,
                         std::function<void(NavigationActionPolicy)> decide) override {
        urls.push_back(action.request.url);
        // rfind with position 0 can only match at the very start, so this is a prefix test that
        // cancels one scheme and allows the rest.
        decide(action.request.url.rfind("norvalix-test:", 0) == 0 ? NavigationActionPolicy::cancel
                                                                     : NavigationActionPolicy::allow);
    }
    void didFinish(WebView&) override { ++finished; }
    std::vector<std::string> urls;
    int finished = 0;
};

TEST_F(WebKitWebViewTest, NewWebViewsRunTheirPagesInWebKit) {
    auto webView = std::make_shared<WebView>(Rect{0, 0, 240, 180}, WebViewConfiguration{});
    auto* engine = dynamic_cast<WebKitPageEngine*>(&webView->engine());
    ASSERT_NE(engine, nullptr) << "the installed factory makes WebKit engines";
    ASSERT_NE(engine->widget(), nullptr);
    int width = 0;
    int height = 0;
    ::gtk_widget_get_size_request(engine->widget(), &width, &height);
    EXPECT_EQ(width, 240) << "the view's size reaches the widget";
    EXPECT_EQ(height, 180);

    RecordingNavigationDelegate delegate;
    webView->setNavigationDelegate(&delegate);
    webView->loadHTMLString("<html><body><p id='p'>from WebKit</p></body></html>", "https://pages.invalid/");
    ASSERT_TRUE(waitFor([&] { return delegate.finished == 1; }));

    // `done` is kept apart from `value`, so an outcome without a value also ends the wait and then
    // fails the comparison.
    std::optional<nlohmann::json> value;
    bool done = false;
    webView->evaluateJavaScript("document.getElementById('p').textContent", [&](auto result, auto) {
        value = std::move(result);
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(value, nlohmann::json("from WebKit"));

    // The older kind too, with its synchronous evaluation.
    auto legacy = std::make_shared<LegacyWebView>(Rect{0, 0, 100, 100});
    ASSERT_NE(dynamic_cast<WebKitPageEngine*>(&legacy->engine()), nullptr);
    legacy->loadHTMLString("<html><head><title>old</title></head></html>", "");
    // No delegate is set here, so the engine is polled. The URL check keeps an engine that has not
    // begun loading from passing as finished.
    ASSERT_TRUE(waitFor([&] { return !legacy->engine().isLoading() && !legacy->engine().currentURL().empty(); }));
    EXPECT_EQ(legacy->stringByEvaluatingJavaScriptFromString("document.title"), "old");

    // The delegate is declared after the view and so is destroyed before it; detaching it leaves
    // the view no dangling pointer.
    webView->setNavigationDelegate(nullptr);
}

}  // namespace
}  // namespace platform::desktop
