// The suggestion list with its rows' real page "SuggestResult" in WebKit, under the test display,
// against the loopback stand-in of the service: a query's reply reaches the rows, each row's
// page typesets its text with KaTeX and answers with the height it needs, and a text with "'"
// and "\" arrives whole. One list (four page loads) serves every check.
#include "Classes/Networking/Networking.hpp"
#include "Classes/Suggest/SuggestListViewController.hpp"

#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/PageEngine.hpp"

#include "platform/desktop/DesktopTestSupport.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using testsupport::ScriptedReply;

class SuggestResultPageTest : public desktoptests::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        platform::Window::resetForTesting();
        platform::Application::resetForTesting();
        platform::desktop::installWebKitPageEngines();
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(standIn, standIn));

        desktop.emplace("Norvalix suggestion rows test");
        window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
        host = std::make_shared<platform::ViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        list = norvalix::SuggestListViewController::fromStoryboard(&app);
        host->addChildViewController(list);
        auto view = list->viewShared();
        view->setFrame(platform::Rect(0, 80, window->bounds().size.width, 320));
        host->view()->addSubview(view);
        list->didMoveToParentViewController(host.get());
        desktop->present();
    }

    void TearDown() override {
        list.reset();
        host.reset();
        desktop.reset();
        window.reset();
        platform::Window::resetForTesting();
        platform::Application::resetForTesting();
        platform::web::setPageEngineFactory({});
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
        DesktopTest::TearDown();
    }

    nlohmann::json js(std::size_t row, const std::string& script) {
        std::optional<nlohmann::json> value;
        bool done = false;
        list->cells().at(row)->webView()->evaluateJavaScript(
            script, [&](std::optional<nlohmann::json> result, std::optional<platform::Error> error) {
                if (error) ADD_FAILURE() << script << ": " << error->description();
                value = std::move(result);
                done = true;
            });
        if (!desktoptests::waitFor([&] { return done; })) ADD_FAILURE() << "no answer to " << script;
        return value.value_or(nullptr);
    }

    testsupport::ServiceStandIn standIn;
    testsupport::FakeApplication app;
    std::optional<platform::desktop::DesktopWindow> desktop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> host;
    std::shared_ptr<norvalix::SuggestListViewController> list;
};

TEST_F(SuggestResultPageTest, EachRowTypesetsItsSuggestionAndReportsItsHeight) {
    standIn.reply("GET", "/suggest",
                  ScriptedReply::json(nlohmann::json::array({
                      {{"display", "x"}, {"search", "x"}, {"priority", 1}, {"pop", 1}, {"nornalPop", 1.0}},
                      {{"display", "x^2+1"}, {"search", "x^2+1"}, {"priority", 1}, {"pop", 1}, {"nornalPop", 1.0}},
                      {{"display", "\\frac{x+1}{\\sqrt{x}}"}, {"search", "\\frac{x+1}{\\sqrt{x}}"}, {"priority", 1},
                       {"pop", 1}, {"nornalPop", 1.0}},
                      {{"display", "f'(x) = \\sin x"}, {"search", "f'(x)"}, {"priority", 1}, {"pop", 1}, {"nornalPop", 1.0}},
                  })));
    ASSERT_TRUE(desktoptests::waitFor(
        [&] { return std::ranges::all_of(list->cells(), [](const auto& cell) { return cell->loaded(); }); },
        std::chrono::seconds(20)))
        << "the rows' pages never loaded";

    auto constraint = platform::LayoutConstraint::make(nullptr, platform::LayoutAttribute::height,
                                                       platform::LayoutRelation::equal, 0);
    list->enable(true, constraint, 300.0);
    list->suggest("x");
    ASSERT_TRUE(desktoptests::waitFor([&] { return list->cells()[2]->accessibilityLabel() == "f'(x) = \\sin x"; }))
        << "the reply never reached the rows";
    // Each row with a text takes the page's height; the fraction needs more room than a power.
    const auto height = [&](std::size_t row) { return list->cells()[row]->webViewHeight()->constant(); };
    ASSERT_TRUE(desktoptests::waitFor([&] { return height(0) > 10 && height(1) > 10 && height(2) > 10; }))
        << height(0) << " " << height(1) << " " << height(2);
    EXPECT_GT(height(1), height(0));
    EXPECT_GE(height(1), js(1, "document.getElementById('row').getBoundingClientRect().height").get<double>() - 1);

    // Typeset by KaTeX, the prime and the blanks included (no plain-text fallback).
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(js(row, "document.querySelectorAll('#row .katex').length"), 1) << row;
        EXPECT_EQ(js(row, "document.querySelectorAll('.plain-formula').length"), 0) << row;
    }
    EXPECT_EQ(js(2, "document.querySelector('#row annotation').textContent"), "f'(x)\\:=\\:\\sin\\:x");
    // The last row has no suggestion: empty, of no height.
    EXPECT_EQ(js(3, "document.getElementById('row').textContent"), "");
    EXPECT_EQ(js(3, "setLatex('', false)"), 0);
    // The big layout asks for more room.
    const double small = js(1, "setLatex('x^2+1', false)").get<double>();
    EXPECT_GT(js(1, "setLatex('x^2+1', true)").get<double>(), small);
}

}  // namespace
