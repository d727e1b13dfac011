// Opening the notebook screen until its page shows the first rows, with 1,000 and with 20,000
// notes in the store, side by side in one run: the screen made and pushed, the page "Notebook"
// loaded in the WebKit engine, its "ready" route, every note read from the SQLite store and
// turned into the entries JSON, and the evaluation of "displayNotebookEntries" that draws the
// rows in view. Three figures of 20,000 notes over 1,000 (targets in brackets):
// - NotebookOpen: the whole tab open, real time (1.3);
// - NotebookReadyToRows: from the page's "ready" to its first rows drawn (1.5);
// - the process's peak memory over an open (the counter "peakMiB", its high-water mark reset
//   before each open), the median of each size's repetitions (1.15).
//
// Needs a display and the app bundle (its generated pages):
//
//   xvfb-run -a notebook_screen_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
#include "RatioReporter.hpp"

#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Utils/InterfaceDisplayConfiguration.hpp"

#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/WebView.hpp"

#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::filesystem::path pagePath() {
    return std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources" / "Notebook_iphone_en.html";
}

// Forwards the page's navigations to the screen and notes when its "ready" arrives.
struct ReadyClock final : platform::WebViewNavigationDelegate {
    platform::WebViewNavigationDelegate* screen = nullptr;
    std::optional<std::chrono::steady_clock::time_point> ready;

    void decidePolicyFor(platform::WebView& view, const platform::NavigationAction& action,
                         std::function<void(platform::NavigationActionPolicy)> decide) override {
        if (!ready && action.request.url.rfind("bridge://notebook/ready", 0) == 0) ready = std::chrono::steady_clock::now();
        screen->decidePolicyFor(view, action, std::move(decide));
    }
    void didStartProvisionalNavigation(platform::WebView& view) override { screen->didStartProvisionalNavigation(view); }
    void didFinish(platform::WebView& view) override { screen->didFinish(view); }
    void didFail(platform::WebView& view, const platform::Error& error) override { screen->didFail(view, error); }
    void didFailProvisionalNavigation(platform::WebView& view, const platform::Error& error) override {
        screen->didFailProvisionalNavigation(view, error);
    }
};

// The process's peak resident memory since the last reset, in MiB (VmHWM).
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Setup {
    testsupport::ServiceStandIn standIn;
    testsupport::FakeApplication app;
    norvalix::InterfaceDisplayConfiguration display{app};
    // One store a size, each in a folder of its own.
    std::map<int, std::unique_ptr<testsupport::TempDirectory>> folders;
    std::map<int, std::unique_ptr<norvalix::DataController>> stores;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;

    Setup() {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        standIn.setRecording(false);
        standIn.reply("POST", "/detailedLog", testsupport::ScriptedReply::text("ok"));
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(standIn, standIn));
        app.setDisplayConfiguration(&display);
        app.fakeUserAccountModel().setLoggedIn(true);
        const auto appFolder = platform::dataFolder();
        for (int count : {1000, 20000}) {
            folders[count] = std::make_unique<testsupport::TempDirectory>();
            platform::setDataFolder(folders[count]->path());
            stores[count] = std::make_unique<norvalix::DataController>(app);
            fill(*stores[count], count);
        }
        platform::setDataFolder(appFolder);
        platform::desktop::installWebKitPageEngines();
        window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    // Notes like a long-used notebook's: a problem, some with notes, a tag or two, a few stars.
    void fill(norvalix::DataController& store, int count) {
        auto& context = store.managedObjectContext();
        context.performAndWait([&] {
            for (int i = 0; i < count; ++i) {
                auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(
                    context.insertNewObject(norvalix::NotebookEntry::EntityName));
                note->setRemoteID("note-" + std::to_string(i));
                note->setProblem("\\frac{x^{" + std::to_string(i % 97) + "}+" + std::to_string(i) + "}{2}=" + std::to_string(i % 13));
                note->setSavedFrom(std::string(i % 10 == 0 ? "Practice" : "Solutions"));
                note->setLastChange(platform::Date{1000.0 + i});
                if (i % 3 == 0) note->setNotes(std::string("worked through in class, week ") + std::to_string(i % 40));
                if (i % 7 == 0) note->setIsFavorite(true);
                if (i % 5 == 0) note->setTags(std::vector<std::string>{"week " + std::to_string(i % 40), "algebra"}, context,
                                              app.crashReporter());
            }
        });
        if (context.save()) {
            std::fprintf(stderr, "notebook_screen_bench: the store could not be filled\n");
            std::exit(1);
        }
    }

    // Opens the notebook on `count` notes; true once the page has drawn its first rows. `readyToRows`
    // gets the time from the page's "ready" to then.
    bool open(int count, double* readyToRows = nullptr) {
        app.setDataController(stores.at(count).get());
        auto screen = std::make_shared<norvalix::NotebookViewController>(app, norvalix::HostMode::norvalix, nullptr,
                                                                         std::vector<std::string>{}, std::nullopt);
        screen->setNavigationItem(screen->navigationItem());
        navigation->pushViewController(screen, false);
        ReadyClock readyClock;
        readyClock.screen = screen.get();
        if (screen->webView) screen->webView->setNavigationDelegate(&readyClock);
        const bool shown = platform::desktop::runUntil(
            [&] {
                return screen->loaded() && screen->notes().size() == static_cast<std::size_t>(count) &&
                       screen->inAppLoader() != nullptr && !screen->inAppLoader()->isAnimating();
            },
            60s);
        const auto drawn = std::chrono::steady_clock::now();
        if (screen->webView) screen->webView->setNavigationDelegate(screen.get());
        if (readyToRows && readyClock.ready) *readyToRows = std::chrono::duration<double>(drawn - *readyClock.ready).count();
        return shown && readyClock.ready;
    }
    void close() {
        navigation->popToRootViewControllerAnimated(false);
        platform::desktop::runUntil([] { return false; }, 20ms);
    }
};

