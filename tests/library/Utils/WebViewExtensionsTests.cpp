// The web-view helpers: the page's double-tap recognisers, scrolling off and on, and JavaScript
// values as tasks.
#include "Classes/Utils/WebViewExtensions.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/LegacyWebView.hpp"
#include "platform/web/ScriptedPageEngine.hpp"
#include "platform/web/WebView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Error;
using platform::TapGestureRecognizer;
using platform::web::ScriptedPageEngine;
using nlohmann::json;

// Runs the web view helpers against a scripted page engine, so that no real page is loaded.
// Double-tap removal is one shared routine used for both kinds of web view, while the other tests
// use the fixture's `webView`. The fixture's `page` is the engine behind that view: a test gives
// it the answer or error for a script first, then evaluates the script. Tasks finish while the
// main loop is pumped, so the tests pass each one through `completed` before they read its result
// or error.
std::shared_ptr<TapGestureRecognizer> tap(int taps, int touches, std::string name) {
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    recognizer->setNumberOfTapsRequired(taps);
    recognizer->setNumberOfTouchesRequired(touches);
    recognizer->name = std::move(name);
    return recognizer;
}

// The names come back in the view's own order. A recogniser that was given no name shows up as an
// empty string, which is how the long press is recognised in the lists below.
std::vector<std::string> names(const platform::View& view) {
    std::vector<std::string> found;
    for (const auto& recognizer : view.gestureRecognizers()) found.push_back(recognizer->name);
    return found;
}

