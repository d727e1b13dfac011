/*
 * Runs a live WebKit engine and checks what reaches its caller, its client and the page. A test
 * loads a page from a text or a file, acts on it through script or the engine, then turns the main
 * loop with waitFor until the expected answer arrives, because most outcomes come asynchronously.
 * The recording client gathers requests, failures, sizes and offsets, and its counts grow over a
 * test, so checks compare with a count taken earlier or clear the list first. Where nothing should
 * happen, a short waitFor is expected to time out. The file tests derive from the same fixture and
 * add a readable folder with a forbidden one beside it.
 */
#include "platform/desktop/WebKitPageEngine.hpp"

#include "WebKitTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform::desktop {
namespace {

using namespace std::chrono_literals;
using desktoptests::fileURL;
using desktoptests::waitFor;
using desktoptests::writeFile;
using web::NavigationDecision;
using web::NavigationType;
using web::ScriptResult;

class WebKitPageEngineTest : public desktoptests::WebKitEngineTest {};

TEST_F(WebKitPageEngineTest, EvaluateTurnsScriptValuesIntoJSONAndExceptionsIntoErrors) {
    ASSERT_TRUE(loadHTML("<html><body><p id='p'>hello</p></body></html>"));

    struct Case {
        const char* script;
        nlohmann::json expected;
    };
    const Case cases[] = {
        {"6 * 7", 42},
        {"1.5 + 1", 2.5},
        {"-0.25", -0.25},
        {"document.getElementById('p').textContent + ' page'", "hello page"},
        {"'quote \" and \\\\ backslash and \\u2028'", "quote \" and \\ backslash and \u2028"},
        {"true", true},
        {"({ name: 'x', list: [1, 'two', null], nested: { ok: false } })",
         {{"name", "x"}, {"list", {1, "two", nullptr}}, {"nested", {{"ok", false}}}}},
        {"[1, 'two', [3]]", nlohmann::json::array({1, "two", nlohmann::json::array({3})})},
        {"[]", nlohmann::json::array()},
        {"undefined", nullptr},
        {"null", nullptr},
        {"void document.title", nullptr},
    };
    for (const Case& c : cases) {
        ScriptResult result = evaluated(c.script);
        // The streamed message runs only when the assertion fails, so std::get<Error> is not
        // reached while the result holds a value.
        ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result))
            << c.script << ": " << std::get<Error>(result).description();
        EXPECT_EQ(std::get<nlohmann::json>(result), c.expected) << c.script;
        // nlohmann compares 42 and 42.0 as equal, so the equality above would not notice an
        // integer that came back as a floating-point number.
        if (c.expected.is_number_integer()) {
            EXPECT_TRUE(std::get<nlohmann::json>(result).is_number_integer()) << c.script;
        }
    }

    ScriptResult thrown = evaluated("throw new Error('the page broke')");
    ASSERT_TRUE(std::holds_alternative<Error>(thrown));
    const Error& error = std::get<Error>(thrown);
    EXPECT_EQ(error.domain, web::javaScriptErrorDomain);
    EXPECT_EQ(error.code, web::javaScriptExceptionOccurred);
    EXPECT_NE(error.localizedDescription().find("the page broke"), std::string::npos) << error.description();

    // A script that does not even parse is reported with the same code as one that throws while
    // running.
    ScriptResult syntax = evaluated("this is not javascript");
    ASSERT_TRUE(std::holds_alternative<Error>(syntax));
    EXPECT_EQ(std::get<Error>(syntax).code, web::javaScriptExceptionOccurred);
}

