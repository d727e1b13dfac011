// A shared notebook list on the road, after the notebook's toolbar steps: the list's link (the web
// solver's "/notebook/<id>") is handed to the app as the desktop hands a web link to the app that
// opens it, from the cheat-sheet tab; the split screen shows the list read-only, its name over
// it. Then the import button: the list's notes join the signed-in user's notebook (the service
// tags them with the list's name), and the notebook tab shows them, filtered by that name.
#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/Notebook/NotebookRoad.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Utils/WebSolverLinks.hpp"
#include "Road/Road.hpp"

#include "platform/ui/Application.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace norvalix {

namespace {

// The stand-in service's one shared list.
constexpr const char* roadListID = "examples";
constexpr const char* roadListName = "Examples";

// The list preview on top, its reply in and drawn; null otherwise.
NotebookViewController* listPreviewShowing(RoadContext& road) {
    auto* preview = road.topViewControllerAs<NotebookViewController>();
    if (preview == nullptr || preview->listID() != std::optional<std::string>(roadListID)) return nullptr;
    if (preview->listName() != std::optional<std::string>(roadListName)) return nullptr;
    if (preview->inAppLoader() != nullptr && preview->inAppLoader()->isAnimating()) return nullptr;
    return preview;
}

// Whether the page of `notebook` has drawn rows, as it last answered; each call asks again.
bool pageHasRows(NotebookViewController& notebook) {
    static bool answered = false;
    if (!notebook.webView) return false;
    notebook.webView->evaluateJavaScript("document.querySelectorAll('#list .row').length > 0",
                                         [](const std::optional<nlohmann::json>& value, auto&&...) {
                                             answered = value && value->is_boolean() && value->get<bool>();
                                         });
    return std::exchange(answered, false);
}

std::size_t storedNotesTagged(AppDelegate& app, const std::string& tag) {
    auto& repository = app.dataController().notebookEntryRepository();
    auto blank = repository.blankFilter();
    std::size_t count = 0;
    for (auto& note : repository.entries(*blank)) {
        const auto tags = note->tagStrings();
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) ++count;
    }
    return count;
}

bool& importAsked() {
    static bool asked = false;
    return asked;
}

}  // namespace

void addNotebookListRoadSteps() {
    registerRoadStep({"42-notebook-shared-list-preview", 42,
                      [](RoadContext& road) {
                          road.openTab(MainScreen::cheatSheetTab);
                          platform::Application::shared().simulateContinueUserActivity(
                              {platform::userActivityTypeBrowsingWeb,
                               webSolverSiteAddress() + "/notebook/" + roadListID});
                      },
                      [](RoadContext& road) {
                          auto* preview = listPreviewShowing(road);
                          return preview != nullptr && pageHasRows(*preview);
                      }});
    registerRoadStep({"43-notebook-shared-list-imported", 43,
                      [](RoadContext&) { importAsked() = false; },
                      [](RoadContext& road) {
                          if (auto* preview = listPreviewShowing(road)) {
                              if (!importAsked()) {
                                  importAsked() = true;
                                  preview->importListClicked();
                              }
                              return false;
                          }
                          if (!importAsked() || storedNotesTagged(road.delegate(), roadListName) == 0) return false;
                          auto* notebook = notebookShowingNotes(road);
                          if (notebook == nullptr || notebook->listID()) return false;
                          const auto& tags = notebook->filter()->tagFilter().dict;
                          const auto selected = tags.find(roadListName);
                          return selected != tags.end() && selected->second &&
                                 notebook->notes().size() == storedNotesTagged(road.delegate(), roadListName);
                      }});
}

}  // namespace norvalix
