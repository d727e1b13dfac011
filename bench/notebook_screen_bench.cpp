// Opening the notebook screen until its page shows the first rows, with 1,000 and with 20,000
// notes in the store, side by side in one run: the screen made and pushed, the page "Notebook"
// loaded in the WebKit engine while every note is read from the SQLite store and written into
// the page's call, its "ready" route, the call, the page's reading of the entries and its drawing
// of the rows in view, until the frame with those rows has been painted (two animation frames
// after the call's evaluation completed: the evaluation alone ends before the page is painted).
// Figures of 20,000 notes over 1,000 (goals in brackets):
// - NotebookOpen: the whole tab open, real time (1.3);
// - NotebookReadyToRows: from the page's "ready" to its first rows painted (1.5);
// - peak memory (1.15): each open runs in a fresh process of its own (this program started
//   again), sizes alternating, so that no open inherits the heap a larger one left behind. The
//   goal is the app's process (its high-water mark, VmHWM); WebKit's web process, where the page
//   parses the entries and builds its rows, is another process that the app's figure does not
//   count, so its peak and the sum of both are given beside it.
//
// Needs a display and the app bundle (its generated pages):
//
//   xvfb-run -a notebook_screen_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//
// --peak_opens=N sets the number of fresh-process opens of each size (7; 0 for none).
#include "RatioReporter.hpp"

#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Utils/InterfaceDisplayConfiguration.hpp"

#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/DesktopWindow.hpp"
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

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int kSizes[] = {1000, 20000};

std::filesystem::path pagePath() {
    return std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources" / "Notebook_iphone_en.html";
}

// Forwards the page's navigations to the screen; notes when its "ready" arrives and when the
// page says it painted (the bench's own navigation, which the screen never sees).
struct ReadyClock final : platform::WebViewNavigationDelegate {
    static constexpr const char* paintedURL = "bridge://bench/painted";
    platform::WebViewNavigationDelegate* screen = nullptr;
    std::optional<std::chrono::steady_clock::time_point> ready;
    std::optional<std::chrono::steady_clock::time_point> painted;