// Each argument (a text, a number, an object of them) reaches the function as the JavaScript
// value of its JSON, and what the function returns (or the promise it returns settles on) comes
// back; arguments no page can take fail the call before anything of it runs.
TEST_F(WebKitPageEngineTest, AFunctionGetsItsArgumentsAsTheirValuesAndItsResultComesBack) {
    ASSERT_TRUE(loadHTML("<html><body></body></html>"));
    // Calls the function and turns the loop until its outcome arrives. On a timeout the
    // expectation is recorded and an Error with code 0 is returned, so the caller gets a result to
    // test instead of an empty optional.
    const auto called = [&](const std::string& body, nlohmann::json arguments) {
        std::optional<ScriptResult> result;
        engine->callFunction(body, std::move(arguments), [&](ScriptResult value) { result = std::move(value); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << body;
        return result.value_or(ScriptResult(Error::withDescription("test", 0, "no outcome")));
    };

    // The text mixes characters that would end or break a string literal if it were pasted into a
    // script, plus one beyond the 16-bit range. The large number is 2 to the power of 53, up to
    // which a JavaScript number holds every integer exactly.
    const nlohmann::json arguments = {
        {"text", "quote \" and \\ backslash, ' and \u2028\u2029 and </script> and \u00e9\U0001F600"},
        {"empty", ""},
        {"whole", -42},
        {"large", 9007199254740992LL},
        {"fraction", 2.5},
        {"nested", {{"count", 3}, {"inner", {{"deep", "x"}}}}},
    };
    // Each parameter's own type, as the page sees it, beside its value.
    const ScriptResult echoed = called(
        "return {text, empty, whole, large, fraction, nested, types: [typeof text, typeof whole, typeof nested]};",
        arguments);
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(echoed)) << std::get<Error>(echoed).description();
    // The function returns its parameters under their own names, so the expected object is the
    // arguments themselves plus the list of types.
    nlohmann::json expected = arguments;
    expected["types"] = {"string", "number", "object"};
    EXPECT_EQ(std::get<nlohmann::json>(echoed), expected);

    // A large text arrives whole.
    const std::string large(2'000'000, 'z');
    // The length and the last three letters together show that nothing was cut off, without
    // sending two million characters back.
    EXPECT_EQ(std::get<nlohmann::json>(called("return rows.length + ':' + rows.slice(-3);", {{"rows", large}})), "2000000:zzz");
    // The body may use await, and the call completes with what the promise settles on, here 21 * 2
    // after a timer turn.
    EXPECT_EQ(std::get<nlohmann::json>(called("return await new Promise(r => setTimeout(() => r(x * 2), 0));", {{"x", 21}})), 42);
    EXPECT_EQ(std::get<nlohmann::json>(called("window.ranWith = a;", {{"a", 1}})), nullptr) << "no return: undefined";

    ScriptResult thrown = called("throw new Error('the function broke');", nlohmann::json::object());
    ASSERT_TRUE(std::holds_alternative<Error>(thrown));
    EXPECT_EQ(std::get<Error>(thrown).code, web::javaScriptExceptionOccurred);

    struct Refused {
        const char* name;
        nlohmann::json arguments;
    };
    // Booleans, null and arrays are refused as arguments, and the check goes down into nested
    // objects and keys. The NUL text is built with its length, 3 + 1 + 6 = 10, because a plain C
    // string would end at the NUL. "\xc3" opens a two-byte UTF-8 sequence that never continues.
    const Refused refused[] = {
        {"no object", nlohmann::json::array({1})},
        {"a Boolean", {{"a", true}}},
        {"null", {{"a", nullptr}}},
        {"an array", {{"a", nlohmann::json::array({"x"})}}},
        {"a text that is no UTF-8", {{"a", "bad \xff byte"}}},
        {"a NUL in a nested text", {{"a", {{"b", std::string("nul\0inside", 10)}}}}},
        {"a key that is no UTF-8", {{"\xc3", 1}}},
    };
    for (const Refused& r : refused) {
        ScriptResult result = called("window.refusedRan = true;", r.arguments);
        ASSERT_TRUE(std::holds_alternative<Error>(result)) << r.name;
        EXPECT_EQ(std::get<Error>(result).domain, web::javaScriptErrorDomain) << r.name;
        EXPECT_EQ(std::get<Error>(result).code, web::javaScriptInvalidArguments) << r.name;
    }
    // The error alone would not prove that the body stayed unrun, so the page is asked for the
    // mark the body would have left.
    EXPECT_EQ(value("window.refusedRan === undefined"), true) << "no refused function ran";
}

TEST_F(WebKitPageEngineTest, EvaluateCompletesOnceOnTheMainQueueAndNotFromInsideTheCall) {
    ASSERT_TRUE(loadHTML("<html><body></body></html>"));
    int completions = 0;
    engine->evaluate("1", [&](ScriptResult) { ++completions; });
    // The loop has not turned since the call, so a count above zero could only come from a
    // completion run inside evaluate.
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(waitFor([&] { return completions > 0; }));
    // Waits for a second completion and expects to time out.
    EXPECT_FALSE(waitFor([&] { return completions > 1; }, 100ms)) << "exactly once";
}

// An outcome goes to its caller from the loop as it arrives, except while an evaluateNow waits:
// then it runs after that call has returned, as main-queue work.
TEST_F(WebKitPageEngineTest, AnOutcomeArrivingWhileAnEvaluateNowWaitsRunsAfterThatCall) {
    ASSERT_TRUE(loadHTML("<html><body></body></html>"));
    std::vector<std::string> order;
    engine->evaluate("'first'", [&](ScriptResult result) { order.push_back(std::get<nlohmann::json>(result).get<std::string>()); });
    // The page answers in order: the first outcome arrives while the second call waits.
    ScriptResult now = engine->evaluateNow("'second'");
    // Pushed before the loop turns again. If the first outcome had been delivered during the wait
    // inside evaluateNow, "first" would already be in the list.
    order.push_back(std::get<nlohmann::json>(now).get<std::string>());
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));

    engine->evaluate("window.ran = true", {});  // nobody waits: the page still runs it
    EXPECT_EQ(value("window.ran === true"), true);
}

