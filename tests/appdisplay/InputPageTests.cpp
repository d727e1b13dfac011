// The input screen with the real page "Input" in WebKit, under the test display: every keypad
// key typed through the screen gives its LaTeX with the caret where its move-back puts it; the
// page decodes tolerantly, edits by its caret stops, typesets, and its taps and reports reach the
// screen; Go reads the page's expression. One page load serves every check.
#include "Classes/Input/HomeScreen.hpp"
#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Suggest/SuggestListViewController.hpp"

#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/PageEngine.hpp"

#include "appdisplay/AppPageTest.hpp"
#include "appdisplay/KeypadCaretCases.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/RecordingSplitScreen.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using norvalix::InputPageBridge;
using testsupport::ScriptedReply;

class InputPageTest : public apppagetests::AppPageTest {
protected:
    InputPageTest() : AppPageTest("Norvalix input page test") {}

    void SetUp() override {
        AppPageTest::SetUp();
        if (HasFatalFailure()) return;
        standIn.reply("POST", "/detailedLog", ScriptedReply::text("ok"));
        standIn.reply("POST", "/logCamera", ScriptedReply::text("ok"));
        home = std::make_shared<norvalix::HomeScreen>(app, nullptr);
        home->setSplitViewDelegate(&split);
        navigation = std::make_shared<platform::NavigationController>(home);
        showInWindow(navigation);
    }

    void TearDown() override {
        releaseScreens();
        home.reset();
        AppPageTest::TearDown();
    }

    std::string js(const std::string& script) { return home->webview()->stringByEvaluatingJavaScriptFromString(script); }
    // Empties the input, then runs the calls; the expression afterwards.
    std::string typed(const std::vector<std::string>& calls) {
        std::string script = InputPageBridge::clearTextfield() + ";";
        for (const auto& call : calls) script += call + ";";
        return js(script + InputPageBridge::getExpression());
    }
    bool logged(const std::string& info1) {
        for (const auto& request : standIn.requests("/detailedLog"))
            if (request.formValue("info1") == info1) return true;
        return false;
    }

    testsupport::RecordingSplitScreen split;
    std::shared_ptr<norvalix::HomeScreen> home;
};

