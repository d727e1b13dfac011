// The modern web view on the scripted page engine: evaluations, navigations decided by the
// delegate, loads, the page's scroll view, snapshots and the engine factory.
#include "platform/web/WebView.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Error;
using platform::NavigationActionPolicy;
using platform::WebView;
using platform::web::ScriptedPageEngine;
using nlohmann::json;
using ::testing::ElementsAre;

// Records what the delegate hears, in order, and decides from a fixed answer.
class RecordingDelegate : public platform::WebViewNavigationDelegate {
public:
    std::vector<std::string> events;
    std::vector<platform::NavigationAction> actions;
    // Shared by didFail and didFailProvisionalNavigation; the matching text in events tells which
    // of the two delivered an error.
    std::vector<Error> failures;
    // Read at each decision, so a test can change it between two navigations and the next decision
    // follows the new value.
    NavigationActionPolicy answer = NavigationActionPolicy::allow;

    void decidePolicyFor(WebView& webView, const platform::NavigationAction& action,
                         std::function<void(NavigationActionPolicy)> decisionHandler) override {
        events.push_back("decide " + action.request.url);
        actions.push_back(action);
        urlWhileDeciding = webView.url();
        // Answered before this method returns, so the view gets its decision inside its own call.
        // LaterDelegate further down covers a decision that is kept and given afterwards.
        decisionHandler(answer);
    }
    void didStartProvisionalNavigation(WebView&) override { events.push_back("start"); }
    void didFinish(WebView& webView) override { events.push_back("finish " + webView.url()); }
    void didFail(WebView&, const Error& error) override {
        events.push_back("fail");
        failures.push_back(error);
    }
    // Recorded under a text of its own, because the tests tell a load that fails before its
    // address takes effect from one that fails after.
    void didFailProvisionalNavigation(WebView&, const Error& error) override {
        events.push_back("fail provisional");
        failures.push_back(error);
    }
    std::string urlWhileDeciding;
};

// Gives each test a fresh view on the scripted engine with a recording delegate. Tests act through
// webView or page, call settle() to let the queued turns run, then compare what the delegate and
// the page recorded.
class WebViewTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the view and destroyed after it.
    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<WebView> webView =
        std::make_shared<WebView>(platform::Rect{0, 0, 320, 480}, platform::WebViewConfiguration{});
    // Refers to the engine that belongs to webView, so it must stay declared after it and must not
    // be used once the view is gone. The dereference relies on the scripted engine being the one
    // in use, which is why a test that installs another factory has to restore the default.
    ScriptedPageEngine& page = *ScriptedPageEngine::of(*webView);
    RecordingDelegate delegate;

    // Runs the main queue until the page has nothing more to tell the view (a load takes a few
    // turns: offer, decision, start, finish).
    void settle() { EXPECT_TRUE(platform::uitest::pumpUntil([this] { return page.isQuiet(); })); }

    // The view is handed a plain pointer to the fixture's member. Tests that need another
    // delegate, or none, replace it here by the same call.
    void SetUp() override { webView->setNavigationDelegate(&delegate); }

    // Loads `url` and lets the load finish.
    void loadPage(const std::string& url) {
        // The delegate must still answer allow here, so tests that cancel set their answer after
        // this call. The events and actions of this load are cleared to let the test compare whole
        // lists; failures are left as they are.
        webView->load(platform::WebRequest(url));
        settle();
        delegate.events.clear();
        delegate.actions.clear();
    }
};

// What one completion handler received. The counter is what shows a completion that never ran (0)
// or ran twice (2), which the value and error alone would not.
struct Evaluation {
    int calls = 0;
    std::optional<json> value;
    std::optional<Error> error;
};