// Leaves a navigation decision, an evaluation, a snapshot and a load all pending, destroys the
// engine, and checks that neither the callbacks nor the client hear of them afterwards.
TEST_F(WebKitPageEngineTest, AnEngineThatGoesDropsWhatIsInFlight) {
    desktoptests::TestWindow window(engine->widget(), 120, 90);
    ASSERT_TRUE(loadHTML("<html><body><a id='link' href='norvalix-test://later'>go</a></body></html>"));

    // The client holds on to a navigation's decision without answering.
    std::function<void(NavigationDecision)> keptDecision;
    // Stores the decision callback instead of calling it, which keeps the navigation undecided for
    // as long as the test wants.
    struct HoldingClient final : desktoptests::RecordingClient {
        void decideNavigation(const web::NavigationRequest&, std::function<void(NavigationDecision)> decide) override {
            *kept = std::move(decide);
        }
        // Points at a variable of the test, so the callback can still be called once the engine is
        // gone.
        std::function<void(NavigationDecision)>* kept = nullptr;
    } holding;
    holding.kept = &keptDecision;
    // The client is passed by pointer and is a local of this test; the engine is reset below while
    // it still exists.
    engine->setClient(&holding);
    value("document.getElementById('link').click(); 0");
    ASSERT_TRUE(waitFor([&] { return keptDecision != nullptr; }));

    bool lateCompletion = false;
    // From here to the reset the test does not turn the loop itself, so these requests are still
    // unanswered when the engine goes.
    engine->evaluate("2", [&](ScriptResult) { lateCompletion = true; });
    engine->snapshot(Rect{0, 0, 10, 10}, 1, [&](std::optional<Image>, std::optional<Error>) { lateCompletion = true; });
    engine->loadHTMLString("<p>next</p>", "");
    engine.reset();

    keptDecision(NavigationDecision::allow);  // answered after the engine went: nothing happens
    keptDecision = nullptr;
    // A start or finish would mean that the load begun just before the reset, or the navigation
    // allowed after it, still reached the client.
    EXPECT_FALSE(waitFor([&] { return lateCompletion || holding.starts > 0 || holding.finishes > 0; }, 300ms));
}

TEST_F(WebKitPageEngineTest, WithJavaScriptOffThePagesScriptsStayStillButTheAppsRun) {
    // Set before the load, so that the page's own script meets the setting when it is parsed.
    engine->setJavaScriptEnabled(false);
    ASSERT_TRUE(loadHTML("<html><head><script>document.title = 'script ran';</script></head>"
                         "<body style='margin:0'><div style='height:700px'></div></body></html>"));
    // The page has no title element, so an empty title means that its script did not run. The
    // question itself is a script of the app, which still gets its answer.
    EXPECT_EQ(value("document.title"), "") << "the page's own script ran";
    EXPECT_EQ(value("document.title = 'set by the app'; document.title"), "set by the app");
    ASSERT_TRUE(waitFor([&] { return !client.sizes.empty() && client.sizes.back().height == 700; }))
        << "the engine's size reports keep working";

    // The same script runs once the setting is back on, which shows that the empty title above
    // came from the setting and not from the page.
    engine->setJavaScriptEnabled(true);
    ASSERT_TRUE(loadHTML("<html><head><script>document.title = 'script ran';</script></head></html>"));
    EXPECT_EQ(value("document.title"), "script ran");
}

TEST_F(WebKitPageEngineTest, EvaluateNowReturnsTheValueWithoutRunningMainQueueWork) {
    ASSERT_TRUE(loadHTML("<html><body>now</body></html>"));
    bool queuedRan = false;
    // Queued before the evaluation, so it would run during the wait if evaluateNow drained the
    // main queue as runUntil does.
    DispatchQueue::main().async([&] { queuedRan = true; });

    ScriptResult result = engine->evaluateNow("document.body.textContent + '!'");
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result));
    EXPECT_EQ(std::get<nlohmann::json>(result), "now!");
    EXPECT_FALSE(queuedRan) << "main-queue work waits until the synchronous evaluation is over";

    ScriptResult thrown = engine->evaluateNow("null.property");
    ASSERT_TRUE(std::holds_alternative<Error>(thrown));
    EXPECT_EQ(std::get<Error>(thrown).code, web::javaScriptExceptionOccurred);

    // From inside main-queue work too, which is where the app calls it.
    std::optional<ScriptResult> inside;
    bool laterRan = false;
    // The inner work is queued while the outer work runs, and evaluateNow then waits inside that
    // outer work. It must get its answer without running the inner work, which has its turn after
    // the outer work returns.
    DispatchQueue::main().async([&] {
        DispatchQueue::main().async([&] { laterRan = true; });
        inside = engine->evaluateNow("3 + 4");
        EXPECT_FALSE(laterRan);
    });
    // Work held back by the synchronous calls is only delayed, not lost: both queued items must
    // still run.
    ASSERT_TRUE(waitFor([&] { return inside.has_value() && laterRan && queuedRan; }));
    EXPECT_EQ(std::get<nlohmann::json>(*inside), 7);
}

}  // namespace
}  // namespace platform::desktop