    void decidePolicyFor(platform::WebView& view, const platform::NavigationAction& action,
                         std::function<void(platform::NavigationActionPolicy)> decide) override {
        if (action.request.url == paintedURL) {
            if (!painted) painted = std::chrono::steady_clock::now();
            decide(platform::NavigationActionPolicy::cancel);
            return;
        }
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

// A process's peak resident memory, in MiB (VmHWM), or 0.
double peakMiB(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The peak of each WebKit web process that descends from this process, summed.
double webProcessesPeakMiB() {
    std::map<long, long> parents;
    std::map<long, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        parents[std::stol(pid)] = parent;
        names[std::stol(pid)] = text.substr(open + 1, close - open - 1);
    }
    const long self = ::getpid();
    double sum = 0;
    for (const auto& [pid, name] : names) {
        if (name.rfind("WebKitWebProces", 0) != 0) continue;
        long up = parents[pid];
        while (up > 1 && up != self) up = parents.count(up) ? parents[up] : 0;
        if (up == self) sum += peakMiB(std::to_string(pid));
    }
    return sum;
}

struct Setup {
    testsupport::ServiceStandIn standIn;
    testsupport::FakeApplication app;
    norvalix::InterfaceDisplayConfiguration display{app};
    // One store a size, each in a folder of its own (made here, or left by the run that started
    // this process).
    std::map<int, std::unique_ptr<testsupport::TempDirectory>> folders;
    std::map<int, std::filesystem::path> paths;
    std::map<int, std::unique_ptr<norvalix::DataController>> stores;
    // The app's window on the display, as the app shows it: a page that is not on show is
    // neither laid out nor painted as one that is.
    std::optional<platform::desktop::DesktopWindow> desktop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;

    // Fills a store of each size; or, given `existing` (a size and its folder), opens that one.
    explicit Setup(std::optional<std::pair<int, std::filesystem::path>> existing = std::nullopt) {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        standIn.setRecording(false);
        standIn.reply("POST", "/detailedLog", testsupport::ScriptedReply::text("ok"));
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(standIn, standIn));
        app.setDisplayConfiguration(&display);
        app.fakeUserAccountModel().setLoggedIn(true);
        const auto appFolder = platform::dataFolder();
        if (existing) {
            paths[existing->first] = existing->second;
            platform::setDataFolder(existing->second);
            stores[existing->first] = std::make_unique<norvalix::DataController>(app);
        } else {
            for (int count : kSizes) {
                folders[count] = std::make_unique<testsupport::TempDirectory>();
                paths[count] = folders[count]->path();
                platform::setDataFolder(paths[count]);
                stores[count] = std::make_unique<norvalix::DataController>(app);
                fill(*stores[count], count);
            }
        }
        platform::setDataFolder(appFolder);
        platform::desktop::installWebKitPageEngines();
        desktop.emplace("Norvalix notebook benchmark");
        window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        desktop->present();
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

    // Opens the notebook on `count` notes; true once the page has painted its first rows.
    // `readyToRows` gets the time from the page's "ready" to then.
    bool open(int count, double* readyToRows = nullptr) {
        app.setDataController(stores.at(count).get());
        auto screen = std::make_shared<norvalix::NotebookViewController>(app, norvalix::HostMode::norvalix, nullptr,
                                                                         std::vector<std::string>{}, std::nullopt);
        screen->setNavigationItem(screen->navigationItem());
        navigation->pushViewController(screen, false);
        ReadyClock readyClock;
        readyClock.screen = screen.get();
        if (screen->webView) screen->webView->setNavigationDelegate(&readyClock);
        bool shown = platform::desktop::runUntil(
            [&] {
                return screen->loaded() && screen->notes().size() == static_cast<std::size_t>(count) &&
                       screen->inAppLoader() != nullptr && !screen->inAppLoader()->isAnimating();
            },
            60s);
        // The rows are in the document; the second animation frame after that comes once the
        // frame that shows them has been painted.
        if (shown && screen->webView) {
            screen->webView->evaluateJavaScript(std::string("requestAnimationFrame(() => requestAnimationFrame(() => { "
                                                            "location.href = '") +
                                                ReadyClock::paintedURL + "'; })); true");
            shown = platform::desktop::runUntil([&] { return readyClock.painted.has_value(); }, 60s);
        }
        if (screen->webView) screen->webView->setNavigationDelegate(screen.get());
        if (readyToRows && readyClock.ready && readyClock.painted) {
            *readyToRows = std::chrono::duration<double>(*readyClock.painted - *readyClock.ready).count();
        }
        return shown && readyClock.ready && readyClock.painted;
    }
    void close() {
        navigation->popToRootViewControllerAnimated(false);
        platform::desktop::runUntil([] { return false; }, 20ms);
    }
};

Setup* made = nullptr;
Setup& setup() {
    if (!made) made = new Setup;
    return *made;
}

void NotebookOpen(benchmark::State& state) {
    Setup& bench = setup();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!bench.open(count)) {
            state.SkipWithError("the notebook did not show its rows");
            break;
        }
        state.PauseTiming();
        bench.close();
        state.ResumeTiming();
    }
    state.counters["notes"] = count;
}
BENCHMARK(NotebookOpen)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(NotebookReadyToRows)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond)->UseManualTime();

// --- Peak memory, one fresh process an open

// The open of a process started with "--peak-open=<count>=<folder>": prints
// "peak <app MiB> <web MiB>" once the rows are painted.
int peakOpen(const std::string& argument) {
    const auto equals = argument.find('=');
    if (equals == std::string::npos) return 2;
    const int count = std::stoi(argument.substr(0, equals));
    made = new Setup(std::make_pair(count, std::filesystem::path(argument.substr(equals + 1))));
    if (!made->open(count)) {
        std::fprintf(stderr, "notebook_screen_bench: the notebook did not show its rows\n");
        return 1;
    }
    std::printf("peak %.1f %.1f\n", peakMiB("self"), webProcessesPeakMiB());
    std::fflush(stdout);
    return 0;
}

