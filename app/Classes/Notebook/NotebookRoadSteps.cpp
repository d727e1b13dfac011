// The notebook on the road: an account of its own signs up; the first example is solved and
// saved from its solution page, the synchronisation brings it into the store (and caches its
// steps); the start page's "Notebook" line shows it in the page "Notebook"; a tap on its star
// stars it; then, with the service out of reach (the API host pointed at a closed port, as the
// tests do), a tap on the note opens its solution from the cache. The service comes back after.
#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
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

// One more problem that the account saved earlier (from another device), so the notebook shows
// more than the one saved on the road.
std::optional<std::string> secondExample(AppDelegate& delegate) {
    auto found = roadExamples(delegate, 2);
    if (found.size() < 2) return std::nullopt;
    return found.back();
}

bool& signUpAnswered() {
    static bool answered = false;
    return answered;
}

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

std::optional<platform::Value::Dictionary> storedNote(AppDelegate& app) {
    const auto example = firstRoadExample(app);
    if (!example) return std::nullopt;
    return app.dataController().notebookEntryRepository().getNotebookEntry(*example);
}

bool storedHas(AppDelegate& app, const char* key) {
    const auto note = storedNote(app);
    return note && note->find(key) != note->end();
}

NotebookViewController* notebookOnShow(RoadContext& road) {
    auto* notebook = road.topViewControllerAs<NotebookViewController>();
    if (notebook == nullptr || !notebook->loaded() || notebook->notes().empty()) return nullptr;
    if (notebook->inAppLoader() != nullptr && notebook->inAppLoader()->isAnimating()) return nullptr;
    return notebook;
}

// A person's tap on the page: on the row of `problem`, or on that row's star.
void tapRowInPage(NotebookViewController& notebook, const std::string& problem, bool onTheStar) {
    if (!notebook.webView) return;
    notebook.webView->evaluateJavaScript(
        "(function(p){var r=Array.from(document.querySelectorAll('#list .row')).find(function(e){"
        "return e.querySelector('.problem').textContent===p;});if(!r)return false;" +
        std::string(onTheStar ? "r.querySelector('.star').click();" : "r.click();") + "return true;})(" +
        nlohmann::json(problem).dump() + ")");
}

}  // namespace

void addNotebookRoadSteps() {
    registerRoadStep({"50-notebook-account", 50,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          AppDelegate& app = road.delegate();
                          signUpAnswered() = app.userAccountModel().isLoggedIn();
                          if (signUpAnswered()) return;
                          const std::string email =
                              "road-notebook-" +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count()) +
                              "@example.test";
                          app.networking().signupWith(email, "Note", "Keeper", "road-notebook-1",
                                                      [&app](bool success, const nlohmann::json& reply) {
                                                          if (success) app.userAccountModel().consume(reply);
                                                          signUpAnswered() = true;
                                                      });
                      },
                      [](RoadContext&) { return signUpAnswered(); }});
    registerRoadStep({"51-notebook-problem-solved", 51,
                      [](RoadContext& road) { openFirstExampleSolution(road); },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          return screen != nullptr && screen->isShareShown();
                      }});
    // The page's save button: what its route does. The synchronisation that the saved note
    // starts brings it into the store.
    registerRoadStep({"52-notebook-problem-saved", 52,
                      [](RoadContext& road) {
                          AppDelegate& app = road.delegate();
                          if (const auto earlier = secondExample(app)) {
                              app.networking().saveNote(*earlier, "Unlimited", "", "Solutions", [](bool) {});
                          }
                          if (auto* screen = road.topViewControllerAs<SolutionScreen>()) screen->addNote();
                      },
                      [](RoadContext& road) {
                          return storedHas(road.delegate(), "remoteID") &&
                                 road.delegate().dataController().notebookEntryRepository().noteCount() >= 2;
                      }});
    registerRoadStep({"53-notebook-with-the-saved-problem", 53,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          road.tapButton("Notebook");
                      },
                      [](RoadContext& road) {
                          // The job caches the note's steps after the merge; the offline step needs them.
                          return notebookOnShow(road) != nullptr && storedHas(road.delegate(), "stepsData");
                      }});
    registerRoadStep({"54-notebook-starred", 54,
                      [](RoadContext& road) {
                          auto* notebook = notebookOnShow(road);
                          const auto example = firstRoadExample(road.delegate());
                          if (notebook != nullptr && example) tapRowInPage(*notebook, *example, true);
                      },
                      [](RoadContext& road) {
                          const auto note = storedNote(road.delegate());
                          if (!note) return false;
                          const auto favorite = note->find("isFavorite");
                          return favorite != note->end() && favorite->second.asBool() == std::optional<bool>(true) &&
                                 notebookOnShow(road) != nullptr;
                      }});
    registerRoadStep({"55-notebook-note-opened-offline", 55,
                      [](RoadContext& road) {
                          auto* notebook = notebookOnShow(road);
                          const auto example = firstRoadExample(road.delegate());
                          if (notebook == nullptr || !example) return;
                          BuildSettingsValues offline = BuildSettings::current();
                          onlineSettings() = settingsJSON(offline);
                          offline.apiHost = "127.0.0.1:1";
                          BuildSettings::use(settingsJSON(offline));
                          tapRowInPage(*notebook, *example, false);
                      },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          const bool shown = screen != nullptr && screen->isShareShown();
                          if (shown) backOnline();
                          return shown;
                      }});
    // Whatever the step before did, the service is in reach again for the steps after.
    registerRoadStep({"56-notebook-online-again", 56, [](RoadContext&) { backOnline(); }, {}});
}

}  // namespace norvalix
