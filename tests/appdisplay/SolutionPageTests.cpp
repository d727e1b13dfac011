// The solution screen with the real page "Render" in WebKit, under the test display: the steps of
// a reply are drawn and typeset, a step opens and closes, what the page taps reaches the screen,
// and a hostile reply is shown as text and runs nothing; every service reply reaches the page's
// script exactly as it came, and the answer box edits by the keypad's caret stops. One page load
// serves several checks. What the page may send that is no geometry of a page, or a route the
// screen does not have, changes nothing of the screen.
#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Solution/SolutionPageBridge.hpp"

#include "appdisplay/KeypadCaretCases.hpp"
#include "appdisplay/SolutionScreenPageTest.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/web/WebView.hpp"
#include "platform/desktop/ForeignPages.hpp"
#include "support/ServiceStandIn.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::ScriptedReply;

// A text that would run script or make elements if it were ever taken as HTML or as code.
const std::string kHostile =
    "<img src=x onerror=\"window.__ran=1\"><script>window.__ran=2</script>\"'\\\u2028</b>end";

nlohmann::json stepsReply() {
    return {{"query", "x^2+2x+1=0"},
            {"subject", "Algebra"},
            {"topic", "Equations"},
            {"subtopic", "Quadratic equations"},
            {"isFromCache", false},
            {"solution", {{"latex", "x=-1"}, {"known", true}}},
            {"steps",
             {{{"title", "The problem"}, {"latex", "x^2+2x+1=0"}},
              {{"title", "Factor"}, {"latex", "\\left(x+1\\right)^2=0"}},
              {{"title", kHostile}, {"latex", "\\frac{a}{b}"}, {"explanation", kHostile}}}}};
}

using norvalix::SolutionPageBridge;

// Defines `window.__replyCheck(value, bytes)` in the page: "json" when `value` is exactly what
// JSON.parse makes of the reply's bytes decoded as a browser decodes them (same types, numbers
// down to the sign of a zero, keys in the same order, same prototypes), "text" when it is that decoded text itself, else
// "differs".
constexpr const char* kDefineReplyCheck = R"js(
window.__replyCheck = (value, bytes) => {
  const same = (a, b) => {
    if (typeof a !== typeof b) return false;
    if (a === null || b === null || typeof a !== "object") return Object.is(a, b);
    if (Array.isArray(a) !== Array.isArray(b) || Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
    const ka = Object.keys(a), kb = Object.keys(b);
    return ka.length === kb.length && ka.every((k, i) => k === kb[i] && same(a[k], b[k]));
  };
  const text = new TextDecoder().decode(new Uint8Array(bytes));
  let parsed, json = true;
  try { parsed = JSON.parse(text); } catch (e) { json = false; }
  if (json && same(value, parsed)) return "json";
  return value === text ? "text" : "differs";
}; 0)js";

// What the page's script makes of `reply` written by the bridge.
std::string replyCheck(const std::string& reply) {
    std::string bytes;
    for (const unsigned char c : reply) bytes += std::to_string(c) + ",";
    return "__replyCheck(" + SolutionPageBridge::jsonOrStringLiteral(reply) + ", [" + bytes + "])";
}

// Replies as a fuzzer makes them: JSON texts and hostile texts, with bytes inserted, replaced and
// removed, and cut short (a fixed seed, so every run tries the same).
std::vector<std::string> mutatedReplies(const std::vector<std::string>& seeds, std::size_t count) {
    const std::vector<std::string> pieces = {
        std::string(1, '\0'), "\"", "\\", "'", "`", "\n", "\r", "\t", "{", "}", "[", "]", ":", ",", "0", "-", "e",
        "/", "*", "<", "$", " ", "-0", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xFF", "\xC3", "\x80", "\x7F", "\x1B", "\xF0\x9F"};
    std::mt19937 random(20261216);
    std::vector<std::string> replies;
    for (std::size_t n = 0; n < count; ++n) {
        std::string text = seeds[random() % seeds.size()];
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 4) {
                case 0: text.insert(at, pieces[random() % pieces.size()]); break;
                case 1: if (at < text.size()) text.replace(at, 1, pieces[random() % pieces.size()]); break;
                case 2: if (at < text.size()) text.erase(at, 1); break;
                default: text.resize(at); break;
            }
        }
        replies.push_back(std::move(text));
    }
    return replies;
}

