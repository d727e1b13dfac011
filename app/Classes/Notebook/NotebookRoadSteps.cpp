// The notebook on the road, the main screen's notebook tab: the problem that the input steps
// typed, solved and saved is there (the synchronisation brought it into the store and cached its
// steps), in the page "Notebook"; a tap on its star stars it; then, with the service out of reach
// (the API host pointed at a closed port, as the tests do), a tap on the note opens its solution
// from the cache. The service comes back after.
#include "Classes/AppDelegate.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Notebook/NotebookRoad.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Support/BuildSettings.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Road/Road.hpp"
#include "Road/RoadExamples.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

namespace {

// The settings in force before the service was taken out of reach.
std::optional<nlohmann::json>& onlineSettings() {
    static std::optional<nlohmann::json> settings;
    return settings;
}

nlohmann::json settingsJSON(const BuildSettingsValues& values) {
    return {{"debugMode", values.debugMode},
            {"snapshotMode", values.snapshotMode},
            {"httpsProtocol", values.httpsProtocol},
            {"apiHost", values.apiHost},
            {"ocrHost", values.ocrHost}};
}

void backOnline() {
    if (!onlineSettings()) return;
    BuildSettings::use(*onlineSettings());
    onlineSettings().reset();
}

bool storedHas(AppDelegate& app, const char* key) {
    const auto note = storedRoadNote(app, roadTypedProblem);
    return note && note->contains(key);
}

}  // namespace

void addNotebookRoadSteps() {
    registerRoadStep({"30-notebook-with-the-saved-problem", 30,
                      [](RoadContext& road) { road.openTab(MainScreen::notebookTab); },
                      [](RoadContext& road) {
                          // The job caches the note's steps after the merge; the offline step needs them.
                          return notebookShowingNotes(road) != nullptr && storedHas(road.delegate(), "stepsData");
                      }});
    registerRoadStep({"31-notebook-starred", 31,
                      [](RoadContext& road) {
                          if (auto* notebook = notebookShowingNotes(road)) tapNotebookRow(*notebook, roadTypedProblem, true);
                      },
                      [](RoadContext& road) {
                          const auto note = storedRoadNote(road.delegate(), roadTypedProblem);
                          if (!note) return false;
                          const auto favorite = note->find("isFavorite");
                          return favorite != note->end() && favorite->second.asBool() == std::optional<bool>(true) &&
                                 notebookShowingNotes(road) != nullptr;
                      }});
    registerRoadStep({"32-notebook-note-opened-offline", 32,
                      [](RoadContext& road) {
                          auto* notebook = notebookShowingNotes(road);
                          if (notebook == nullptr) return;
                          BuildSettingsValues offline = BuildSettings::current();
                          onlineSettings() = settingsJSON(offline);
                          offline.apiHost = "127.0.0.1:1";
                          BuildSettings::use(settingsJSON(offline));
                          tapNotebookRow(*notebook, roadTypedProblem, false);
                      },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          const bool shown = screen != nullptr && screen->isShareShown() &&
                                             screen->currentExpression() == std::optional<std::string>(roadTypedProblem);
                          if (shown) backOnline();
                          return shown;
                      }});
    // Whatever the step before did, the service is in reach again for the steps after.
    // Back online the note looks as it did offline.
    RoadStep online{"33-notebook-online-again", 33, [](RoadContext&) { backOnline(); }, {}};
    online.unchangedPictureExpected = true;
    registerRoadStep(std::move(online));
}

}  // namespace norvalix