bool has(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Taking the base class lets the same checks run on both web views. The view passed in must be
// fresh, with one recogniser on its content view and none on itself, because the routine compares
// whole lists afterwards.
void expectOnlyOneFingerDoubleTapsOfDirectSubviewsGo(platform::WebViewBase& webView) {
    platform::ScrollView& scroll = webView.scrollView();
    auto first = std::make_shared<platform::View>(platform::Rect{0, 0, 10, 10});
    first->addGestureRecognizer(tap(1, 1, "single tap"));
    first->addGestureRecognizer(tap(2, 2, "two-finger double tap"));
    first->addGestureRecognizer(tap(2, 1, "double tap"));
    first->addGestureRecognizer(tap(3, 1, "triple tap"));
    first->addGestureRecognizer(std::make_shared<platform::LongPressGestureRecognizer>());
    auto second = std::make_shared<platform::View>(platform::Rect{0, 0, 10, 10});
    second->addGestureRecognizer(tap(2, 1, "double tap"));
    second->addGestureRecognizer(tap(2, 1, "another double tap"));
    // This view is a grandchild of the scroll view, placed inside `first`. Its double tap matches
    // in taps and touches, so its survival shows that the removal does not go down past direct
    // subviews.
    auto deeper = std::make_shared<platform::View>(platform::Rect{0, 0, 5, 5});
    deeper->addGestureRecognizer(tap(2, 1, "deep double tap"));
    first->addSubview(deeper);
    scroll.addSubview(first);
    scroll.addSubview(second);
    scroll.addGestureRecognizer(tap(2, 1, "scroll view's own double tap"));
    webView.addGestureRecognizer(tap(2, 1, "web view's own double tap"));
    // Without a recogniser here to begin with, the check for an empty list after the removal would
    // pass even if nothing had been removed.
    ASSERT_EQ(webView.contentView().gestureRecognizers().size(), 1u);

    norvalix::removeGestures(webView);

    EXPECT_TRUE(webView.contentView().gestureRecognizers().empty()) << "the page's zoom recogniser stays";
    // Each survivor misses the match in one way: one tap, two fingers, three taps, or not a tap
    // recogniser at all. The last entry is the unnamed long press.
    EXPECT_EQ(names(*first), (std::vector<std::string>{"single tap", "two-finger double tap", "triple tap", ""}));
    EXPECT_TRUE(second->gestureRecognizers().empty());
    EXPECT_EQ(names(*deeper), (std::vector<std::string>{"deep double tap"}));
    // The scroll view has recognisers of its own, such as the pan checked next, so this looks for
    // one name and does not compare the whole list.
    EXPECT_TRUE(has(names(scroll), "scroll view's own double tap"));
    EXPECT_NE(scroll.panGestureRecognizer(), nullptr);
    EXPECT_EQ(names(webView), (std::vector<std::string>{"web view's own double tap"}));
}

class WebViewExtensionsTest : public ::testing::Test {
protected:
    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<platform::WebView> webView =
        std::make_shared<platform::WebView>(platform::Rect{0, 0, 320, 480}, platform::WebViewConfiguration{});
    // Members are initialised in the order they are declared, so this reference must stay below
    // `webView`, which it dereferences.
    ScriptedPageEngine& page = *ScriptedPageEngine::of(*webView);
};

TEST_F(WebViewExtensionsTest, RemoveGesturesTakesOnlyOneFingerDoubleTapsOfTheScrollViewsDirectSubviews) {
    expectOnlyOneFingerDoubleTapsOfDirectSubviewsGo(*webView);
}

TEST_F(WebViewExtensionsTest, RemoveGesturesWorksTheSameOnTheOlderWebView) {
    auto legacy = std::make_shared<platform::LegacyWebView>(platform::Rect{0, 0, 320, 120});
    expectOnlyOneFingerDoubleTapsOfDirectSubviewsGo(*legacy);
}

TEST_F(WebViewExtensionsTest, ScrollingOffThenOnRestoresScrollingBouncingAndPanning) {
    auto direct = std::make_shared<platform::ScrollView>(platform::Rect{0, 0, 50, 50});
    webView->addSubview(direct);
    // `direct` is a subview of the web view and `nested` sits one level further down, so the pair
    // shows how deep the switch reaches.
    auto nested = std::make_shared<platform::ScrollView>(platform::Rect{0, 0, 20, 20});
    direct->addSubview(nested);
    platform::ScrollView& scroll = webView->scrollView();

    // The three flags are kept in a fixed order (scrolling, bouncing, panning) so that one
    // comparison covers them all, and a failure shows which one differs.
    auto state = [](const platform::ScrollView& s) {
        return std::vector<bool>{s.isScrollEnabled(), s.bounces(), s.panGestureRecognizer()->isEnabled()};
    };
    const std::vector<bool> on{true, true, true};
    const std::vector<bool> off{false, false, false};

    norvalix::setScrollEnabled(*webView, false);
    EXPECT_EQ(state(scroll), off);
    EXPECT_EQ(state(*direct), off);
    EXPECT_EQ(state(*nested), on) << "only direct subviews of the web view";

    norvalix::setScrollEnabled(*webView, true);
    EXPECT_EQ(state(scroll), on);
    EXPECT_EQ(state(*direct), on);
}

TEST_F(WebViewExtensionsTest, ScrollingOffStopsAPanFromMovingThePage) {
    // A page 2000 points high in a view 480 high leaves 1520 points to scroll. The offset staying
    // at zero is therefore due to the switch and not to a short page.
    page.setPageContentSize({320, 2000});
    // Work queued by the new content size runs here, before scrolling is turned off.
    platform::drainMain();
    norvalix::setScrollEnabled(*webView, false);
    EXPECT_FALSE(platform::uitest::pan(webView->scrollView(), {100, 300}, {{0, -100}, {0, -200}}));
    EXPECT_EQ(webView->scrollView().contentOffset(), (platform::Point{0, 0}));
    // The scroll view's offset alone would not show whether the page had been told to move, so the
    // engine's record is checked as well.
    EXPECT_TRUE(page.scrollOffsetsSet().empty());
}

// Waits, bounded, for the task and returns it.
template <class T>
const platform::Task<T>& completed(const platform::Task<T>& task) {
    // A timeout is recorded as a failure but does not end the test, so callers still go on to read
    // the task. The reference returned is to the caller's own task, which has to outlive its use.
    EXPECT_TRUE(platform::uitest::pumpUntil([&task] { return task.isCompleted(); }));
    return task;
}

TEST_F(WebViewExtensionsTest, EachTaskTakesOnlyItsTypeAndIsReturnedBeforeTheEvaluationEnds) {
    const json answers[] = {json("x+1"), json(3), json(true), json{{"id", 4}}, json::array({"a", "b"}), json()};
    // The three helpers return tasks of different types. `run` hides that behind optional JSON so
    // that one table can hold them all, and `expected` needs one entry per answer, in the same
    // order.
    struct Case {
        const char* name;
        std::function<std::optional<json>(platform::WebView&, const std::string&)> run;
        std::vector<std::optional<json>> expected;  // for each answer above
    };
    auto run = [](auto evaluate) {
        return [evaluate](platform::WebView& webView, const std::string& script) -> std::optional<json> {
            auto task = evaluate(webView, script);
            // The answer is already scripted at this point, so this proves that the helper hands
            // back its task first and completes it later from the main loop.
            EXPECT_FALSE(task.isCompleted()) << "completed before the evaluation ended";
            completed(task);
            EXPECT_FALSE(task.isFaulted());
            // Two layers are opened here: whether the task has a result, and whether that result
            // holds a value. An answer of the wrong type leaves the task without a fault and comes
            // out as no value.
            if (!task.result() || !*task.result()) return std::nullopt;
            return json(**task.result());
        };
    };
    const std::vector<Case> cases = {
        {"string", run(norvalix::evaluateJavascriptStringAsync),
         {json("x+1"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"dictionary", run(norvalix::evaluateJavascriptDictionaryAsync),
         {std::nullopt, std::nullopt, std::nullopt, json{{"id", 4}}, std::nullopt, std::nullopt}},
        {"array", run(norvalix::evaluateJavascriptArrayAsync),
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, json::array({"a", "b"}), std::nullopt}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < std::size(answers); ++i) {
            SCOPED_TRACE(std::string(c.name) + " for " + answers[i].dump());
            // The index makes each answer's script distinct. For example, the dictionary is answer
            // 3 and is asked for as `value(3)`.
            const std::string script = "value(" + std::to_string(i) + ")";
            page.answer(script, answers[i]);
            EXPECT_EQ(c.run(*webView, script), c.expected[i]);
            // The page must receive the script exactly as it was passed, with nothing wrapped
            // around it.
            EXPECT_EQ(page.calls().back(), script);
        }
    }
}

TEST_F(WebViewExtensionsTest, AThrowingScriptFailsEveryKindOfTaskWithItsError) {
    const Error thrown = Error::withDescription(platform::web::javaScriptErrorDomain,
                                                platform::web::javaScriptExceptionOccurred, "TypeError: x is undefined");
    // The error is set for a prefix, so it answers each of the three `broken()` calls below.
    page.answerPrefix("broken", thrown);
    // All three evaluations are started before any of them is waited for, so each task has to
    // carry the error by itself.
    auto asString = norvalix::evaluateJavascriptStringAsync(*webView, "broken()");
    auto asDictionary = norvalix::evaluateJavascriptDictionaryAsync(*webView, "broken()");
    auto asArray = norvalix::evaluateJavascriptArrayAsync(*webView, "broken()");
    completed(asString);
    completed(asDictionary);
    completed(asArray);
    EXPECT_EQ(asString.error(), thrown);
    EXPECT_EQ(asDictionary.error(), thrown);
    EXPECT_EQ(asArray.error(), thrown);
}

TEST_F(WebViewExtensionsTest, AContinuationRunsOnceOnTheMainQueue) {
    page.answer("getExpression()", json("2x"));
    int runs = 0;
    bool onMain = false;
    std::optional<std::string> seen;
    auto done = norvalix::evaluateJavascriptStringAsync(*webView, "getExpression()")
                    .continueWith([&](const platform::Task<std::optional<std::string>>& task) {
                        ++runs;
                        onMain = platform::isMainThread();
                        seen = *task.result();
                    });
    // The wait is on the task returned by the continuation, not on the evaluation, so the
    // variables captured by reference have been written before they are read.
    completed(done);
    // The extra turns give a second run the chance to happen. Without them, a count of one might
    // just mean that the test looked too early.
    for (int turn = 0; turn < 4; ++turn) platform::drainMain();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seen, "2x");
}

}  // namespace
