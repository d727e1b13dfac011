// The older web view on the scripted page engine: synchronous evaluation and its text, the
// delegate's Boolean decisions, and the request of the page shown.
#include "platform/web/LegacyWebView.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Error;
using platform::LegacyWebView;
using platform::LegacyWebViewNavigationType;
using platform::WebRequest;
using platform::web::ScriptedPageEngine;
using nlohmann::json;
using ::testing::ElementsAre;

// Keeps one list of short texts for the order of the calls, and separate lists for the details
// that a text would lose.
class RecordingLegacyDelegate : public platform::LegacyWebViewDelegate {
public:
    std::vector<std::string> events;
    std::vector<WebRequest> requests;
    std::vector<LegacyWebViewNavigationType> types;
    std::vector<Error> failures;
    // The answer to each load. It allows everything until a test puts its own rule here.
    std::function<bool(const WebRequest&)> decide = [](const WebRequest&) { return true; };

    bool shouldStartLoadWithRequest(LegacyWebView&, const WebRequest& request,
                                    LegacyWebViewNavigationType type) override {
        // Recorded before the rule is asked, so a refused load leaves its entry too.
        events.push_back("should " + request.url);
        requests.push_back(request);
        types.push_back(type);
        return decide(request);
    }
    void webViewDidStartLoad(LegacyWebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(LegacyWebView& webView) override {
        // Asks the view for its request at this moment, so the log also shows that it is already
        // up to date when the finish is told.
        events.push_back("finish " + webView.request().url);
    }
    void didFailLoadWithError(LegacyWebView&, const Error& error) override {
        events.push_back("fail");
        failures.push_back(error);
    }
};

class LegacyWebViewTest : public ::testing::Test {
protected:
    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<LegacyWebView> webView = std::make_shared<LegacyWebView>(platform::Rect{0, 0, 320, 120});
    // Refers to the engine inside webView, so webView has to be declared, and so created, before
    // it.
    ScriptedPageEngine& page = *ScriptedPageEngine::of(*webView);
    RecordingLegacyDelegate delegate;

    // Runs the main queue until the page has nothing more to tell the view (a load takes a few
    // turns: offer, decision, start, finish).
    void settle() { EXPECT_TRUE(platform::uitest::pumpUntil([this] { return page.isQuiet(); })); }

    void SetUp() override { webView->setDelegate(&delegate); }
};

TEST_F(LegacyWebViewTest, EvaluationGivesTheValueAsTextAtOnce) {
    struct Case {
        const char* name;
        platform::web::ScriptResult answer;
        std::string text;
    };
    // Numbers are written as JavaScript writes them: 3.0 loses its fraction, 0.1 + 0.2 gets the
    // shortest digits that read back as the same value, and an exponent appears from 1e21 upwards
    // and below 0.000001. Objects, arrays, null and errors all give an empty text, so a caller
    // cannot tell them from an empty string.
    const std::vector<Case> cases = {
        {"string", json("\\frac{1}{2}"), "\\frac{1}{2}"},
        {"empty string", json(""), ""},
        {"integer", json(42), "42"},
        {"negative", json(-7), "-7"},
        {"integral double", json(3.0), "3"},
        {"fraction", json(0.5), "0.5"},
        {"shortest digits", json(0.1 + 0.2), "0.30000000000000004"},
        {"small", json(0.000001), "0.000001"},
        {"smaller", json(1.5e-7), "1.5e-7"},
        {"large", json(1e21), "1e+21"},
        {"below large", json(123456789012345680000.0), "123456789012345680000"},
        {"true", json(true), "true"},
        {"false", json(false), "false"},
        {"object", json{{"a", 1}}, ""},
        {"array", json::array({1, 2}), ""},
        {"null", json(), ""},
        {"error", Error("WKErrorDomain", platform::web::javaScriptExceptionOccurred), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name makes the script different each time, so an answer from an earlier case
        // cannot be given by mistake.
        const std::string script = std::string("value('") + c.name + "')";
        page.answer(script, c.answer);
        EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(script), c.text);
        // The script must reach the page exactly as it was handed in.
        EXPECT_EQ(page.calls().back(), script);
    }
}

TEST_F(LegacyWebViewTest, ARuleThatNavigatesReachesTheDelegateAfterTheCallReturned) {
    page.answerWith([this](const std::string& script) -> std::optional<platform::web::ScriptResult> {
        // The rule runs while the view is still evaluating, so the navigation starts in the middle
        // of the caller's call.
        page.navigate("norvalix://height?h=80");
        return json(script);
    });
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("getExpression()"), "getExpression()");
    // Nothing is told yet: the delegate is not entered again from inside an evaluation. The
    // navigation waits for the main queue, which the next line runs.
    EXPECT_TRUE(delegate.events.empty());
    platform::drainMain();
    EXPECT_THAT(delegate.events, ElementsAre("should norvalix://height?h=80"));
    // A navigation that the page makes itself is reported as a clicked link.
    EXPECT_THAT(delegate.types, ElementsAre(LegacyWebViewNavigationType::linkClicked));
}