// Each case registers an answer for one script and then runs that script. The call must be
// recorded at once, while the completion waits for a later turn of the main queue.
TEST_F(WebViewTest, EvaluationRecordsTheExactTextAndCompletesOnceOnALaterTurn) {
    struct Case {
        const char* name;
        platform::web::ScriptResult answer;
        std::optional<json> value;
        std::optional<Error> error;
    };
    const Error thrown = Error::withDescription(platform::web::javaScriptErrorDomain,
                                                platform::web::javaScriptExceptionOccurred, "ReferenceError");
    // The JSON null case expects an absent value, not a value holding null, so a caller sees the
    // same result as for a script that returns nothing.
    const std::vector<Case> cases = {
        {"string", json("x+1"), json("x+1"), std::nullopt},
        {"number", json(4.5), json(4.5), std::nullopt},
        {"object", json{{"a", 1}}, json{{"a", 1}}, std::nullopt},
        {"null is no value", json(), std::nullopt, std::nullopt},
        {"error", thrown, std::nullopt, thrown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page must see the backslashes untouched: after C++ unescaping, the first case's
        // script reads setLatex("\\frac{1}{2}", 'string') with two backslashes. The case name
        // makes each text different, so an answer registered for an earlier case cannot match a
        // later one.
        const std::string script = std::string("setLatex(\"\\\\frac{1}{2}\", '") + c.name + "')";
        page.answer(script, c.answer);
        Evaluation seen;
        webView->evaluateJavaScript(script, [&seen](std::optional<json> value, std::optional<Error> error) {
            ++seen.calls;
            seen.value = std::move(value);
            seen.error = std::move(error);
        });
        // Checked before the queue runs: a caller may rely on its own code after
        // evaluateJavaScript running ahead of the completion.
        EXPECT_EQ(seen.calls, 0) << "completed inside evaluateJavaScript";
        EXPECT_EQ(page.calls().back(), script);
        settle();
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.value, c.value);
        EXPECT_EQ(seen.error, c.error);
    }
}

// Sets up the four ways to answer a script side by side, then sends one script to each and two
// that nothing matches. An unmatched script completes with no value instead of hanging.
TEST_F(WebViewTest, UnansweredCallsYieldNoValueAndRulesTakeCallsWithArguments) {
    page.answerPrefix("getHeight(", json(120));
    // The pattern wants digits between the brackets: square(12) matches it, while square(x) does
    // not and ends up without a value.
    page.answerMatching(R"(square\((\d+)\))", json("matched"));
    // Returning nullopt means the rule does not apply to this script, which leaves it to the other
    // answers.
    page.answerWith([](const std::string& script) -> std::optional<platform::web::ScriptResult> {
        if (script == "echo()") return json("rule");
        return std::nullopt;
    });
    // The same text is registered twice and also handled by the rule above. The result "exact
    // wins" shows that the later exact answer replaces the earlier one and goes before the rule.
    page.answer("echo()", json("replaced"));
    page.answer("echo()", json("exact wins"));

    std::vector<std::optional<json>> values;
    for (const char* script : {"getHeight(3)", "square(12)", "square(x)", "echo()", "unknown()"}) {
        webView->evaluateJavaScript(script, [&values](std::optional<json> value, std::optional<Error>) {
            values.push_back(std::move(value));
        });
    }
    platform::drainMain();
    // The values are in the order of the calls, so completions queued together keep their order.
    EXPECT_THAT(values, ElementsAre(json(120), json("matched"), std::nullopt, json("exact wins"), std::nullopt));
    EXPECT_THAT(page.calls(), ElementsAre("getHeight(3)", "square(12)", "square(x)", "echo()", "unknown()"));
}

// A function call is recorded by its body, with its arguments beside it (a script's are null),
// answered as a script of that text; arguments no page can take fail it unanswered.
TEST_F(WebViewTest, AFunctionCallIsRecordedWithItsArgumentsAndAnsweredByItsBody) {
    // This one prefix answers both the function call and the plain script below, since both texts
    // begin with "draw(".
    page.answerPrefix("draw(", json(7));
    std::vector<std::pair<std::optional<json>, std::optional<Error>>> outcomes;
    const auto record = [&outcomes](std::optional<json> value, std::optional<Error> error) {
        outcomes.emplace_back(std::move(value), std::move(error));
    };
    webView->callAsyncJavaScript("draw(JSON.parse(rows));", json{{"rows", "[1,2]"}, {"count", 2}}, record);
    webView->evaluateJavaScript("draw([]);", record);
    // Refused because of its Boolean argument, yet still recorded among the calls with its
    // arguments. The refusal arrives through the completion on a later turn, like any other
    // outcome.
    webView->callAsyncJavaScript("draw(flag);", json{{"flag", true}}, record);
    EXPECT_TRUE(outcomes.empty()) << "completed inside the call";
    EXPECT_THAT(page.calls(), ElementsAre("draw(JSON.parse(rows));", "draw([]);", "draw(flag);"));
    // The three lists stay aligned by position: the plain script in the middle has a JSON null
    // entry, so entry 1 here belongs to entry 1 of calls().
    EXPECT_THAT(page.callArguments(), ElementsAre(json{{"rows", "[1,2]"}, {"count", 2}}, json(), json{{"flag", true}}));
    platform::drainMain();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].first, json(7));
    EXPECT_EQ(outcomes[1].first, json(7));
    ASSERT_TRUE(outcomes[2].second.has_value()) << "a Boolean argument is refused";
    EXPECT_EQ(outcomes[2].second->code, platform::web::javaScriptInvalidArguments);
}

