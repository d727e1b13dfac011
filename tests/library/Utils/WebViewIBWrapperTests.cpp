// The nib-placeable web view: from a nib it ignores the archive; from code it keeps what it is given.
#include "Classes/Utils/WKWebView_IBWrapper.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using platform::web::ScriptedPageEngine;
using nlohmann::json;

// A screen whose nib holds one web view.
class PageScreen : public platform::ViewController {
public:
    // This ties the outlet name to the member, so `nib.outlet("webView", ...)` fills it when the
    // nib is loaded with this screen as owner. The member is already constructed when the
    // constructor's body runs.
    PageScreen() { defineOutlet("webView", webView); }
    std::shared_ptr<platform::WebView> webView;
};

// What the nib says: JavaScript off, a frame, autoresizing turned into constraints.
platform::WebViewArchive nibSettings() {
    // Each value here differs from what the wrapper is expected to end up with, so a setting
    // leaking in from the archive would show in the tests.
    platform::WebViewArchive archive;
    archive.frame = platform::Rect{16, 64, 343, 500};
    archive.configuration.preferences.javaScriptEnabled = false;
    archive.configuration.selectionGranularity = platform::SelectionGranularity::dynamic;
    archive.translatesAutoresizingMaskIntoConstraints = true;
    return archive;
}

// Loads a nib with one web view of `className` (empty: the plain web view) into a screen.
std::shared_ptr<platform::WebView> webViewFromNib(const std::string& className) {
    // Each call registers the nib again with its own class name. The name is captured by copy
    // because the closure is stored and run later by `instantiate`.
    platform::Nib::registerNib("PageScreen", [className](platform::NibContext& nib) {
        auto root = nib.topLevel(nib.make<platform::View>());
        auto webView = platform::WebView::fromNib(nib, nibSettings(), className);
        root->addSubview(webView);
        nib.outlet("webView", webView);
    });
    // The screen is local and goes away on return. The shared pointer handed back is what keeps
    // the web view alive for the test.
    PageScreen screen;
    platform::Nib::instantiate("PageScreen", &screen);
    return screen.webView;
}

// Scripts the answer "ran" and then evaluates, so the result tells whether JavaScript could run:
// "ran" when it is on, no value when it is off.
std::optional<json> evaluate(platform::WebView& webView, const std::string& script) {
    ScriptedPageEngine::of(webView)->answer(script, json("ran"));
    bool done = false;
    std::optional<json> value;
    webView.evaluateJavaScript(script, [&](std::optional<json> v, std::optional<platform::Error>) {
        value = std::move(v);
        done = true;
    });
    // The callback writes to locals by reference, so the function waits here for it before reading
    // `value`.
    EXPECT_TRUE(platform::uitest::pumpUntil([&done] { return done; }));
    return value;
}

TEST(WKWebViewIBWrapperTest, IsRegisteredForNibs) {
    EXPECT_TRUE(platform::ClassRegistry::isRegistered("WKWebView_IBWrapper"));
}

TEST(WKWebViewIBWrapperTest, FromANibItRunsJavaScriptAndStartsWithAnEmptyFrameWhateverTheNibSays) {
    platform::uitest::UITestEnvironment ui;
    auto webView = webViewFromNib("WKWebView_IBWrapper");
    // A loader that fell back to the plain web view would still return an object. The cast proves
    // that the named class was created, and stops the test before the pointer is used if it was
    // not.
    ASSERT_NE(std::dynamic_pointer_cast<norvalix::WKWebView_IBWrapper>(webView), nullptr);
    EXPECT_TRUE(ui.faults().empty());
    EXPECT_TRUE(webView->configuration().preferences.javaScriptEnabled);
    // The archive asks for `dynamic`, so finding `character` shows that its configuration was not
    // taken over.
    EXPECT_EQ(webView->configuration().selectionGranularity, platform::SelectionGranularity::character);
    EXPECT_EQ(webView->frame(), (platform::Rect{0, 0, 0, 0}));
    EXPECT_FALSE(webView->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(evaluate(*webView, "render()"), json("ran"));
}

// This is the counterpart of the test above. The same archive with the plain class does take
// effect, so the differences come from the wrapper and not from a nib whose settings have no
// force.
TEST(WKWebViewIBWrapperTest, APlainWebViewFromTheSameNibFollowsTheNib) {
    platform::uitest::UITestEnvironment ui;
    auto webView = webViewFromNib("");
    EXPECT_FALSE(webView->configuration().preferences.javaScriptEnabled);
    EXPECT_EQ(webView->frame(), (platform::Rect{16, 64, 343, 500}));
    EXPECT_TRUE(webView->translatesAutoresizingMaskIntoConstraints());
    // The engine has "ran" ready for this script too. No value arrives because the nib turned
    // JavaScript off.
    EXPECT_EQ(evaluate(*webView, "render()"), std::nullopt);
}

// The configuration given here is the opposite of what the nib route produces, with JavaScript off
// and `dynamic` selection, so a constructor that forced the nib route's values would be caught.
TEST(WKWebViewIBWrapperTest, FromCodeItKeepsTheFrameAndTheConfigurationGiven) {
    platform::uitest::UITestEnvironment ui;
    platform::WebViewConfiguration configuration;
    configuration.preferences.javaScriptEnabled = false;
    configuration.selectionGranularity = platform::SelectionGranularity::dynamic;
    norvalix::WKWebView_IBWrapper webView(platform::Rect{10, 20, 300, 200}, configuration);
    EXPECT_EQ(webView.frame(), (platform::Rect{10, 20, 300, 200}));
    EXPECT_FALSE(webView.configuration().preferences.javaScriptEnabled);
    EXPECT_EQ(webView.configuration().selectionGranularity, platform::SelectionGranularity::dynamic);
    EXPECT_TRUE(webView.translatesAutoresizingMaskIntoConstraints());
    // The size given in code must also reach the page engine, or the page would be laid out for a
    // different width than the view shows.
    EXPECT_EQ(ScriptedPageEngine::of(webView)->viewportSize(), (platform::Size{300, 200}));
}

}  // namespace