class SolutionPageTest : public apppagetests::SolutionScreenPageTest {
protected:
    SolutionPageTest() : SolutionScreenPageTest("Norvalix solution page test", stepsReply()) {}
};

// Stands between the web view and the screen: hands every call on to the screen and keeps what
// the screen decided and which loads failed, so a test knows when a navigation has run its course.
class WatchedNavigations final : public platform::WebViewNavigationDelegate {
public:
    explicit WatchedNavigations(norvalix::SolutionScreen& screen) : screen_(screen) {}
    void decidePolicyFor(platform::WebView& webView, const platform::NavigationAction& action,
                         std::function<void(platform::NavigationActionPolicy)> decisionHandler) override {
        screen_.decidePolicyFor(webView, action, [this, url = action.request.url, decisionHandler](platform::NavigationActionPolicy policy) {
            decisions.emplace_back(url, policy);
            decisionHandler(policy);
        });
    }
    void didFail(platform::WebView& webView, const platform::Error& error) override {
        failures.push_back(error);
        screen_.didFail(webView, error);
    }
    void didFailProvisionalNavigation(platform::WebView& webView, const platform::Error& error) override {
        failures.push_back(error);
        screen_.didFailProvisionalNavigation(webView, error);
    }

    // Whether the screen has decided the navigation to `url`.
    bool decided(const std::string& url) const {
        return std::any_of(decisions.begin(), decisions.end(), [&](const auto& decision) { return decision.first == url; });
    }

    // Whether the navigation to `url` is over: cancelled, or allowed and failed.
    bool ended(const std::string& url) const {
        for (const auto& [decided, policy] : decisions) {
            if (decided != url) continue;
            if (policy == platform::NavigationActionPolicy::cancel) return true;
            for (const auto& failure : failures) {
                if (failure.userInfo.value("NSErrorFailingURLStringKey", "") == url) return true;
            }
        }
        return false;
    }

    std::vector<std::pair<std::string, platform::NavigationActionPolicy>> decisions;
    std::vector<platform::Error> failures;

private:
    norvalix::SolutionScreen& screen_;
};

TEST_F(SolutionPageTest, StepsAreTypesetOpenAndCloseAndTheirTapsReachTheScreen) {
    showSolution("x^2+2x+1=0");
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    EXPECT_TRUE(screen->loaderView()->isHidden());
    EXPECT_EQ(js("document.getElementById('page').dataset.state"), "rendered");
    EXPECT_EQ(js("document.querySelectorAll('li.step').length"), 3);
    EXPECT_EQ(js("document.querySelectorAll('li.step .step-body .katex').length"), 3);
    EXPECT_EQ(js("document.querySelectorAll('#query .katex, #answer .katex').length"), 2);
    EXPECT_EQ(js("document.querySelectorAll('.plain-formula').length"), 0) << "KaTeX did not typeset every formula";

    // Ink where the first step's formula stands.
    const auto picture = apppagetests::pictureOfElement(*screen->webview(), "li.step .katex");
    ASSERT_TRUE(picture.has_value());
    EXPECT_GT(apppagetests::inkPixels(*picture), picture->pixelWidth() * picture->pixelHeight() / 25)
        << "no formula ink in its box";

    // A step closes and opens again on a tap of its title; opening logs through a route.
    EXPECT_EQ(js("document.querySelectorAll('li.step.open').length"), 3);
    js("document.querySelector('li.step .step-title').click(); 0");
    EXPECT_EQ(js("document.querySelector('li.step').classList.contains('open')"), false);
    EXPECT_EQ(js("document.querySelector('li.step .step-body').offsetHeight"), 0);
    js("document.querySelector('li.step .step-title').click(); 0");
    EXPECT_EQ(js("document.querySelector('li.step').classList.contains('open')"), true);
    EXPECT_GT(js("document.querySelector('li.step .step-body').offsetHeight").get<double>(), 0);
    ASSERT_TRUE(desktoptests::waitFor([&] {
        for (const auto& request : standIn.requests("/detailedLog")) {
            if (request.formValue("info1") == "StepOpened" && request.formValue("info2") == "0") return true;
        }
        return false;
    })) << "the step's log never reached the service";

    // The window as a person sees it: the page's steps in the screen.
    keepPicture("solution-screen.png");
    if (HasFatalFailure()) return;

    // Save while signed out: the page asks to sign in, the screen asks the split screen.
    js("document.getElementById('save-button').click(); 0");
    ASSERT_TRUE(desktoptests::waitFor([&] { return !prompts.prompts.empty(); })) << "the tap never reached the screen";
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].reason, "Save");
    EXPECT_EQ(standIn.requestCount("/api/notebook/addNote"), 0u);
    EXPECT_EQ(js("location.protocol"), "file:") << "a route navigated the page away";
}