TEST_F(WebViewTest, APageWithJavaScriptOffFailsEveryEvaluation) {
    auto off = std::make_shared<WebView>(platform::Rect{0, 0, 10, 10},
                                         platform::WebViewConfiguration{platform::WebPreferences{false}, {}});
    // An answer is registered on purpose. Without one the script would complete with no value, and
    // the test could not show that the error comes from the preference being off.
    ScriptedPageEngine::of(*off)->answer("f()", json(1));
    std::optional<Error> error;
    off->evaluateJavaScript("f()", [&error](std::optional<json>, std::optional<Error> e) { error = e; });
    platform::drainMain();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, platform::web::javaScriptErrorDomain);
}

// A navigation begun by the page is offered to the delegate on a later turn. Cancelling it leaves
// the address alone and reports no failure, unlike a cancelled load of the view's own in the next
// test.
TEST_F(WebViewTest, ThePageNavigatingAsksTheDelegate) {
    loadPage("https://pages.invalid/Render.html");
    struct Case {
        NavigationActionPolicy answer;
        std::string urlAfter;
        std::vector<std::string> events;
    };
    // The cancel case has to come first: it expects the address from loadPage, which the allow
    // case then replaces.
    const std::vector<Case> cases = {
        {NavigationActionPolicy::cancel, "https://pages.invalid/Render.html", {"decide norvalix://ready"}},
        {NavigationActionPolicy::allow, "norvalix://ready", {"decide norvalix://ready", "start", "finish norvalix://ready"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        delegate.events.clear();
        delegate.answer = c.answer;
        page.navigate("norvalix://ready", platform::web::NavigationType::linkActivated);
        EXPECT_TRUE(delegate.events.empty()) << "offered inside navigate";
        settle();
        EXPECT_EQ(delegate.events, c.events);
        EXPECT_EQ(webView->url(), c.urlAfter);
        EXPECT_EQ(delegate.actions.back().navigationType, platform::web::NavigationType::linkActivated);
        EXPECT_EQ(page.navigations().back().decision,
                  c.answer == NavigationActionPolicy::allow ? platform::web::NavigationDecision::allow
                                                            : platform::web::NavigationDecision::cancel);
    }
}

TEST_F(WebViewTest, ACancelledOwnLoadFailsAsCancelledAndDoesNotLoad) {
    loadPage("file:///pages/Notebook.html");
    // Set after loadPage, which needs its own load to be allowed.
    delegate.answer = NavigationActionPolicy::cancel;
    webView->load(platform::WebRequest("https://example.invalid/elsewhere"));
    settle();
    EXPECT_THAT(delegate.events, ElementsAre("decide https://example.invalid/elsewhere", "fail provisional"));
    ASSERT_EQ(delegate.failures.size(), 1u);
    // The domain and code are those of Foundation's NSURLErrorCancelled, so a delegate can tell a
    // cancelled load from a real failure.
    EXPECT_EQ(delegate.failures[0].domain, "NSURLErrorDomain");
    EXPECT_EQ(delegate.failures[0].code, -999);
    EXPECT_EQ(webView->url(), "file:///pages/Notebook.html");
    EXPECT_FALSE(webView->isLoading());
}

TEST_F(WebViewTest, WithoutADelegateEveryNavigationLoads) {
    webView->setNavigationDelegate(nullptr);
    webView->loadFileURL("file:///pages/Input.html", "file:///pages/");
    settle();
    EXPECT_EQ(webView->url(), "file:///pages/Input.html");
    page.navigate("file:///pages/other.html");
    settle();
    EXPECT_EQ(webView->url(), "file:///pages/other.html");
    // Two pages were shown but one load is listed: loads() holds what the view asked for, and the
    // page's own navigation is not added to it.
    ASSERT_EQ(page.loads().size(), 1u);
    EXPECT_EQ(page.loads()[0].kind, ScriptedPageEngine::LoadKind::fileURL);
    EXPECT_EQ(page.loads()[0].readAccessURL, "file:///pages/");
}

TEST_F(WebViewTest, ANavigationStartedByAScriptReachesTheDelegateOnlyAfterTheEvaluation) {
    loadPage("file:///pages/Render.html");
    page.answerWith([this](const std::string& script) -> std::optional<platform::web::ScriptResult> {
        if (script != "save()") return std::nullopt;
        // Navigates from inside the engine's handling of the script, the way a page's script
        // would. The checks after the call show that neither the delegate nor the completion is
        // reached from within it.
        page.navigate("norvalix://save?id=4");
        return json(true);
    });
    bool completed = false;
    webView->evaluateJavaScript("save()", [&](std::optional<json>, std::optional<Error>) {
        completed = true;
    });
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(completed);
    platform::drainMain();
    // Looks at the first event alone, because the allowed navigation may already have gone on to
    // its start in the same drain.
    EXPECT_EQ(delegate.events.front(), "decide norvalix://save?id=4");
    EXPECT_TRUE(completed);
}

// With completion held, a load stops after its start until the test calls finishLoad or failLoad.
// The setting lasts, so the three loads here each wait in turn.
TEST_F(WebViewTest, AHeldLoadWaitsForTheTestToFinishOrFailIt) {
    page.setLoadCompletion(ScriptedPageEngine::LoadCompletion::held);
    webView->loadHTMLString("<p>hi</p>", "file:///pages/");
    settle();
    EXPECT_TRUE(webView->isLoading());
    EXPECT_TRUE(page.hasHeldLoad());
    // A page loaded from text is known by its base address, in the decision as well as in url().
    EXPECT_THAT(delegate.events, ElementsAre("decide file:///pages/", "start"));
    page.finishLoad();
    settle();
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(delegate.events.back(), "finish file:///pages/");

    delegate.events.clear();
    webView->loadFileURL("file:///pages/missing.html", "file:///pages/");
    settle();
    page.failLoad(Error("NSURLErrorDomain", platform::web::urlErrorFileDoesNotExist), true);
    settle();
    EXPECT_THAT(delegate.events, ElementsAre("decide file:///pages/missing.html", "start", "fail provisional"));
    EXPECT_EQ(webView->url(), "file:///pages/");

    delegate.events.clear();
    webView->load(platform::WebRequest("file:///pages/b.html"));
    settle();
    // With false the failure comes after the new page has taken over, so the delegate hears "fail"
    // and url() is already b.html.
    page.failLoad(Error("NSURLErrorDomain", -1001), false);
    settle();
    EXPECT_EQ(delegate.events.back(), "fail");
    EXPECT_EQ(webView->url(), "file:///pages/b.html");
}

TEST_F(WebViewTest, ANewLoadCancelsTheOneInFlight) {
    page.setLoadCompletion(ScriptedPageEngine::LoadCompletion::held);
    webView->load(platform::WebRequest("file:///pages/first.html"));
    settle();
    webView->load(platform::WebRequest("file:///pages/second.html"));
    settle();
    page.finishLoad();
    settle();
    // The first load is not failed when the second is requested but once the second has been
    // allowed: its "fail provisional" stands between the second's decision and start. A second
    // load that was cancelled would follow another path.
    EXPECT_THAT(delegate.events, ElementsAre("decide file:///pages/first.html", "start",
                                             "decide file:///pages/second.html", "fail provisional", "start",
                                             "finish file:///pages/second.html"));
    EXPECT_EQ(delegate.failures.at(0).code, platform::web::urlErrorCancelled);
}

// isQuiet() is what settle() waits on, so this pins its meaning: false while queued work or a load
// that finishes by itself remains, true again when the next step is up to the test.
TEST_F(WebViewTest, ThePageIsQuietOnlyOnceEverythingItQueuedHasRun) {
    EXPECT_TRUE(page.isQuiet());
    webView->load(platform::WebRequest("file:///pages/a.html"));
    webView->evaluateJavaScript("f()");
    EXPECT_FALSE(page.isQuiet());
    // One drain gets the load as far as its start. The finish is queued later, which is why tests
    // with loads use settle() instead of a single drain.
    platform::drainMain();
    EXPECT_FALSE(page.isQuiet()) << "the load has started and finishes later";
    settle();
    EXPECT_EQ(webView->url(), "file:///pages/a.html");
    EXPECT_EQ(delegate.events.back(), "finish file:///pages/a.html");

    page.setLoadCompletion(ScriptedPageEngine::LoadCompletion::held);
    webView->load(platform::WebRequest("file:///pages/b.html"));
    settle();
    EXPECT_TRUE(page.hasHeldLoad()) << "quiet while the test holds the load";
}

// Nobody waits for the outcome of a call without a completion: the page runs it and nothing is
// queued for it.
TEST_F(WebViewTest, ACallWithoutACompletionQueuesNothing) {
    // Clears whatever the new view queued during setup, so the quiet check below speaks for the
    // script call alone.
    settle();
    webView->evaluateJavaScript("f()");
    EXPECT_EQ(page.calls().back(), "f()");
    EXPECT_TRUE(page.isQuiet());
}

TEST_F(WebViewTest, StoppingDropsTheLoadWithoutCallingTheDelegate) {
    page.setLoadCompletion(ScriptedPageEngine::LoadCompletion::held);
    webView->load(platform::WebRequest("file:///pages/a.html"));
    settle();
    webView->stopLoading();
    settle();
    EXPECT_FALSE(webView->isLoading());
    // Still empty because this first load never got past its provisional stage, and stopping does
    // not leave its address behind.
    EXPECT_EQ(webView->url(), "");
    // No failure follows "start": stopLoading is silent, whereas a load replaced by a newer one
    // reports a provisional failure.
    EXPECT_THAT(delegate.events, ElementsAre("decide file:///pages/a.html", "start"));
}

TEST_F(WebViewTest, TheDecisionMayComeLaterButCountsOnce) {
    // Keeps the decision handler instead of calling it, so the test can answer after the view's
    // call has returned.
    class LaterDelegate : public platform::WebViewNavigationDelegate {
    public:
        std::function<void(NavigationActionPolicy)> handler;
        int finished = 0;
        void decidePolicyFor(WebView&, const platform::NavigationAction&,
                             std::function<void(NavigationActionPolicy)> decisionHandler) override {
            handler = std::move(decisionHandler);
        }
        void didFinish(WebView&) override { ++finished; }
    } later;
    webView->setNavigationDelegate(&later);
    webView->load(platform::WebRequest("file:///pages/a.html"));
    // Returns although the decision is open: a navigation waiting for its delegate counts as
    // quiet, otherwise this would wait for an answer that comes further down.
    settle();
    ASSERT_TRUE(later.handler);
    EXPECT_FALSE(page.navigations().back().decision.has_value());
    later.handler(NavigationActionPolicy::allow);
    // The second answer contradicts the first and must change nothing: the recorded decision stays
    // allow and the page finishes once.
    later.handler(NavigationActionPolicy::cancel);
    settle();
    EXPECT_EQ(later.finished, 1);
    EXPECT_EQ(page.navigations().back().decision, platform::web::NavigationDecision::allow);
    EXPECT_EQ(webView->url(), "file:///pages/a.html");
}

TEST_F(WebViewTest, TheNavigationActionCarriesTheUserAgentTheEngineSends) {
    webView->setCustomUserAgent("NorvalixTest/2");
    webView->load(platform::WebRequest("file:///pages/a.html"));
    settle();
    ASSERT_EQ(delegate.actions.size(), 1u);
    EXPECT_EQ(delegate.actions[0].request.valueForHTTPHeaderField("user-agent"), "NorvalixTest/2");
    EXPECT_TRUE(delegate.actions[0].targetFrameIsMainFrame);
    EXPECT_EQ(page.userAgent(), "NorvalixTest/2");
}

// The page's size travels from the engine to the view on a later turn, then sets both the scroll
// view's content size and the content view's frame.
TEST_F(WebViewTest, TheContentSizeOfThePageReachesTheScrollView) {
    page.setPageContentSize({320, 2400});
    EXPECT_EQ(webView->scrollView().contentSize(), (platform::Size{0, 0})) << "told inside the engine call";
    settle();
    EXPECT_EQ(webView->scrollView().contentSize(), (platform::Size{320, 2400}));
    EXPECT_EQ(webView->contentView().frame().size, (platform::Size{320, 2400}));
    EXPECT_EQ(page.contentSize(), (platform::Size{320, 2400}));
}

// Scrolling runs in both directions, and an offset that came from the page must not be sent back
// to it. After the page scrolls to 900 the list of offsets set still holds just {0, 480}; an echo
// would add {0, 900}.
TEST_F(WebViewTest, AnOffsetSetInCodeScrollsThePageAndThePagesOwnScrollingIsNotSentBack) {
    page.setPageContentSize({320, 2400});
    settle();
    webView->scrollView().setContentOffset({0, 480});
    EXPECT_THAT(page.scrollOffsetsSet(), ElementsAre(platform::Point{0, 480}));

    page.scrollPage({0, 900});
    settle();
    EXPECT_EQ(webView->scrollView().contentOffset(), (platform::Point{0, 900}));
    EXPECT_THAT(page.scrollOffsetsSet(), ElementsAre(platform::Point{0, 480}));
}

TEST_F(WebViewTest, TheViewportFollowsTheViewsSize) {
    EXPECT_EQ(page.viewportSize(), (platform::Size{320, 480}));
    webView->setFrame({0, 0, 768, 1024});
    // A new frame reaches the engine's viewport through layout, so the pass is forced here before
    // the size is read.
    webView->layoutIfNeeded();
    EXPECT_EQ(page.viewportSize(), (platform::Size{768, 1024}));
    EXPECT_EQ(webView->scrollView().frame(), (platform::Rect{0, 0, 768, 1024}));
    // A change not yet laid out reaches the page before it is asked anything.
    webView->setFrame({0, 0, 300, 200});
    // No layout is requested this time: the evaluation itself has to lay the view out first, so
    // that the script runs against the 300 by 200 viewport.
    webView->evaluateJavaScript("x()");
    EXPECT_EQ(page.viewportSize(), (platform::Size{300, 200}));
}

TEST_F(WebViewTest, TheContentViewHoldsThePagesDoubleTapRecogniser) {
    auto& scroll = webView->scrollView();
    ASSERT_FALSE(scroll.subviews().empty());
    // The recogniser below is looked up on this view, so the test first makes sure it is the one
    // the scroll view shows at the back.
    EXPECT_EQ(scroll.subviews().front().get(), &webView->contentView());
    const auto& recognizers = webView->contentView().gestureRecognizers();
    ASSERT_EQ(recognizers.size(), 1u);
    auto* tap = dynamic_cast<platform::TapGestureRecognizer*>(recognizers[0].get());
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->numberOfTapsRequired(), 2);
    EXPECT_EQ(tap->numberOfTouchesRequired(), 1);
}

TEST_F(WebViewTest, ASnapshotPicturesTheRectOrTheBoundsOnALaterTurn) {
    page.setSnapshotColor(platform::Color::rgba(1, 0, 0, 1));
    struct Case {
        platform::Rect rect;
        int pixelWidth;
        int pixelHeight;
    };
    // Pictures have two pixels per point here. An empty rect stands for the whole bounds, 320 by
    // 480 points giving 640 by 960 pixels; the strip of 320 by 50 points gives 640 by 100.
    for (const Case& c : {Case{{}, 640, 960}, Case{{0, 100, 320, 50}, 640, 100}}) {
        std::optional<platform::Image> image;
        int calls = 0;
        webView->takeSnapshot({c.rect}, [&](std::optional<platform::Image> i, std::optional<Error> e) {
            ++calls;
            image = std::move(i);
            EXPECT_FALSE(e.has_value());
        });
        EXPECT_EQ(calls, 0);
        platform::drainMain();
        ASSERT_EQ(calls, 1);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->pixelHeight(), c.pixelHeight);
        EXPECT_EQ(image->pixel(0, 0), platform::Color::rgba(1, 0, 0, 1));
    }
    // The first request had an empty rect, yet the engine was given the full bounds: the view
    // fills them in before it passes the request on.
    EXPECT_EQ(page.snapshots().front().rect, (platform::Rect{0, 0, 320, 480}));

    page.setSnapshotError(Error("WKErrorDomain", 1));
    std::optional<Error> error;
    // Starts as true so that a completion that never runs fails the check below.
    bool gotImage = true;
    webView->takeSnapshot({}, [&](std::optional<platform::Image> i, std::optional<Error> e) {
        gotImage = i.has_value();
        error = e;
    });
    settle();
    EXPECT_FALSE(gotImage);
    EXPECT_EQ(error, Error("WKErrorDomain", 1));
}

