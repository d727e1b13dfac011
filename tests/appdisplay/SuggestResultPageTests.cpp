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

#include "appdisplay/AppPageTest.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"
#include "platform/desktop/ForeignPages.hpp"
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

class SuggestResultPageTest : public apppagetests::AppPageTest {
protected:
    SuggestResultPageTest() : AppPageTest("Norvalix suggestion rows test") {}

    void SetUp() override {
        AppPageTest::SetUp();
        if (HasFatalFailure()) return;
        host = std::make_shared<platform::ViewController>();
        list = norvalix::SuggestListViewController::fromStoryboard(&app);
        host->addChildViewController(list);
        auto view = list->viewShared();
        view->setFrame(platform::Rect(0, 80, window->bounds().size.width, 320));
        host->view()->addSubview(view);
        list->didMoveToParentViewController(host.get());
        showInWindow(host);
    }

    void TearDown() override {
        list.reset();
        host.reset();
        AppPageTest::TearDown();
    }

    nlohmann::json js(std::size_t row, const std::string& script) {
        return apppagetests::evaluate(*list->cells().at(row)->webView(), script);
    }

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

TEST_F(SuggestResultPageTest, ARowsPageKeepsToItsBundle) {
    ASSERT_TRUE(desktoptests::waitFor([&] { return list->cells().at(0)->loaded(); }, std::chrono::seconds(20)))
        << "the row's page never loaded";
    desktoptests::ForeignPages foreign("bridge://suggest/clicked");
    foreign.expectKeptToBundle([&](const std::string& script) { return apppagetests::textOf(js(0, script)); },
                               apppagetests::textOf(js(0, "location.href")));
    EXPECT_EQ(js(0, "typeof setLatex"), "function") << "the row's page was replaced";
}

}  // namespace