namespace platform::desktop {
namespace {

TEST_F(WebKitPageEngineTest, CustomSchemeNavigationReachesTheClientAndCancelledLeavesThePage) {
    // Set before the load, so the page's navigator and the navigation requests both show it.
    engine->setCustomUserAgent("NorvalixTest/1.0");
    ASSERT_TRUE(loadHTML("<html><head><title>stay</title></head><body>"
                         "<a id='link' href='norvalix-test://link?a=1'>go</a></body></html>",
                         "https://pages.invalid/"));
    const std::string pageURL = engine->currentURL();
    EXPECT_EQ(pageURL, "https://pages.invalid/");
    EXPECT_EQ(engine->userAgent(), "NorvalixTest/1.0");
    EXPECT_EQ(value("navigator.userAgent"), "NorvalixTest/1.0");
    // The engine's own load is offered to the client too, so the list is emptied to let the counts
    // below start at zero.
    client.requests.clear();
    // rfind with position 0 can match only at the start, so this tests for a prefix. Other URLs
    // stay allowed.
    client.rule = [](const web::NavigationRequest& request) {
        return request.url.rfind("norvalix-test:", 0) == 0 ? NavigationDecision::cancel : NavigationDecision::allow;
    };

    // A navigation started by a script reaches the client only after the evaluation returned.
    ScriptResult result = engine->evaluateNow("location.href = 'norvalix-test://x'; 'went'");
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result));
    EXPECT_EQ(std::get<nlohmann::json>(result), "went");
    // evaluateNow has returned "went", yet the navigation it started is still to come; a client
    // called from within the wait could call back into an engine that is busy.
    EXPECT_TRUE(client.requests.empty()) << "offered from inside the synchronous evaluation";
    ASSERT_TRUE(waitFor([&] { return client.requests.size() == 1; }));
    EXPECT_EQ(client.requests[0].url, "norvalix-test://x");
    EXPECT_EQ(client.requests[0].type, NavigationType::other);
    EXPECT_TRUE(client.requests[0].mainFrame);
    EXPECT_EQ(client.requests[0].userAgent, "NorvalixTest/1.0");

    // The completion and the navigation request may arrive in either order, so the wait asks for
    // both.
    bool evaluated = false;
    engine->evaluate("document.getElementById('link').click(); 1", [&](ScriptResult) { evaluated = true; });
    ASSERT_TRUE(waitFor([&] { return client.requests.size() == 2 && evaluated; }));
    EXPECT_EQ(client.requests[1].url, "norvalix-test://link?a=1");
    // A click made by script on a link still counts as a link activation, while setting
    // location.href above was reported as other.
    EXPECT_EQ(client.requests[1].type, NavigationType::linkActivated);

    // Cancelled: the page is still the one it was, and answers.
    EXPECT_EQ(value("document.title"), "stay");
    EXPECT_EQ(engine->currentURL(), pageURL);
    EXPECT_TRUE(client.failures.empty()) << client.failures[0].error.description();
}

