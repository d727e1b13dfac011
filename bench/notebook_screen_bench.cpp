// Opening the notebook screen until its page shows the first rows, with 1,000 and with 20,000
// notes in the store, side by side in one run: the screen made and pushed, the page "Notebook"
// loaded in the WebKit engine, its "ready" route, every note read from the SQLite store and
// turned into the entries JSON, and the evaluation of "displayNotebookEntries" that draws the
// rows in view. The target: 20,000 notes take at most 3 times as long as 1,000.
//
// Real time per iteration (the page's part is in WebKit's web process). Needs a display and the
// app bundle (its generated pages):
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

#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

std::filesystem::path pagePath() {
    return std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources" / "Notebook_iphone_en.html";
}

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

    // Opens the notebook on `count` notes; true once the page has drawn its first rows.
    bool open(int count) {
        app.setDataController(stores.at(count).get());
        auto screen = std::make_shared<norvalix::NotebookViewController>(app, norvalix::HostMode::norvalix, nullptr,
                                                                         std::vector<std::string>{}, std::nullopt);
        screen->setNavigationItem(screen->navigationItem());
        navigation->pushViewController(screen, false);
        const bool shown = platform::desktop::runUntil(
            [&] {
                return screen->loaded() && screen->notes().size() == static_cast<std::size_t>(count) &&
                       screen->inAppLoader() != nullptr && !screen->inAppLoader()->isAnimating();
            },
            60s);
        return shown;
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
BENCHMARK(NotebookOpen)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    benchsupport::RatioReporter reporter({{"20000 notes over 1000 notes", "NotebookOpen/20000", "NotebookOpen/1000"}},
                                         benchsupport::RatioReporter::Time::real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