// Queues three kinds of work, an evaluation, a load and a size change, then destroys the view
// before a turn has run. None of it may reach a completion or the delegate afterwards.
TEST_F(WebViewTest, CallsQueuedForAViewThatIsGoneAreDropped) {
    int calls = 0;
    webView->evaluateJavaScript("f()", [&calls](std::optional<json>, std::optional<Error>) { ++calls; });
    webView->load(platform::WebRequest("file:///pages/a.html"));
    page.setPageContentSize({1, 1});
    webView.reset();  // and its engine with it
    // settle() cannot be used, since it asks the engine that went with the view. Four turns are
    // enough for the offer, decision, start and finish that a live load would take.
    for (int turn = 0; turn < 4; ++turn) platform::drainMain();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(delegate.events.empty());
}

TEST(PageEngineFactoryTest, AnInstalledFactoryMakesTheEnginesAndAnEmptyOneRestoresTheScriptedEngine) {
    platform::uitest::UITestEnvironment ui;
    int made = 0;
    // The factory is shared by the whole process and captures a local by reference, so it has to
    // be taken out again before this test returns.
    platform::web::setPageEngineFactory([&made] {
        ++made;
        auto engine = std::make_unique<ScriptedPageEngine>();
        engine->setCustomUserAgent("from the factory");
        return engine;
    });
    auto first = std::make_shared<WebView>();
    // The view asks for its engine while it is being constructed, once per view.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first->engine().userAgent(), "from the factory");
    platform::web::setPageEngineFactory({});
    auto second = std::make_shared<WebView>();
    // The count is unchanged, so the second view's engine did not come from the factory that was
    // removed.
    EXPECT_EQ(made, 1);
    ASSERT_NE(ScriptedPageEngine::of(*second), nullptr);
    EXPECT_EQ(second->engine().userAgent(), ScriptedPageEngine::defaultUserAgent);
}