TEST_F(LegacyWebViewTest, ARefusedNavigationDoesNotLoadAndIsNoFailure) {
    // Refuses an address that contains "/ready". This catches the custom scheme too, since the
    // second slash before its "ready" completes the match.
    delegate.decide = [](const WebRequest& request) { return request.url.find("/ready") == std::string::npos; };
    webView->loadRequest(WebRequest("file:///pages/Input.html"));
    settle();
    page.navigate("norvalix://ready");
    settle();
    // The refused navigation ends at its "should" entry, with neither start nor fail after it.
    EXPECT_THAT(delegate.events, ElementsAre("should file:///pages/Input.html", "start",
                                             "finish file:///pages/Input.html", "should norvalix://ready"));
    EXPECT_EQ(page.currentURL(), "file:///pages/Input.html");
    // A refusal leaves the earlier page in place, and the view keeps reporting the request of that
    // page.
    EXPECT_EQ(webView->request().url, "file:///pages/Input.html");

    // The view's own load refused: nothing more is heard either.
    delegate.events.clear();
    webView->loadRequest(WebRequest("file:///pages/ready"));
    settle();
    EXPECT_THAT(delegate.events, ElementsAre("should file:///pages/ready"));
    EXPECT_EQ(page.currentURL(), "file:///pages/Input.html");
}

TEST_F(LegacyWebViewTest, TheRequestCarriesItsFieldsAndTheEnginesUserAgent) {
    WebRequest asked("file:///pages/Preview.html", platform::URLRequestCachePolicy::useProtocolCachePolicy, 60);
    asked.setValue("en", "Accept-Language");
    webView->loadRequest(asked);
    settle();
    ASSERT_EQ(delegate.requests.size(), 1u);
    // The header was set as Accept-Language and is read here in small letters, so names are
    // matched without regard to case.
    EXPECT_EQ(delegate.requests[0].valueForHTTPHeaderField("accept-language"), "en");
    EXPECT_EQ(delegate.requests[0].timeoutInterval, 60);
    WebRequest shown = webView->request();
    EXPECT_EQ(shown.url, "file:///pages/Preview.html");
    // The request asked for had no such field; the view reports the one the engine adds.
    EXPECT_EQ(shown.valueForHTTPHeaderField("User-Agent"), page.userAgent());
    EXPECT_EQ(shown.valueForHTTPHeaderField("Accept-Language"), "en");
}

TEST_F(LegacyWebViewTest, AFailedLoadReachesTheDelegate) {
    // Held loads start but do not finish by themselves, which leaves time to fail this one after
    // its start.
    page.setLoadCompletion(ScriptedPageEngine::LoadCompletion::held);
    webView->loadHTMLString("<p></p>", "");
    settle();
    page.failLoad(Error("NSURLErrorDomain", platform::web::urlErrorCancelled), true);
    settle();
    // Markup handed over as text is offered to the delegate like any load, under the address
    // about:blank.
    EXPECT_THAT(delegate.events, ElementsAre("should about:blank", "start", "fail"));
    // With at(), an empty list throws and fails the test instead of reading past the end.
    EXPECT_EQ(delegate.failures.at(0).code, platform::web::urlErrorCancelled);
}