struct Peak {
    double app = 0, web = 0;
};

// Runs this program again for one open of `count` notes; nothing when it failed.
std::optional<Peak> peakInFreshProcess(int count, const std::filesystem::path& folder) {
    const std::string option = "--peak-open=" + std::to_string(count) + "=" + folder.string();
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* arguments[] = {self.data(), const_cast<char*>(option.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    const auto at = text.rfind("peak ");
    if (at == std::string::npos) return std::nullopt;
    Peak peak;
    if (std::sscanf(text.c_str() + at, "peak %lf %lf", &peak.app, &peak.web) != 2) return std::nullopt;
    return peak;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Pairs of opens in fresh processes, the sizes' order alternating from pair to pair.
void reportPeaks(int opens) {
    Setup& bench = setup();
    std::map<int, std::vector<Peak>> peaks;
    std::vector<double> appRatios, webRatios, sumRatios;
    for (int pair = 0; pair < opens; ++pair) {
        std::map<int, Peak> these;
        for (int k = 0; k < 2; ++k) {
            const int count = kSizes[(pair + k) % 2];
            auto peak = peakInFreshProcess(count, bench.paths.at(count));
            if (!peak) {
                std::printf("Peak memory: the open of %d notes in a fresh process failed\n", count);
                return;
            }
            these[count] = *peak;
            peaks[count].push_back(*peak);
        }
        const Peak& small = these[kSizes[0]];
        const Peak& large = these[kSizes[1]];
        appRatios.push_back(large.app / small.app);
        webRatios.push_back(large.web > 0 && small.web > 0 ? large.web / small.web : 0);
        sumRatios.push_back((large.app + large.web) / (small.app + small.web));
    }
    const auto line = [](const char* title, const std::vector<double>& ratios) {
        std::printf("%s in the order run:", title);
        for (double ratio : ratios) std::printf(" %.3f", ratio);
        std::printf("\n%s median %.3f, min %.3f, max %.3f over %zu pairs\n", title, median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                    ratios.size());
    };
    const auto medianOf = [&](int count, double Peak::*member) {
        std::vector<double> values;
        for (const Peak& peak : peaks[count]) values.push_back(peak.*member);
        return median(values);
    };
    line("Peak memory of the app's process 20000 over 1000 notes", appRatios);
    line("Peak memory of WebKit's web process 20000 over 1000 notes", webRatios);
    line("Peak memory of both processes 20000 over 1000 notes", sumRatios);
    std::printf("Peak memory medians: app %.1f MiB over %.1f MiB, web process %.1f MiB over %.1f MiB\n",
                medianOf(kSizes[1], &Peak::app), medianOf(kSizes[0], &Peak::app), medianOf(kSizes[1], &Peak::web),
                medianOf(kSizes[0], &Peak::web));
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> peakOpenArgument;
    int peakOpens = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--peak-open=", 0) == 0) peakOpenArgument = argument.substr(std::strlen("--peak-open="));
        if (argument.rfind("--peak_opens=", 0) == 0) peakOpens = std::atoi(argument.c_str() + std::strlen("--peak_opens="));
    }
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
    if (peakOpenArgument) return peakOpen(*peakOpenArgument);

    // Google Benchmark takes only its own flags.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--peak_opens=", std::strlen("--peak_opens=")) != 0) arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    setup();
    benchsupport::RatioReporter reporter(
        {{"Whole open 20000 over 1000 notes", "NotebookOpen/20000", "NotebookOpen/1000"},
         {"Ready to rows 20000 over 1000 notes", "NotebookReadyToRows/20000/manual_time", "NotebookReadyToRows/1000/manual_time"}},
        benchsupport::RatioReporter::Time::real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (peakOpens > 0) reportPeaks(peakOpens);
    std::fflush(stdout);
    // The stores' folders go; the rest ends with the process.
    made->folders.clear();
    return 0;
}
