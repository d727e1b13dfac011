// The cost of a page call through the modern web view on the WebKit engine: the script runs in
// the page, its value comes back as JSON and the completion runs on the main thread. The floor is
// the plain WebKitGTK call of the same script on the same WebKit view (the engine's own, with its
// content filter and geometry script), shown in a window, waited for by iterating the GLib main
// context and reading the value as JSON. A bare WebKitWebView outside any window is timed too,
// for comparison. The page is the same small document, loaded once before timing.
//
// Times are real time per round trip: most of the work happens in WebKit's web process, which
// neither thread's CPU time would count. The last lines give the ratio of the web view's time to
// the plain call's, for each repetition in the order run and for the medians. The web process's
// pace drifts from one repetition to the next, so the same ratio is also measured in turns: each
// iteration of WebViewInTurns makes one call through the web view and one plain call on its
// WebKit view, each going first in every other iteration; the run's time is the web view's and
// its counter "floor" the plain call's, so every run is a pair of its own. Needs a display:
//
//   xvfb-run -a webview_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "RatioReporter.hpp"
#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/web/WebView.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* page = "<html><head><title>bench</title></head><body><p id='p'>x</p></body></html>";
constexpr const char* script = "({ length: document.title.length, text: document.getElementById('p').textContent })";

// A bare WebKitWebView with the page loaded, for the plain calls.
WebKitWebView* plainView() {
    static WebKitWebView* const view = [] {
        auto* created = WEBKIT_WEB_VIEW(g_object_ref_sink(::webkit_web_view_new()));
        ::webkit_web_view_load_html(created, page, "https://bench.invalid/");
        while (::webkit_web_view_is_loading(created) || ::webkit_web_view_get_uri(created) == nullptr) {
            ::g_main_context_iteration(nullptr, TRUE);
        }
        return created;
    }();
    return view;
}

// The modern web view on a WebKit engine with the same page loaded, its WebKit view shown in a
// window of its size.
platform::WebView& webView() {
    static platform::WebView* const view = [] {
        platform::desktop::installWebKitPageEngines();
        auto* created = new platform::WebView(platform::Rect{0, 0, 320, 480}, platform::WebViewConfiguration{});
        auto& engine = dynamic_cast<platform::desktop::WebKitPageEngine&>(created->engine());
        GtkWidget* window = ::gtk_window_new();  // lives for the run
        ::gtk_window_set_default_size(GTK_WINDOW(window), 320, 480);
        ::gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(engine.widget()));
        ::gtk_window_present(GTK_WINDOW(window));
        created->loadHTMLString(page, "https://bench.invalid/");
        if (!platform::desktop::runUntil([&] { return !created->isLoading() && !created->url().empty(); }, 20s)) {
            std::fprintf(stderr, "webview_bench: the web view's page did not load\n");
            std::exit(1);
        }
        return created;
    }();
    return *view;
}

// One plain call of the script on `view`, waited for by iterating the GLib main context.
void plainCall(WebKitWebView* view) {
    bool done = false;
    ::webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            JSCValue* value = ::webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
            if (value != nullptr) {
                // Read the value as a caller would (the web view hands out JSON).
                char* json = ::jsc_value_to_json(value, 0);
                benchmark::DoNotOptimize(json);
                ::g_free(json);
                ::g_object_unref(value);
            }
            *static_cast<bool*>(data) = true;
        },
        &done);
    while (!done) ::g_main_context_iteration(nullptr, TRUE);
}

// One call through the web view, waited for on the app's loop; false when it failed.
bool webViewCall(platform::WebView& view) {
    bool done = false;
    bool failed = false;
    view.evaluateJavaScript(script, [&](std::optional<nlohmann::json> value, std::optional<platform::Error> error) {
        benchmark::DoNotOptimize(value);
        failed = error.has_value();
        done = true;
    });
    return platform::desktop::runUntil([&] { return done; }, 10s) && !failed;
}

void plainEvaluate(benchmark::State& state, WebKitWebView* view) {
    for (auto _ : state) plainCall(view);
}
// The floor: the plain call on the web view's own WebKit view, in its window.
void PlainOnEngineView(benchmark::State& state) {
    auto& engine = dynamic_cast<platform::desktop::WebKitPageEngine&>(webView().engine());
    plainEvaluate(state, WEBKIT_WEB_VIEW(engine.widget()));
}
BENCHMARK(PlainOnEngineView)->Unit(benchmark::kMicrosecond)->UseRealTime();

// For comparison: a bare WebKitWebView outside any window, and the engine's evaluate without the
// web view.
void PlainWebKitEvaluate(benchmark::State& state) { plainEvaluate(state, plainView()); }
BENCHMARK(PlainWebKitEvaluate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void EngineEvaluate(benchmark::State& state) {
    auto& engine = webView().engine();
    for (auto _ : state) {
        bool done = false;
        engine.evaluate(script, [&](platform::web::ScriptResult result) {
            benchmark::DoNotOptimize(result);
            done = true;
        });
        if (!platform::desktop::runUntil([&] { return done; }, 10s)) state.SkipWithError("no completion");
    }
}
BENCHMARK(EngineEvaluate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void WebViewEvaluateJavaScript(benchmark::State& state) {
    platform::WebView& view = webView();
    for (auto _ : state) {
        if (!webViewCall(view)) state.SkipWithError("the page call failed");
    }
}
BENCHMARK(WebViewEvaluateJavaScript)->Unit(benchmark::kMicrosecond)->UseRealTime();

void WebViewInTurns(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    platform::WebView& view = webView();
    auto* plain = WEBKIT_WEB_VIEW(dynamic_cast<platform::desktop::WebKitPageEngine&>(view.engine()).widget());
    double floorSeconds = 0;
    bool webViewFirst = true;
    for (auto _ : state) {
        double webViewSeconds = 0;
        for (int side = 0; side < 2; ++side) {
            const bool throughWebView = (side == 0) == webViewFirst;
            const Clock::time_point start = Clock::now();
            if (throughWebView) {
                if (!webViewCall(view)) state.SkipWithError("the page call failed");
            } else {
                plainCall(plain);
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (throughWebView ? webViewSeconds : floorSeconds) += seconds;
        }
        webViewFirst = !webViewFirst;
        state.SetIterationTime(webViewSeconds);
    }
    state.counters["floor"] = floorSeconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(WebViewInTurns)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!platform::desktop::initializeDesktop()) {
        std::fprintf(stderr, "webview_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    // Both pages are ready before anything is timed.
    plainView();
    webView();
    // The ratio is of real time per call.
    benchsupport::RatioReporter reporter(
        {{"WebViewEvaluateJavaScriptOverPlainOnEngineView", "WebViewEvaluateJavaScript", "PlainOnEngineView"},
         {"PlainWebKitEvaluateOverPlainOnEngineView", "PlainWebKitEvaluate", "PlainOnEngineView"},
         {"WebViewOverPlainInTurns", "WebViewInTurns/manual_time", "", "floor"}},
        benchsupport::RatioReporter::Time::real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