// Tells two cancels apart: a load the app asked for ends in a reported failure, so the app learns
// that it is over, while a navigation the page began ends silently.
TEST_F(WebKitPageEngineTest, TheClientsCancelOfTheEnginesOwnLoadIsAProvisionalCancelledFailure) {
    ASSERT_TRUE(loadHTML("<html><head><title>first</title></head></html>", "https://pages.invalid/"));
    // Set after the first load, which therefore succeeds and gives the page that has to survive
    // the cancelled ones.
    client.rule = [](const web::NavigationRequest&) { return NavigationDecision::cancel; };
    // In the last load the base URL offered to the client differs from the one passed in by its
    // closing slash; it must still be recognised as the engine's own load.
    const std::function<void()> loads[] = {
        [&] { engine->loadURL("norvalix-test://own"); },
        [&] { engine->loadHTMLString("<p>second</p>", ""); },
        [&] { engine->loadHTMLString("<p>second</p>", "https://pages.invalid"); },  // WebKit adds the "/"
    };
    // Failures add up over the loop, so load 0 must bring the count to 1, load 1 to 2 and load 2
    // to 3. A load that reported nothing would time out here.
    for (std::size_t index = 0; index < std::size(loads); ++index) {
        loads[index]();
        ASSERT_TRUE(waitFor([&] { return client.failures.size() == index + 1; })) << "load " << index;
        EXPECT_EQ(client.failures[index].error.domain, web::urlErrorDomain);
        EXPECT_EQ(client.failures[index].error.code, web::urlErrorCancelled) << "load " << index;
        EXPECT_TRUE(client.failures[index].provisional);
    }
    EXPECT_EQ(client.requests.back().url, "https://pages.invalid/");
    EXPECT_EQ(value("document.title"), "first");
    // A late second report of one of the three would bring the count to 4 and end this wait early.
    EXPECT_FALSE(waitFor([&] { return client.failures.size() > std::size(loads); }, 200ms)) << "each reported once";

    // Allowed, a scheme nobody serves fails as unsupported.
    client.rule = nullptr;
    client.failures.clear();
    engine->loadURL("norvalix-test://own");
    ASSERT_TRUE(waitFor([&] { return !client.failures.empty(); }));
    EXPECT_EQ(client.failures[0].error.code, web::urlErrorUnsupportedURL) << client.failures[0].error.description();
    EXPECT_TRUE(client.failures[0].provisional);

    // A page's own navigation that the client cancels is no failure of a load.
    ASSERT_TRUE(loadHTML("<html><head><title>third</title></head></html>", "https://pages.invalid/"));
    client.rule = [](const web::NavigationRequest&) { return NavigationDecision::cancel; };
    client.failures.clear();
    value("location.href = 'norvalix-test://page'; 0");
    // Waits until the client has been asked, so that the quiet time after it covers the cancelled
    // navigation and not the time before it.
    ASSERT_TRUE(waitFor([&] { return client.requests.back().url == "norvalix-test://page"; }));
    EXPECT_FALSE(waitFor([&] { return !client.failures.empty(); }, 200ms));
}

}  // namespace
}  // namespace platform::desktop

namespace platform::desktop {
namespace {

// A folder the page may read and one beside it that it may not.
class WebKitFilePageTest : public WebKitPageEngineTest {
protected:
    // The base SetUp has to run first, since an override replaces it and the tests here use what
    // it prepares.
    void SetUp() override {
        WebKitPageEngineTest::SetUp();
        // An SVG with a fixed size, so that a naturalWidth of 7 shows the image loaded and 0 shows
        // it did not.
        const auto svg = [](const char* colour) {
            return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'><rect width='7' height='5' fill='") +
                   colour + "'/></svg>";
        };
        // Pairs each kind of load from inside the folder with one from outside. The image "sneaky"
        // starts in the folder's images and climbs out: "images/../../outside" resolves to the
        // folder beside it.
        writeFile(allowed / "index.html",
                  "<html><head><title>index</title>"
                  "<script src='inside.js'></script><script src='../outside/outside.js'></script></head><body>"
                  "<img id='inside' src='images/inside.svg'><img id='outside' src='../outside/outside.svg'>"
                  "<img id='sneaky' src='images/../../outside/outside.svg'></body></html>");
        writeFile(allowed / "inside.js", "window.insideRan = true;");
        writeFile(allowed / "images" / "inside.svg", svg("green"));
        writeFile(outside / "outside.js", "window.outsideRan = true;");
        writeFile(outside / "outside.svg", svg("red"));
        writeFile(outside / "page.html", "<html><head><title>outside</title></head></html>");
    }

    // Loads `file` with read access to `folder` and waits for the end of the load.
    void loadFile(const std::filesystem::path& file, const std::filesystem::path& folder) {
        // Taken before the load, because the client's counts also hold those of earlier loads in
        // the same test.
        const int finishes = client.finishes;
        const std::size_t failures = client.failures.size();
        engine->loadFileURL(fileURL(file), fileURL(folder));
        // A failed ASSERT leaves only this helper and not the test that called it, so callers
        // check the finishes or failures themselves.
        ASSERT_TRUE(waitFor([&] { return client.loadEnded(finishes, failures); }));
    }