TEST_F(WebViewTest, ALocalPageLoadsOnlyItsOwnFilesWhateverItsDelegateAllows) {
    struct Case {
        std::string url;
        bool loads;
    };
    // Addresses are judged by the path they name after decoding.
    // "sub/..%2F..%2Felsewhere/page.html" under /pages becomes
    // /pages/sub/../../elsewhere/page.html, that is /elsewhere/page.html, and is refused.
    // "/pages-two" merely begins with the same letters and is not inside /pages. Other hosts and
    // schemes are refused too.
    const Case cases[] = {
        {"file:///pages/Render.html#steps", true},
        {"file:///pages/sub/other.html", true},
        {"file:///pages/sub/../Input.html", true},
        {"file:///pages/a%20b.html", true},
        {"file:///pages/%252f.html", true},  // decoded once: a name holding "%2f"
        {"file:///elsewhere/page.html", false},
        {"file:///pages-two/page.html", false},
        {"file:///pages/../elsewhere/page.html", false},
        {"file:///pages/..%2felsewhere/page.html", false},
        {"file:///pages/sub/..%2F..%2Felsewhere/page.html", false},
        {"file:///pages/%2e%2e/elsewhere/page.html", false},
        {"file:///pages/%2e%2e%2felsewhere/page.html", false},
        {"file:///pages/sub\\..\\..\\elsewhere/page.html", false},
        {"file:///pages/%zz.html", false},
        {"file:///pages/a%00.html", false},
        {"file:///pages/a%ff.html", false},
        {"file://otherhost/pages/Render.html", false},
        {"https://example.invalid/", false},
        {"about:blank", false},
        {"bridge://render/unknown", false},
    };
    // Both rounds expect the same decisions. The delegate answers allow throughout, so each cancel
    // in the list is the view's own.
    for (const bool withDelegate : {true, false}) {
        SCOPED_TRACE(withDelegate ? "with a delegate that allows" : "without a delegate");
        webView->setNavigationDelegate(withDelegate ? &delegate : nullptr);
        webView->loadFileURL("file:///pages/Render.html", "file:///pages/");
        settle();
        // The cases run on one load, and allowed ones move the page on. What was granted stays
        // with that load: after sub/other.html is shown, Input.html in the folder above is still
        // allowed.
        for (const Case& c : cases) {
            delegate.events.clear();
            page.navigate(c.url);
            settle();
            if (withDelegate) {
                ASSERT_FALSE(delegate.events.empty()) << c.url;
                // Compares the first event, as an allowed navigation adds its start and finish
                // after it.
                EXPECT_EQ(delegate.events.front(), "decide " + c.url) << "the delegate is asked first";
            }
            EXPECT_EQ(page.navigations().back().decision,
                      c.loads ? platform::web::NavigationDecision::allow : platform::web::NavigationDecision::cancel)
                << c.url;
        }
    }

    // A route the delegate takes is its own to cancel.
    webView->setNavigationDelegate(&delegate);
    // The address lies within the granted folder, so this cancel can come from the delegate alone:
    // the view's rule narrows what the delegate allows and does not overrule its refusal.
    delegate.answer = NavigationActionPolicy::cancel;
    delegate.events.clear();
    page.navigate("file:///pages/Render.html#x");
    settle();
    EXPECT_EQ(page.navigations().back().decision, platform::web::NavigationDecision::cancel);
    // Put back for the loads below, which need the delegate to agree before the view's rule
    // decides.
    delegate.answer = NavigationActionPolicy::allow;

    // A page whose read access is its file alone loads nothing beside it.
    webView->loadFileURL("file:///pages/Render.html", "file:///pages/Render.html");
    settle();
    page.navigate("file:///pages/Input.html");
    settle();
    EXPECT_EQ(page.navigations().back().decision, platform::web::NavigationDecision::cancel);

    // The view's own loads go anywhere, and a web page that it loads may go anywhere too.
    webView->load(platform::WebRequest("https://example.invalid/help"));
    settle();
    EXPECT_EQ(webView->url(), "https://example.invalid/help");
    page.navigate("https://other.invalid/");
    settle();
    EXPECT_EQ(webView->url(), "https://other.invalid/");
    // A file asked for by its request keeps to the folder holding it; a text with a file base to
    // that folder.
    webView->load(platform::WebRequest("file:///pages/sub/deep.html"));
    settle();
    // deep.html grants /pages/sub, so Render.html one folder up is outside it, although the
    // earlier loads had granted all of /pages.
    page.navigate("file:///pages/Render.html");
    settle();
    EXPECT_EQ(page.navigations().back().decision, platform::web::NavigationDecision::cancel);
    webView->loadHTMLString("<p>", "file:///pages/");
    settle();
    page.navigate("file:///pages/Render.html");
    settle();
    EXPECT_EQ(page.navigations().back().decision, platform::web::NavigationDecision::allow);
    // A text with a file base is held to local files like a loaded file, so a web address is
    // refused even though the delegate allows it.
    page.navigate("https://example.invalid/");
    settle();
    EXPECT_EQ(page.navigations().back().decision, platform::web::NavigationDecision::cancel);
}