TEST_F(LegacyWebViewTest, ALoadCutShortByTheNextIsAFailureToThisView) {
    page.setLoadCompletion(ScriptedPageEngine::LoadCompletion::held);
    webView->loadRequest(WebRequest("file:///pages/first.html"));
    settle();
    webView->loadRequest(WebRequest("file:///pages/second.html"));
    settle();
    // The first load fails just after the second has been offered and allowed, and before the
    // second starts. A delegate that counts starts and ends therefore stays balanced.
    EXPECT_THAT(delegate.events, ElementsAre("should file:///pages/first.html", "start",
                                             "should file:///pages/second.html", "fail", "start"));
    EXPECT_EQ(delegate.failures.at(0).code, platform::web::urlErrorCancelled);
    // The second load is held and has not finished, yet its request is already the one reported.
    EXPECT_EQ(webView->request().url, "file:///pages/second.html");
}

TEST_F(LegacyWebViewTest, ThePagesContentSizeAndScrollingReachTheScrollView) {
    page.setPageContentSize({320, 90});
    page.scrollPage({0, 10});
    settle();
    EXPECT_EQ(webView->scrollView().contentSize(), (platform::Size{320, 90}));
    EXPECT_EQ(webView->scrollView().contentOffset(), (platform::Point{0, 10}));
    // An offset that came from the page is not sent back to it; otherwise each scroll would echo
    // between the two.
    EXPECT_TRUE(page.scrollOffsetsSet().empty());
    webView->scrollView().setContentOffset({0, 0});
    // An offset set on the scroll view does go to the page, once.
    EXPECT_THAT(page.scrollOffsetsSet(), ElementsAre(platform::Point{0, 0}));
}

TEST_F(LegacyWebViewTest, ALocalPageLoadsOnlyItsOwnFilesAndOnlyItIsAnswered) {
    webView->loadRequest(WebRequest("file:///pages/Input.html"));
    settle();
    // Each address with whether it may load. The page shown lies in the folder pages, so a
    // fragment of it or a file in a subfolder may. The encoded slash in "..%2f" is taken as a real
    // one, and that path climbs out of the folder.
    const std::pair<std::string, bool> cases[] = {
        {"file:///pages/Input.html#x", true},
        {"file:///pages/sub/other.html", true},
        {"file:///pages/..%2fsecret.html", false},
        {"file:///secret.html", false},
        {"https://example.invalid/", false},
        {"about:blank", false},
    };
    for (const auto& [url, loads] : cases) {
        // Cleared each round, so that the first entry belongs to this address.
        delegate.events.clear();
        page.navigate(url);
        settle();
        ASSERT_FALSE(delegate.events.empty()) << url;
        EXPECT_EQ(delegate.events.front(), "should " + url) << "the delegate is asked first";
        // The delegate allows everything in this test, so a cancel here comes from the view's own
        // rule, applied after the delegate was asked.
        EXPECT_EQ(page.navigations().back().decision,
                  loads ? platform::web::NavigationDecision::allow : platform::web::NavigationDecision::cancel)
            << url;
    }
    EXPECT_TRUE(delegate.failures.empty()) << "a refused navigation is no failure";
    page.clearCalls();
    webView->evaluateJavaScriptWithoutWaiting("replaceInput('x')");
    EXPECT_THAT(page.calls(), ElementsAre("replaceInput('x')"));
    // The engine notes apart the calls a caller waited for, so this tells the two ways of running
    // a script from each other.
    EXPECT_TRUE(page.waitedCalls().empty()) << "the caller waited for the page";

    // Another page shown: no script runs in it, whichever way it is handed over, and nothing of it
    // is heard.
    page.changeURLWithoutNavigation("https://evil.invalid/");
    // An answer stands ready, so the empty text below means that the script was not run, not that
    // the page had nothing to say.
    page.answer("getExpression()", json("x+1"));
    page.clearCalls();
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("getExpression()"), "");
    webView->evaluateJavaScriptWithoutWaiting("replaceInput('x')");
    EXPECT_TRUE(page.calls().empty());
    delegate.events.clear();
    page.navigate("bridge://input/ready");
    settle();
    // Unlike the refused addresses above, this one is cancelled without the delegate being asked,
    // because the page that made it is not the local one.
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_EQ(page.navigations().back().decision, platform::web::NavigationDecision::cancel);
}

}  // namespace