TEST_F(InputPageTest, KeysEditingDecodingTapsAndGoOnTheRealPage) {
    ASSERT_TRUE(desktoptests::waitFor([&] { return home->webViewReady(); }, std::chrono::seconds(20)))
        << "the page never reported ready";
    EXPECT_GT(home->webViewHeight(), 20) << "the page reported no height before ready";
    EXPECT_EQ(home->webViewHeightConstraint()->constant(), home->webViewHeight());
    EXPECT_EQ(js(InputPageBridge::getExpression()), "");

    // Every key of the keypad (the letters also in capitals), as the keypad sends it, then a "?"
    // at the caret; the expression and whether KaTeX typeset it. A few evaluations for them all
    // (each well within the engine's time for one evaluation).
    const auto typedKeys = apppagetests::everyTypingKey();
    EXPECT_GT(typedKeys.size(), 250u);
    constexpr std::size_t kBatch = 30;
    for (std::size_t first = 0; first < typedKeys.size(); first += kBatch) {
        const std::size_t last = std::min(first + kBatch, typedKeys.size());
        std::string script = "(() => { const out = [];";
        for (std::size_t i = first; i < last; ++i) {
            const auto& entry = typedKeys[i].entry;
            // Appended piece by piece: GCC 12 at -O2 misreads a chain of temporaries here as
            // copying past a string's end (-Warray-bounds).
            script += InputPageBridge::clearTextfield();
            script += ";";
            script += InputPageBridge::addToInput(norvalix::KeypadView::encodeString(entry.latex), entry.moveBack, true);
            script += ";";
            script += InputPageBridge::addToInput("?", 0, true);
            script += ";out.push([getExpression(), document.querySelectorAll('#field .katex').length]);";
        }
        script += "return JSON.stringify(out); })()";
        const std::string answer = js(script);
        const auto results = nlohmann::json::parse(answer, nullptr, false);
        ASSERT_TRUE(results.is_array() && results.size() == last - first) << answer;
        for (std::size_t i = first; i < last; ++i) {
            const auto& [tag, entry] = typedKeys[i];
            EXPECT_EQ(results[i - first][0], apppagetests::expectedWithCaret(entry, tag)) << "key " << tag << " " << entry.latex;
            EXPECT_EQ(results[i - first][1], 1) << "not typeset: key " << tag << " " << entry.latex;
        }
    }

    // Percent escapes are decoded, a "%" that starts none stays; a suggestion's JavaScript text
    // (its blanks as "\:") goes in as it is.
    EXPECT_EQ(typed({InputPageBridge::addToInput("50%25%20of%20%E2%88%9E", 0, true)}), "50% of ∞");
    EXPECT_EQ(typed({InputPageBridge::addToInput("50%", 0, false), InputPageBridge::addToInput("%ZZ%E2", 0, false)}),
              "50%%ZZ%E2");
    EXPECT_EQ(typed({InputPageBridge::addToInput("\\\\int\\\\:x\\\\:dx\\'", 0, false)}), "\\int\\:x\\:dx'");
    EXPECT_EQ(typed({InputPageBridge::replaceInput("\\frac{1}{2}")}), "\\frac{1}{2}");
    // A chosen suggestion, escaped as the suggestion list hands it over, goes in whole: its
    // primes, backslashes, a "%" (also one that looks like an escape) and its blanks (as "\:").
    struct Chosen {
        std::string search;
        std::string expected;
    };
    for (const Chosen& chosen : {Chosen{"f'(x)\\cdot y''", "f'(x)\\cdot\\:y''"},
                                 Chosen{"\\frac{1}{2} 50\\%25", "\\frac{1}{2}\\:50\\%25"},
                                 Chosen{"10\\% of 20", "10\\%\\:of\\:20"},
                                 Chosen{"\\left(x\\right)'\\\\", "\\left(x\\right)'\\\\"}}) {
        typed({});
        home->suggestionClickedWithQuery(norvalix::SuggestListViewController::chosenSuggestionText(chosen.search));
        EXPECT_EQ(js(InputPageBridge::getExpression()), chosen.expected) << chosen.search;
    }
    EXPECT_EQ(typed({InputPageBridge::addPrefix("\\lim_{x\\to }", 1), InputPageBridge::addToInput("0", 0, true)}),
              "\\lim_{x\\to 0}");

    // Editing by caret stops: backspace, moves, prime; an empty fraction goes whole.
    const std::string square = InputPageBridge::addToInput("x%5E%7B2%7D", 0, true);
    EXPECT_EQ(typed({square, InputPageBridge::revert()}), "x^{2}");  // into the exponent
    EXPECT_EQ(typed({square, InputPageBridge::revert(), InputPageBridge::revert()}), "x^{}");
    EXPECT_EQ(typed({square, InputPageBridge::revert(), InputPageBridge::revert(), InputPageBridge::revert()}), "x");
    EXPECT_EQ(typed({InputPageBridge::addToInput("%5Cfrac%7B%7D%7B%7D", 2, true), InputPageBridge::revert()}), "");
    EXPECT_EQ(typed({InputPageBridge::addToInput("%5Cfrac%7B%7D%7B%7D", 2, true), InputPageBridge::addToInput("1", 0, true),
                     InputPageBridge::moveRight(), InputPageBridge::addToInput("2", 0, true), InputPageBridge::moveRight(),
                     InputPageBridge::addPrimeToInput()}),
              "\\frac{1}{2}'");
    EXPECT_EQ(typed({InputPageBridge::addToInput("ab", 0, true), InputPageBridge::moveLeft(), InputPageBridge::moveLeft(),
                     InputPageBridge::moveLeft(), InputPageBridge::revert(), InputPageBridge::addToInput("c", 0, true)}),
              "cab");

    // Typeset by KaTeX, with the caret while focused.
    typed({InputPageBridge::replaceInput("\\frac{x^2}{3}")});
    js(InputPageBridge::setFocus());
    EXPECT_EQ(js("String(document.querySelectorAll('#field .katex').length)"), "1");
    EXPECT_EQ(js("String(document.querySelectorAll('#field .plain-formula').length)"), "0");
    const std::string caretShown = "String(document.querySelector('#field annotation').textContent.includes('\\\\vert'))";
    EXPECT_EQ(js(caretShown), "true");
    js(InputPageBridge::makeInputBoxLarge(true));
    js(InputPageBridge::setBig(true));
    EXPECT_EQ(js("String(document.getElementById('box').classList.contains('large'))"), "true");
    // The keypad closed: no caret nor outline until the box has the focus again.
    js(InputPageBridge::makeInputBoxLarge(false));
    EXPECT_EQ(js("String(document.getElementById('box').classList.contains('focused'))"), "false");
    EXPECT_EQ(js(caretShown), "false");
    js(InputPageBridge::setFocus());
    EXPECT_EQ(js(caretShown), "true");

    // A letter after a command's name is kept apart from it.
    EXPECT_EQ(typed({InputPageBridge::addToInput("%5Cpi", 0, true), InputPageBridge::addToInput("x", 0, true)}), "\\pi x");

    // The box's tap opens the keypad; the page's clear button clears and reports it.
    js("document.getElementById('field').click(); 0");
    ASSERT_TRUE(desktoptests::waitFor([&] { return home->keypadViewController()->isKeypadOpen(); }));
    js("document.getElementById('clear').click(); 0");
    EXPECT_EQ(js(InputPageBridge::getExpression()), "");
    ASSERT_TRUE(desktoptests::waitFor([&] { return logged("Clear"); }, std::chrono::seconds(10)));

    // Go: an empty input asks for a problem; a typed one is solved as the page holds it.
    home->keypadPressedGo();
    ASSERT_TRUE(desktoptests::waitFor([&] { return home->presentedViewController() != nullptr; }));
    EXPECT_NE(dynamic_cast<platform::AlertController*>(home->presentedViewController()), nullptr);
    EXPECT_TRUE(split.solutions.empty());
    bool dismissed = false;
    home->dismissViewControllerAnimated(false, [&] { dismissed = true; });
    ASSERT_TRUE(desktoptests::waitFor([&] { return dismissed; }));
    home->keypadPressed(norvalix::KeypadView::encodeString("\\sqrt{}"), 1, true);
    home->keypadPressed("2", 0, true);
    home->keypadPressedGo();
    ASSERT_EQ(split.solutions.size(), 1u);
    EXPECT_EQ(split.solutions[0].problem, "\\sqrt{2}");
    EXPECT_EQ(split.solutions[0].origin, static_cast<int>(norvalix::SolutionOrigin::input));
    EXPECT_TRUE(split.solutions[0].forceWeb);
    EXPECT_FALSE(split.solutions[0].alwaysShowSteps);
    EXPECT_EQ(js(InputPageBridge::getExpression()), "\\sqrt{2}");

    // A long expression (1 MB, as the camera's Edit may hand over) reaches the page whole. (That
    // the screen does not wait for the page is the screen's own test.)
    std::string longExpression;
    while (longExpression.size() < 1'000'000) longExpression += "\\frac{x^{2}+1}{3}-";
    home->setCurrentExpression(longExpression, false);
    std::optional<std::string> held;
    home->webview()->engine().evaluate(InputPageBridge::getExpression(), [&](const platform::web::ScriptResult& result) {
        const auto* value = std::get_if<nlohmann::json>(&result);
        held = value != nullptr && value->is_string() ? value->get<std::string>() : "(no text)";
    });
    ASSERT_TRUE(desktoptests::waitFor([&] { return held.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(held->size(), longExpression.size());
    EXPECT_TRUE(*held == longExpression) << "the page's expression is not the one set";
    EXPECT_EQ(js(InputPageBridge::getExpression()).size(), longExpression.size()) << "Go would not read it in time";
}

}  // namespace