TEST_F(WebViewTest, AViewShowingAnotherPageThanItsOwnRunsNoScriptThereAndHearsNothingOfIt) {
    loadPage("file:///pages/Render.html");
    // The page now reports another address without the delegate having been asked, so what it
    // shows is no longer what the view loaded.
    page.changeURLWithoutNavigation("https://evil.invalid/page");
    Evaluation evaluation;
    webView->evaluateJavaScript("readStepsResponse('user-1')", [&](std::optional<json> value, std::optional<Error> error) {
        ++evaluation.calls;
        evaluation.value = std::move(value);
        evaluation.error = std::move(error);
    });
    // Has no completion to report to, so the empty call list below is the sign that it was refused
    // as well.
    webView->evaluateJavaScript("saveNoteSuccess()");
    Evaluation call;
    webView->callAsyncJavaScript("saveNoteSuccess();", json{{"note", "user-1"}},
                                 [&](std::optional<json> value, std::optional<Error> error) {
                                     ++call.calls;
                                     call.value = std::move(value);
                                     call.error = std::move(error);
                                 });
    // The refusal happens before the engine is given the script, so not even a record of the call
    // exists.
    EXPECT_TRUE(page.calls().empty()) << "a script reached the other page";
    EXPECT_EQ(evaluation.calls + call.calls, 0) << "completed from inside the call";
    platform::drainMain();
    // Both kinds of call end the same way: one completion, on a later turn, with the code that
    // says the frame is not the view's page.
    for (const Evaluation* refused : {&evaluation, &call}) {
        ASSERT_EQ(refused->calls, 1);
        ASSERT_TRUE(refused->error.has_value());
        EXPECT_EQ(refused->error->domain, platform::web::javaScriptErrorDomain);
        EXPECT_EQ(refused->error->code, platform::web::javaScriptFrameNotTheViewsPage);
    }

    // Its navigations reach nobody, routes included.
    page.navigate("bridge://render/saveNote");
    settle();
    // Unlike a navigation outside the granted files, which the delegate is asked about first, this
    // one is cancelled without a "decide" event.
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_EQ(page.navigations().back().decision, platform::web::NavigationDecision::cancel);

    // The view's own load is heard, and the view's page answers again.
    webView->loadFileURL("file:///pages/Render.html", "file:///pages/");
    settle();
    EXPECT_THAT(delegate.events, ElementsAre("decide file:///pages/Render.html", "start", "finish file:///pages/Render.html"));
    webView->evaluateJavaScript("saveNoteSuccess()");
    // One entry, from the call just made: the scripts refused earlier were not kept to be run
    // later.
    EXPECT_THAT(page.calls(), ElementsAre("saveNoteSuccess()"));
}

}  // namespace