    // Declared before the two paths, whose initializers build on it.
    testsupport::TempDirectory root;
    std::filesystem::path allowed = root / "allowed";
    std::filesystem::path outside = root / "outside";
};

TEST_F(WebKitFilePageTest, APageReadsItsFolderAndNothingOutsideIt) {
    loadFile(allowed / "index.html", allowed);
    ASSERT_EQ(client.finishes, 1) << (client.failures.empty() ? "" : client.failures[0].error.description());
    EXPECT_EQ(engine->currentURL(), fileURL(allowed / "index.html"));
    EXPECT_EQ(value("document.title"), "index");
    EXPECT_EQ(value("window.insideRan === true"), true);
    EXPECT_EQ(value("document.getElementById('inside').naturalWidth"), 7);
    EXPECT_EQ(value("window.outsideRan === undefined"), true) << "a script outside the folder ran";
    EXPECT_EQ(value("document.getElementById('outside').naturalWidth"), 0) << "an image outside the folder loaded";
    EXPECT_EQ(value("document.getElementById('sneaky').naturalWidth"), 0);

    // A page whose read access is the page file alone reads nothing beside it.
    loadFile(allowed / "index.html", allowed / "index.html");
    // The page itself still loads, as the second finish; only what it asks for beside itself is
    // refused.
    ASSERT_EQ(client.finishes, 2) << (client.failures.empty() ? "" : client.failures[0].error.description());
    EXPECT_EQ(value("window.insideRan === undefined"), true);
    EXPECT_EQ(value("document.getElementById('inside').naturalWidth"), 0);
    // Read access goes with the load: the folder is granted again after a load that had the file
    // alone, and the fetch below runs with that wider grant.
    loadFile(allowed / "index.html", allowed);
    ASSERT_EQ(client.finishes, 3);

    // Scripts cannot fetch outside files either.
    value("fetch('../outside/outside.js').then(() => { window.fetched = 'read'; }, () => { window.fetched = 'refused'; }); 0");
    // The fetch settles some time after the script has returned, so its mark is polled. Either
    // outcome sets the mark, so a successful read shows as "read" and not as a silent timeout.
    EXPECT_TRUE(eventually("window.fetched || ''", "refused"));
}

TEST_F(WebKitFilePageTest, APageLoadedByItsURLReadsItsOwnFolderTreeAndNothingOutsideIt) {
    // What a web view's request of a file URL does (LegacyWebView::loadRequest, WebView::load):
    // the page is granted the folder that holds it, its subfolders included.
    writeFile(outside / "outside.txt", "secret");
    // No folder is passed here, unlike in loadFile; the engine has to work out the read access
    // from the page's URL.
    engine->loadURL(fileURL(allowed / "index.html"));
    // This is the first load of the test, so both counts start from zero.
    ASSERT_TRUE(waitFor([&] { return client.loadEnded(0, 0); }));
    ASSERT_EQ(client.finishes, 1) << (client.failures.empty() ? "" : client.failures[0].error.description());
    EXPECT_EQ(engine->currentURL(), fileURL(allowed / "index.html"));
    EXPECT_EQ(value("window.insideRan === true"), true) << "the script beside the page did not run";
    EXPECT_EQ(value("document.getElementById('inside').naturalWidth"), 7) << "an image of a subfolder did not load";
    EXPECT_EQ(value("window.outsideRan === undefined"), true) << "a script outside the folder ran";
    EXPECT_EQ(value("document.getElementById('outside').naturalWidth"), 0) << "an image outside the folder loaded";
    EXPECT_EQ(value("document.getElementById('sneaky').naturalWidth"), 0);

    // Neither fetch nor XHR reads a file outside it.
    value("fetch('../outside/outside.txt').then(r => r.text()).then(t => { window.fetched = 'read ' + t; },"
          " () => { window.fetched = 'refused'; });"
          "(() => { const x = new XMLHttpRequest(); x.open('GET', '../outside/outside.txt');"
          " x.onload = () => { window.requested = 'read ' + x.responseText; };"
          " x.onerror = () => { window.requested = 'refused'; }; try { x.send(); } catch (e) { window.requested = 'refused'; } })();"
          " 0");
    EXPECT_TRUE(eventually("window.fetched || ''", "refused")) << value("window.fetched || ''");
    // The request script maps a thrown send and an error event to the same mark, because a refusal
    // may show itself either way.
    EXPECT_TRUE(eventually("window.requested || ''", "refused")) << value("window.requested || ''");
}

TEST_F(WebKitFilePageTest, EscapedSlashesInTheLoadsOfAPageReachNothingOutsideItsFolder) {
    // The file loader reads "%2f" as "/" and then resolves "..": such a URL names a file outside
    // the folder while its text starts with the folder's.
    writeFile(allowed / "escapes.html",
              "<html><head><title>escapes</title></head><body>"
              "<img id='inside' src='images/inside.svg'>"
              "<img id='slash' src='..%2foutside%2foutside.svg'>"
              "<img id='upper' src='images/..%2F..%2Foutside/outside.svg'>"
              "<img id='dots' src='%2e%2e%2foutside/outside.svg'>"
              "<img id='double' src='images/..%252f..%252foutside/outside.svg'>"
              "</body></html>");
    loadFile(allowed / "escapes.html", allowed);
    ASSERT_EQ(client.finishes, 1) << (client.failures.empty() ? "" : client.failures[0].error.description());
    EXPECT_EQ(value("document.getElementById('inside').naturalWidth"), 7);
    // In "slash" the URL parser sees "..%2foutside%2foutside.svg" as one name, so the text stays
    // under the folder until the escapes are decoded. "double" decodes once to names that hold
    // "%2f" literally, and no such folder exists, so it fails as missing.
    for (const char* id : {"slash", "upper", "dots", "double"}) {
        EXPECT_EQ(value(std::string("document.getElementById('") + id + "').naturalWidth"), 0)
            << "the image '" << id << "' outside the folder loaded";
    }

    // The page itself going there through an escaped slash gets nowhere either.
    const std::size_t before = client.failures.size();
    // No completion is passed, since the navigation's outcome shows at the client.
    engine->evaluate("location.href = '..%2foutside%2fpage.html'", nullptr);
    ASSERT_TRUE(waitFor([&] { return client.failures.size() > before; }, 5s)) << "now showing " << engine->currentURL();
    // A refusal by the file check is reported to the client even though the page started the
    // navigation, unlike a cancel that the client decided itself.
    EXPECT_EQ(client.failures.back().error.code, web::urlErrorNoPermissionsToReadFile)
        << client.failures.back().error.description();
    EXPECT_EQ(value("document.title"), "escapes");
}

TEST_F(WebKitFilePageTest, AMainFileOutsideTheFolderOrMissingFailsProvisionally) {
    struct Case {
        std::filesystem::path file;
        long code;
    };
    // The second path begins with the allowed folder's own path and leaves it only once ".." is
    // resolved, so comparing the start of the text would let it through.
    const Case cases[] = {
        {outside / "page.html", web::urlErrorNoPermissionsToReadFile},
        {allowed / ".." / "outside" / "page.html", web::urlErrorNoPermissionsToReadFile},
        {allowed / "missing.html", web::urlErrorFileDoesNotExist},
    };
    for (const Case& c : cases) {
        const std::size_t before = client.failures.size();
        // The loop passes the same folder throughout, so the code depends on the file alone.
        loadFile(c.file, allowed);
        ASSERT_EQ(client.failures.size(), before + 1) << c.file;
        EXPECT_EQ(client.failures.back().error.domain, web::urlErrorDomain);
        EXPECT_EQ(client.failures.back().error.code, c.code) << c.file;
        EXPECT_TRUE(client.failures.back().provisional);
    }
    // None of the refused files may also count as a finished load.
    EXPECT_EQ(client.finishes, 0);

    // A page of the folder that navigates outside it gets nowhere.
    loadFile(allowed / "index.html", allowed);
    ASSERT_EQ(client.finishes, 1);
    const std::size_t before = client.failures.size();
    // Dumping the URL as JSON gives a quoted and escaped text that is also a valid JavaScript
    // string literal.
    engine->evaluate("location.href = " + nlohmann::json(fileURL(outside / "page.html")).dump(), nullptr);
    ASSERT_TRUE(waitFor([&] { return client.failures.size() > before; }, 5s));
    EXPECT_EQ(client.failures.back().error.code, web::urlErrorNoPermissionsToReadFile)
        << client.failures.back().error.description();
    // The refused navigation leaves the earlier page in place and able to answer.
    EXPECT_EQ(value("document.title"), "index");
}

}  // namespace
}  // namespace platform::desktop