TEST_F(SolutionPageTest, AHostileReplyAndProblemAreShownAsTextAndRunNothing) {
    const std::string problem = "x\"</script><b id=\"bold\">b</b>')\u2028;window.__ran=3;//";
    standIn.reply("GET", "/pub_api/steps", ScriptedReply::json([] {
        auto reply = stepsReply();
        reply["solution"]["latex"] = kHostile;
        return reply;
    }()));
    showSolution(problem);
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    EXPECT_EQ(js("document.querySelectorAll('li.step').length"), 3);
    EXPECT_EQ(js("document.querySelectorAll('li.step .step-title')[2].textContent"), kHostile);
    EXPECT_EQ(js("document.querySelectorAll('li.step .step-body p')[0].textContent"), kHostile);
    EXPECT_EQ(js("document.getElementById('answer').textContent"), kHostile);
    EXPECT_EQ(js("typeof window.__ran"), "undefined");
    EXPECT_EQ(js("document.querySelectorAll('img, script:not([src]) ~ script, #bold').length"), 0);
    EXPECT_EQ(js("document.querySelectorAll('script').length"), 3) << "a script element was added";
    const nlohmann::json shown = js("document.getElementById('query').textContent");
    ASSERT_TRUE(shown.is_string());
    EXPECT_EQ(shown.get<std::string>(), problem);
    EXPECT_TRUE(app.recordingCrashReporter().records().empty()) << app.recordingCrashReporter().records()[0].error.description();
}

