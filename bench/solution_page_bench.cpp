// The solution screen from Go to the page reporting that it has drawn a reply of 200 steps: the
// steps request to the loopback stand-in of the service (through the steps finder, always online),
// the load of the page "Render" in the WebKit engine, its "stepsReady" route, and the evaluation
// of "readStepsResponse" that typesets every step with KaTeX. The floor is the same generated page
// loaded by a bare WebKitWebView, whose "stepsReady" navigation is caught in its decide-policy
// signal and answered with the same call, built once beforehand: what a page and its reply cost
// with no screen, no service client and no bridge around them.
//
// Real time per iteration (most of the work is in WebKit's web process). Needs a display:
//
//   xvfb-run -a solution_page_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "RatioReporter.hpp"

#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Solution/SolutionPageBridge.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Solution/StepsFetchingStrategy.hpp"

#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

// Both the reply and the plain benchmark's final check use this count, so the check follows any
// change made here.
constexpr int kSteps = 200;

std::string reply() {
    nlohmann::json steps = nlohmann::json::array();
    for (int i = 0; i < kSteps; ++i) {
        // No two steps share a title or formula. For i = 0 the title starts with "Step 1", the
        // exponent is 2, the addend 0 and the sum runs to 1; for i = 199 they are "Step 200", 201,
        // 199 and 200.
        steps.push_back({{"title", "Step " + std::to_string(i + 1) + ": simplify the expression"},
                         {"latex", "\\frac{x^{" + std::to_string(i + 2) + "}+" + std::to_string(i) +
                                       "}{\\sqrt{x+1}}=\\sum_{k=0}^{" + std::to_string(i + 1) + "}k^2"}});
    }
    return nlohmann::json{{"query", "x^2+2x+1=0"},
                          {"subject", "Algebra"},
                          {"topic", "Equations"},
                          {"subtopic", "Quadratic equations"},
                          {"isFromCache", false},
                          {"solution", {{"latex", "x=-1"}, {"known", true}}},
                          {"steps", steps}}
        .dump();
}

// The empty overrides keep any work of a logger out of the timed renders.
class QuietLogger final : public norvalix::LoggerType {
public:
    void resendCachedLogs() override {}
    void sendNextCachedLogs() override {}
    void logCachedSteps(const std::string&, const std::optional<std::string>&, bool) override {}
};

std::filesystem::path pagePath() {
    return std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources" / "Render_iphone_en.html";
}

// ---- The floor: a bare WebKitWebView ------------------------------------------------------------

struct PlainPage {
    WebKitWebView* view = nullptr;
    // Set by decidePolicy and cleared before each load; the benchmark's first wait ends on it.
    bool stepsReady = false;
    // Kept as finished script text, so the timed loop pays for running the call and not for
    // building it.
    std::string call;
};

// Returning FALSE leaves the decision to WebKit's default handling, which lets the page itself
// load; returning TRUE says it was settled here.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    // A response decision is an object of another class, so the cast below is valid only after
    // this test.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = ::webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = ::webkit_uri_request_get_uri(::webkit_navigation_action_get_request(action));
    // The null test has to come first, because a std::string can't be built from a null pointer.
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (uri == nullptr || std::string(uri).rfind("bridge:", 0) != 0) return FALSE;
    // Other "bridge:" addresses are also ignored below, but they don't end the wait.
    if (std::string(uri) == "bridge://render/stepsReady") static_cast<PlainPage*>(data)->stepsReady = true;
    ::webkit_policy_decision_ignore(decision);
    // The ignored navigation leaves the loaded page in place, ready for the script that follows.
    return TRUE;
}

// Built on the first call, which main makes after the desktop is initialised and before any
// timing. The object is never freed, so the pointer given to the signal handler stays valid.
PlainPage& plainPage() {
    static PlainPage* const page = [] {
        auto* created = new PlainPage;
        // A new widget starts with a floating reference; sinking it makes this struct an owner,
        // although the view is in no window.
        created->view = WEBKIT_WEB_VIEW(g_object_ref_sink(::webkit_web_view_new()));
        ::g_signal_connect(created->view, "decide-policy", G_CALLBACK(decidePolicy), created);
        created->call = norvalix::SolutionPageBridge::readStepsResponse("x^2+2x+1=0", "Unlimited", "", reply(), 390, 11,
                                                                        "showSteps");
        return created;
    }();
    return *page;
}