Setup& setup() {
    static Setup* const made = new Setup;
    return *made;
}

void NotebookOpen(benchmark::State& state) {
    Setup& bench = setup();
    const int count = static_cast<int>(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        state.ResumeTiming();
        if (!bench.open(count)) {
            state.SkipWithError("the notebook did not show its rows");
            break;
        }
        state.PauseTiming();
        peak = std::max(peak, peakMiB());
        bench.close();
        state.ResumeTiming();
    }
    state.counters["notes"] = count;
    state.counters["peakMiB"] = peak;
}
BENCHMARK(NotebookOpen)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void NotebookReadyToRows(benchmark::State& state) {
    Setup& bench = setup();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        double seconds = 0;
        if (!bench.open(count, &seconds)) {
            state.SkipWithError("the notebook did not show its rows");
            break;
        }
        state.SetIterationTime(seconds);
        bench.close();
    }
    state.counters["notes"] = count;
}
BENCHMARK(NotebookReadyToRows)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The shared ratio lines, then the peak memory of the two sizes' opens.
class Reporter : public benchsupport::RatioReporter {
public:
    using RatioReporter::RatioReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.run_name.function_name != "NotebookOpen") continue;
            const auto peak = run.counters.find("peakMiB");
            const auto notes = run.counters.find("notes");
            if (peak != run.counters.end() && notes != run.counters.end()) peaks_[static_cast<int>(notes->second)].push_back(peak->second);
        }
    }

    void Finalize() override {
        RatioReporter::Finalize();
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values.empty() ? 0.0 : values[values.size() / 2];
        };
        const double small = median(peaks_[1000]), large = median(peaks_[20000]);
        if (small > 0 && large > 0) {
            std::printf("Peak memory 20000 notes over 1000 notes: %.3f (%.1f MiB over %.1f MiB, medians)\n", large / small, large,
                        small);
        }
    }

private:
    std::map<int, std::vector<double>> peaks_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!platform::desktop::initializeDesktop()) {
        std::fprintf(stderr, "notebook_screen_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    if (!std::filesystem::exists(pagePath())) {
        std::fprintf(stderr, "notebook_screen_bench: build the app bundle first (%s)\n", pagePath().c_str());
        return 1;
    }
    // Console lines of the screen and the store would be timed too: keep them out.
    platform::ConsoleCapture quiet;
    setup();
    Reporter reporter({{"Whole open 20000 over 1000 notes", "NotebookOpen/20000", "NotebookOpen/1000"},
                       {"Ready to rows 20000 over 1000 notes", "NotebookReadyToRows/20000/manual_time",
                        "NotebookReadyToRows/1000/manual_time"}},
                      benchsupport::RatioReporter::Time::real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