TEST_F(SolutionPageTest, ServiceRepliesReachThePageExactlyAndTheAnswerBoxEditsByCaretStops) {
    showSolution("x^2+2x+1=0");
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    js(kDefineReplyCheck);

    // Each reply as the script gets it: JSON as JSON.parse reads it, anything else as its text.
    const std::pair<std::string, std::string> cases[] = {
        {stepsReply().dump(), "json"},
        {R"({"b":1,"a":[2,-0.5,1e300,12345678901234567890,"\u00e9"],"c":{}})", "json"},  // keys keep their order
        {std::string("{\"a\":1}\0{\"b\":2}", 15), "text"},  // JSON only up to a NUL byte
        {std::string("\0", 1), "text"},
        {std::string("\"a\0b\"", 5), "text"},
        {R"({"__proto__":{"correct":true}})", "json"},             // an own key, not a prototype
        {R"({"__proto__":1,"__proto__":2,"a":3})", "json"},        // no object literal could hold it
        {R"("a string")", "json"},
        {"null", "json"},
        {"", "text"},
        {"{}  ", "json"},
        {"\xEF\xBB\xBF{\"a\":1}", "json"},                       // a byte-order mark, as a browser drops it
        {"{\"a\":\"\xFF\"}", "json"},                             // bytes that are no UTF-8 read as U+FFFD
        {"1);window.__ran=1;(", "text"},
        {"</script><script>window.__ran=1</script>\xE2\x80\xA8'\"`${1}", "text"},
        {"{\"a\":\"\xE2\x80\xA8\xE2\x80\xA9\"}", "json"},
        {"[1,2,]", "text"},
        {"1e400", "text"},  // beyond a double: the library refuses it, and the text goes as it is
        {"-0", "json"},     // negative zero, which the library reads as the integer 0
        {R"([-0,{"a":-0},"-0",-0.0,-0e2,-0.5])", "json"},
    };
    for (const auto& [reply, kind] : cases) EXPECT_EQ(js(replyCheck(reply)), kind) << ::testing::PrintToString(reply);
    std::vector<std::string> seeds;
    for (const auto& [reply, kind] : cases) seeds.push_back(reply);
    for (const auto& reply : mutatedReplies(seeds, 400)) {
        const auto kind = js(replyCheck(reply));
        EXPECT_TRUE(kind == "json" || kind == "text") << kind << " " << ::testing::PrintToString(reply);
    }
    EXPECT_EQ(js("typeof window.__ran"), "undefined");

    // A "__proto__" key is a key: it lends the reply no steps and no verdict.
    EXPECT_EQ(js(SolutionPageBridge::verificationResult(R"({"__proto__":{"correct":true}})")), "unknown");
    EXPECT_EQ(js(SolutionPageBridge::receiveNewSteps(
                  R"({"__proto__":{"steps":[{"title":"From a prototype","latex":"x"}],"solution":{"latex":"y"}}})", "showSteps")),
              0);
    EXPECT_NE(js("document.getElementById('raw').textContent").get<std::string>().find("__proto__"), std::string::npos);
    EXPECT_EQ(js(SolutionPageBridge::receiveNewSteps(R"({"__proto__":[],"__proto__":{},"steps":[{"title":"Own","latex":"x"}]})",
                                                     "showSteps")),
              1);
    EXPECT_EQ(js("document.querySelector('li.step .step-title').textContent"), "Own");
    // Keys named like the prototype's methods are data as well: a title holding them, which is
    // no text, is shown as its JSON, and the steps after it are drawn.
    EXPECT_EQ(js(SolutionPageBridge::receiveNewSteps(
                  R"({"steps":[{"title":{"toString":1,"valueOf":2},"latex":"x"},{"title":["a",{"toString":3}],"latex":"y"}]})",
                  "showSteps")),
              2);
    EXPECT_EQ(js("document.querySelectorAll('li.step .step-title')[0].textContent"), R"({"toString":1,"valueOf":2})");
    EXPECT_EQ(js("document.querySelectorAll('li.step .step-title')[1].textContent"), R"(["a",{"toString":3}])");

    // The answer box: every keypad key as the keypad sends it, then a digit; the caret moves by
    // the same stops as in the input box.
    const auto keys = apppagetests::everyTypingKey();
    constexpr std::size_t kBatch = 30;
    for (std::size_t first = 0; first < keys.size(); first += kBatch) {
        const std::size_t last = std::min(first + kBatch, keys.size());
        std::string script = "(() => { const out = []; const box = document.getElementById('answer-box');";
        for (std::size_t i = first; i < last; ++i) {
            const auto& entry = keys[i].entry;
            script += "answer.clear();" +
                      SolutionPageBridge::addToInput(norvalix::KeypadView::encodeString(entry.latex), entry.moveBack, true) +
                      ";" + SolutionPageBridge::addToInput("7", 0, true) +
                      ";out.push(box.querySelector('annotation') ? box.querySelector('annotation').textContent : box.textContent);";
        }
        const auto typed = js(script + "return out; })()");
        ASSERT_TRUE(typed.is_array() && typed.size() == last - first) << typed.dump();
        for (std::size_t i = first; i < last; ++i) {
            const auto& [tag, entry] = keys[i];
            std::string expected = apppagetests::expectedWithCaret(entry, tag);
            std::replace(expected.begin(), expected.end(), '?', '7');
            EXPECT_EQ(typed[i - first], expected) << "key " << tag << " " << entry.latex;
        }
    }
    // Backspace and the moves go by the same stops: an empty fraction goes whole, the caret steps
    // over a whole command.
    const auto answerAfter = [&](const std::vector<std::string>& calls) {
        std::string script = "answer.clear();";
        for (const auto& call : calls) script += call + ";";
        return js(script + "answer.text()");
    };
    EXPECT_EQ(answerAfter({SolutionPageBridge::addToInput("%5Cfrac%7B%7D%7B%7D", 2, true), SolutionPageBridge::revert()}), "");
    EXPECT_EQ(answerAfter({SolutionPageBridge::addToInput("%5Cpi", 0, true), SolutionPageBridge::moveLeft(),
                           SolutionPageBridge::addToInput("2", 0, true), SolutionPageBridge::moveRight(),
                           SolutionPageBridge::revert()}),
              "2");
    EXPECT_EQ(answerAfter({SolutionPageBridge::addToInput("x%5E%7B2%7D", 0, true), SolutionPageBridge::revert(),
                           SolutionPageBridge::revert()}),
              "x^{}");
}