namespace platform::desktop {
namespace {

TEST_F(WebKitPageEngineTest, SnapshotHasInkWhereThePageDrewAndNowhereElse) {
    // The window gives the view its 200 by 150 size, which the picture's pixel counts below rely
    // on.
    desktoptests::TestWindow window(engine->widget(), 200, 150);
    ASSERT_TRUE(loadHTML("<html><body style='margin:0;background:#fff'>"
                         "<div style='position:absolute;left:20px;top:30px;width:40px;height:50px;background:#f00'></div>"
                         "</body></html>"));

    // The thresholds leave room for small differences in how the colour is drawn and read back.
    const auto red = [](const Image& image, int x, int y) {
        const Color c = image.pixel(x, y);
        return c.red > 0.9 && c.green < 0.1 && c.blue < 0.1;
    };
    // Makes the asynchronous snapshot look synchronous by turning the loop until the callback has
    // run. A failure yields an empty optional, so callers have to test the result before using it.
    const auto take = [&](Rect rect, double scale) {
        std::optional<Image> image;
        std::optional<Error> error;
        bool done = false;
        engine->snapshot(rect, scale, [&](std::optional<Image> picture, std::optional<Error> failure) {
            image = std::move(picture);
            error = std::move(failure);
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(image || error) << "a snapshot yields a picture or says why not";
        return image;
    };
    // The first frames of a fresh window may still be blank: ask until the page's ink is there.
    std::optional<Image> whole;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Each try turns the loop, which also gives the view time to draw. The deadline keeps a page
    // that stays blank from looping forever, and the assertion after the loop then fails.
    do {
        whole = take(Rect{0, 0, 200, 150}, 1);
    } while (!(whole && red(*whole, 40, 55)) && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(whole && red(*whole, 40, 55)) << "no ink where the div is";

    ASSERT_EQ(whole->pixelWidth(), 200);
    ASSERT_EQ(whole->pixelHeight(), 150);
    // The div covers x 20 to 59 and y 30 to 79, as 20 + 40 and 30 + 50 are the first positions
    // past it. These two points are its first and last corner pixels.
    EXPECT_TRUE(red(*whole, 20, 30));
    EXPECT_TRUE(red(*whole, 59, 79));
    // The first four points lie one pixel beyond the left, right, top and bottom edges, so a
    // picture shifted by a single pixel fails here. The fifth is well away from the div.
    for (auto [x, y] : {std::pair{19, 55}, std::pair{60, 55}, std::pair{40, 29}, std::pair{40, 80}, std::pair{150, 100}}) {
        const Color c = whole->pixel(x, y);
        EXPECT_TRUE(c.red > 0.9 && c.green > 0.9 && c.blue > 0.9) << "ink outside the div at " << x << "," << y;
    }

    // A part of the view, at twice the scale.
    std::optional<Image> part = take(Rect{10, 20, 40, 20}, 2);
    // The rectangle is in view units and the picture in pixels: 40 by 20 at scale 2 gives 80 by
    // 40. A pixel maps back as x = 10 + px / 2 and y = 20 + py / 2, so pixel (30, 30) is the
    // view's (25, 35).
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->pixelWidth(), 80);
    EXPECT_EQ(part->pixelHeight(), 40);
    EXPECT_DOUBLE_EQ(part->scale(), 2);
    EXPECT_FALSE(red(*part, 10, 30)) << "left of the div (x 15 of the view)";
    EXPECT_TRUE(red(*part, 30, 30)) << "inside the div (x 25, y 35 of the view)";
    EXPECT_FALSE(red(*part, 30, 10)) << "above the div (y 25 of the view)";
}

TEST_F(WebKitPageEngineTest, ThePageReportsItsContentSizeAndScrollingBothWays) {
    desktoptests::TestWindow window(engine->widget(), 200, 150);
    ASSERT_TRUE(loadHTML("<html><body style='margin:0'>"
                         "<div id='tall' style='width:100px;height:1000px'></div></body></html>"));
    // Several sizes may be reported while the page lays out, so the wait looks at the latest one
    // and not at the first.
    ASSERT_TRUE(waitFor([&] { return !client.sizes.empty() && client.sizes.back().height == 1000; }));
    EXPECT_EQ(engine->contentSize().height, 1000);
    EXPECT_EQ(engine->contentSize().width, 200) << "the view's width, as the page lays out";

    // A change made after the load must be reported as well, without another load.
    value("document.getElementById('tall').style.height = '1500px'; 0");
    ASSERT_TRUE(waitFor([&] { return client.sizes.back().height == 1500; }));

    // Scrolled by the page itself: reported.
    value("window.scrollTo(0, 400); 0");
    // An offset of 400 is within reach: 1500 of content in a view 150 high can scroll to 1350, so
    // the page does not clamp it.
    ASSERT_TRUE(waitFor([&] { return !client.offsets.empty() && client.offsets.back().y == 400; }));

    // Scrolled by the engine: the page goes there, and the move is not reported back as the page's.
    const std::size_t reports = client.offsets.size();
    // The count of reports is taken just before this call, so an echo of the engine's own
    // scrolling would show as growth in the last check.
    engine->setScrollOffset(Point{0, 250});
    EXPECT_TRUE(eventually("window.scrollY", 250));
    EXPECT_FALSE(waitFor([&] { return client.offsets.size() > reports; }, 200ms));

    // The widget's size request follows the viewport size.
    engine->setViewportSize(Size{320, 240});
    int width = 0;
    int height = 0;
    ::gtk_widget_get_size_request(engine->widget(), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

}  // namespace
}  // namespace platform::desktop