// Each iteration has two waits, one for the page to announce itself and one for the script's
// result. Both run the default main context on this thread, which is where the signal and the
// callback arrive.
void PlainWebKitRender(benchmark::State& state) {
    PlainPage& page = plainPage();
    // Made outside the loop so that it isn't timed. GLib allocates the string, hence the g_free at
    // the end.
    gchar* uri = ::g_filename_to_uri(pagePath().c_str(), nullptr, nullptr);
    int steps = 0;
    for (auto _ : state) {
        // The flag is still true from the previous iteration; without this the wait would end at
        // once and the script could run before the new page is ready.
        page.stepsReady = false;
        ::webkit_web_view_load_uri(page.view, uri);
        while (!page.stepsReady) ::g_main_context_iteration(nullptr, TRUE);
        bool done = false;
        // A lambda passed as a C callback can't capture, so the addresses of the locals travel
        // through the user data pointer. They stay valid because the iteration doesn't end until
        // done is set.
        struct Outcome {
            bool* done;
            int* steps;
        } outcome{&done, &steps};
        ::webkit_web_view_evaluate_javascript(
            page.view, page.call.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Outcome*>(data);
                // The finish call returns null when the script fails. done is set in either case,
                // so a failure still ends the wait.
                if (JSCValue* value = ::webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr)) {
                    *out->steps = ::jsc_value_to_int32(value);
                    ::g_object_unref(value);
                }
                *out->done = true;
            },
            &outcome);
        while (!done) ::g_main_context_iteration(nullptr, TRUE);
    }
    ::g_free(uri);
    // The count starts at 0, so a script that never yields a value fails here too.
    if (steps != kSteps) state.SkipWithError("the plain page did not draw every step");
}
BENCHMARK(PlainWebKitRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The screen ---------------------------------------------------------------------------------

struct ScreenSetup {
    testsupport::ServiceStandIn standIn;
    testsupport::FakeApplication app;
    QuietLogger logger;
    // Members are initialised in order of declaration: app has to precede the strategy, and both
    // have to precede the finder.
    norvalix::StepsFetchingStrategy strategy{app};
    norvalix::NoteDataFinder finder{app, strategy};
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<norvalix::SolutionScreen> screen;

    // The replies, services and page engine are in place before the screen is created, because
    // pushing it starts a fetch.
    ScreenSetup() {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        standIn.setRecording(false);
        standIn.reply("POST", "/detailedLog", testsupport::ScriptedReply::text("ok"));
        standIn.reply("GET", "/pub_api/steps", testsupport::ScriptedReply::text(reply()));
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(standIn, standIn));
        app.setLogger(&logger);
        app.setNoteDataFinder(&finder);
        platform::desktop::installWebKitPageEngines();
        window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        screen = std::make_shared<norvalix::SolutionScreen>(app);
        // The same expression as in the reply's query and in the plain page's call.
        screen->setSolutionExpression("x^2+2x+1=0", true, static_cast<int>(norvalix::SolutionOrigin::input), 0);
        navigation->pushViewController(screen, false);  // its first fetch and render
        // Waiting here keeps the first render out of the timings. There is no benchmark state to
        // report an error to yet, so a timeout ends the process.
        if (!platform::desktop::runUntil([&] { return screen->isShareShown(); }, 30s)) {
            std::fprintf(stderr, "solution_page_bench: the screen never drew its steps\n");
            std::exit(1);
        }
    }
};

ScreenSetup& screenSetup() {
    static ScreenSetup* const setup = new ScreenSetup;
    return *setup;
}

void SolutionScreenRender(benchmark::State& state) {
    ScreenSetup& setup = screenSetup();
    for (auto _ : state) {
        // The wait below relies on this call having reset isShareShown by the time it returns, as
        // the previous render left it true.
        setup.screen->refreshSolution();  // Go: covered, steps requested, page loaded, steps drawn
        // SkipWithError doesn't leave the loop by itself, hence the break.
        if (!platform::desktop::runUntil([&] { return setup.screen->isShareShown(); }, 30s)) {
            state.SkipWithError("the screen did not draw its steps");
            break;
        }
    }
}
BENCHMARK(SolutionScreenRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!platform::desktop::initializeDesktop()) {
        std::fprintf(stderr, "solution_page_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    // Without the page no "stepsReady" would arrive, and the plain benchmark would keep waiting
    // for it.
    if (!std::filesystem::exists(pagePath())) {
        std::fprintf(stderr, "solution_page_bench: build the app bundle first (%s)\n", pagePath().c_str());
        return 1;
    }
    // Console lines of the screen and the service client would be timed too: keep them out.
    platform::ConsoleCapture quiet;
    // Both setups are forced here, or their construction would fall into the first timed run.
    plainPage();
    screenSetup();
    // The last two names must match the benchmark functions. The ratio is the screen over the
    // plain page: 60 ms against 40 ms would give 1.5.
    benchsupport::RatioReporter reporter({{"SolutionScreenRenderOverPlainWebKitRender", "SolutionScreenRender",
                                           "PlainWebKitRender"}},
                                         benchsupport::RatioReporter::Time::real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