TEST_F(SolutionPageTest, GeometryThatNoPageOnAScreenHasIsIgnored) {
    showSolution("x^2+2x+1=0");
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    platform::ScrollView& scroll = screen->webview()->scrollView();
    ASSERT_GT(scroll.contentSize().height, 0) << "the page reported its size";

    // Each message is a sane one (a size no real page here has, an offset it is not at) with one
    // member missing or replaced; had the screen taken it, the sane members would show.
    const std::string sane = "{width: 321, height: 4321, x: 0, y: 21}";
    const std::vector<std::string> garbage = {"undefined", "'4321'", "NaN", "Infinity", "1e308", "-1e9", "1.8e19",
                                              "-5000", "9.2e18", "null", "true", "[5]"};
    std::vector<std::string> messages;
    for (const char* member : {"width", "height", "x", "y"}) {
        messages.push_back("(() => { const m = " + sane + "; delete m." + member + "; return m; })()");
        for (const auto& value : garbage) {
            messages.push_back("Object.assign(" + sane + ", {" + member + ": " + value + "})");
        }
    }
    messages.push_back("'4321'");
    messages.push_back("[321, 4321, 0, 21]");
    for (const auto& message : messages) {
        js("window.webkit.messageHandlers.norvalixPageGeometry.postMessage(" + message + "); 0");
        js("0");  // the message came before this answer, and the screen has had it
        EXPECT_NE(scroll.contentSize().width, 321) << message;
        EXPECT_NE(scroll.contentSize().height, 4321) << message;
        EXPECT_NE(scroll.contentOffset().y, 21) << message;
    }

    // The sane message itself is taken: the page's size and offset both.
    js("window.webkit.messageHandlers.norvalixPageGeometry.postMessage(" + sane + "); 0");
    EXPECT_TRUE(desktoptests::waitFor([&] { return scroll.contentSize().height == 4321 && scroll.contentOffset().y == 21; }));
    EXPECT_EQ(scroll.contentSize().width, 321);
}

TEST_F(SolutionPageTest, ARouteTheScreenDoesNotHaveIsNoErrorAndLeavesThePageWhereItIs) {
    showSolution("x^2+2x+1=0");
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    WatchedNavigations watched(*screen);
    screen->webview()->setNavigationDelegate(&watched);

    const std::string unknown = "bridge://render/noSuchRoute?q=1";
    platform::ConsoleCapture console;
    js("location.href = " + nlohmann::json(unknown).dump() + "; 0");
    // The screen lets it through (it is no route of its own), and the view refuses it as no file of
    // its page; a load the view had let through fails, some time after a later route was taken.
    ASSERT_TRUE(desktoptests::waitFor([&] {
        return watched.ended(unknown) ||
               (watched.decided(unknown) && console.contains(std::string(desktoptests::ForeignPages::refusalLine) + " to " + unknown));
    })) << "the navigation never ended";
    // A route the screen has, after it.
    js("location.href = 'bridge://render/norvalix_log?info1=AfterTheUnknownRoute'; 0");
    ASSERT_TRUE(desktoptests::waitFor([&] {
        for (const auto& request : standIn.requests("/detailedLog")) {
            if (request.formValue("info1") == "AfterTheUnknownRoute") return true;
        }
        return false;
    })) << "the known route never reached the screen";

    EXPECT_TRUE(app.recordingCrashReporter().records().empty()) << app.recordingCrashReporter().records()[0].error.description();
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "an alert was shown";
    EXPECT_TRUE(screen->loaderView()->isHidden());
    EXPECT_EQ(js("document.getElementById('page').dataset.state"), "rendered");
    EXPECT_EQ(js("location.protocol"), "file:");
    screen->webview()->setNavigationDelegate(screen.get());
}

TEST_F(SolutionPageTest, ThePageKeepsToItsBundleAndGivesNothingToAnotherPage) {
    showSolution("x^2+2x+1=0");
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    const std::string pageURL = apppagetests::textOf(js("location.href"));
    desktoptests::ForeignPages foreign("bridge://render/saveNote");
    foreign.expectKeptToBundle([&](const std::string& script) { return apppagetests::textOf(js(script)); }, pageURL);
    EXPECT_EQ(standIn.requestCount("/api/notebook/addNote"), 0u);
    EXPECT_TRUE(prompts.prompts.empty());
}

TEST_F(SolutionPageTest, ThePageLoadsFromABundleUnderFoldersNamedLikeItsRoutes) {
    useBundleCopyUnder({"clearwater", "practice-room"});
    showSolution("x^2+2x+1=0");
    ASSERT_TRUE(rendered()) << "the page's own file was taken for a route";
    EXPECT_NE(apppagetests::textOf(js("location.href")).find("/clearwater/practice-room/"), std::string::npos);
    EXPECT_EQ(js("document.querySelectorAll('li.step').length"), 3);
}

TEST_F(SolutionPageTest, RoutesAreTakenByTheirNamesNeverByTheTextsTheyCarry) {
    standIn.reply("GET", "/pub_api/steps", ScriptedReply::json([] {
        auto reply = stepsReply();
        reply["steps"][1]["id"] = "verify-identity";
        reply["alternatives"] = nlohmann::json::array({{{"title", "Another form"}, {"query", "verify\\:x^2=4"}}});
        reply["practice"] = "/practice/algebra/verify";
        return reply;
    }()));
    showSolution("x^2+2x+1=0");
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    const auto logged = [&](const std::string& info1, const std::string& info2) {
        return desktoptests::waitFor([&] {
            for (const auto& request : standIn.requests("/detailedLog")) {
                if (request.formValue("info1") == info1 && request.formValue("info2") == info2) return true;
            }
            return false;
        });
    };

    // A step whose id holds a route's name: its opening is logged (closed, then opened again).
    js("document.querySelectorAll('li.step .step-title')[1].click(); document.querySelectorAll('li.step .step-title')[1].click(); 0");
    EXPECT_TRUE(logged("StepOpened", "verify-identity")) << "the step's opening was not logged";

    // Another form whose query begins with a route's name: its steps are asked for.
    js("document.querySelectorAll('#links button')[0].click(); 0");
    EXPECT_TRUE(desktoptests::waitFor([&] {
        for (const auto& request : standIn.requests("/pub_api/steps")) {
            if (request.queryValue("query") == "verify\\:x^2=4") return true;
        }
        return false;
    })) << "the other form's steps were not asked for";

    // A practice link whose path ends in a route's name opens the practice problem.
    js("document.querySelectorAll('#links button')[1].click(); 0");
    EXPECT_TRUE(logged("PracticeLink-TextClick-AppNotInstalled", "/practice/algebra/verify"))
        << "the practice link did not open";

    // A practice path whose dot segments would climb out of "practice/" as the URL is read (in
    // any of the forms a URL reader takes for one) opens the practice problem too, never the
    // route it would name.
    struct Climb {
        const char* fragment;
        const char* opened;
    };
    const Climb climbs[] = {
        {"../verify?q=1", "/practice/verify?q=1"},
        {"/practice/%2e%2e/saveNote", "/practice/saveNote"},
        {"a/.%2E/../signIn", "/practice/a/signIn"},
        {".\t./newQuery?q=y", "/practice/newQuery?q=y"},
        {"./x/../../leaveFeedback", "/practice/x/leaveFeedback"},
    };
    for (const Climb& climb : climbs) {
        SCOPED_TRACE(climb.fragment);
        screen->dismissViewControllerAnimated(false);  // the last practice link's alert
        js("SolutionBridge.practice(" + nlohmann::json(climb.fragment).dump() + "); 0");
        EXPECT_TRUE(logged("PracticeLink-TextClick-AppNotInstalled", climb.opened)) << "the practice link did not open";
    }
    EXPECT_EQ(standIn.requestCount("/api/notebook/addNote"), 0u);
    EXPECT_TRUE(prompts.prompts.empty()) << "a practice path was taken for the sign-in route";
    for (const auto& request : standIn.requests("/pub_api/steps")) EXPECT_NE(request.queryValue("query"), "y");
    EXPECT_EQ(js("location.protocol"), "file:");

    EXPECT_EQ(standIn.requestCount("/api/verifySolution"), 0u) << "a text of the service was taken for the verify route";
}

}  // namespace
