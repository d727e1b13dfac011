// The notebook's editors and toolbar on the road, after the notebook's own steps (a saved, starred
// problem in the store). Each step starts from the main screen's notebook tab:
//   - the filter editor with the favourites row ticked, then the notebook filtered to favourites;
//   - the filter reset;
//   - every shown note selected and the tags editor opened with a new tag, then the tag applied
//     and back in the store after the synchronisation;
//   - a second problem saved (as the solution page's save does), selected and deleted: first the
//     confirmation, then the notebook without it.
#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Notebook/NotebookRoad.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/UI/Notebook/EditNoteTagsViewController.hpp"
#include "Classes/UI/Notebook/Filter/EditNotesFilterViewController.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Road/Road.hpp"
#include "platform/ui/AlertController.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace norvalix {

namespace {

constexpr const char* roadTag = "road trip";
constexpr const char* problemToDelete = "3x-5=16";

std::shared_ptr<NotebookEntry> storedNote(AppDelegate& app, const std::string& problem) {
    auto& repository = app.dataController().notebookEntryRepository();
    auto blank = repository.blankFilter();
    for (auto& note : repository.entries(*blank)) {
        if (note->problem() == problem) return note;
    }
    return nullptr;
}

bool anyStoredNoteHasTag(AppDelegate& app, const std::string& tag) {
    auto& repository = app.dataController().notebookEntryRepository();
    auto blank = repository.blankFilter();
    for (auto& note : repository.entries(*blank)) {
        auto tags = note->tagStrings();
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return true;
    }
    return false;
}

// The notebook tab, out of edit mode (an earlier step may have left it there).
void openNotebook(RoadContext& road) {
    road.openTab(MainScreen::notebookTab);
    auto* notebook = road.topViewControllerAs<NotebookViewController>();
    if (notebook != nullptr && notebook->isEdit()) notebook->editClicked();
}

// The filter editor over the notebook, with the favourites row ticked.
EditNotesFilterViewController* filterEditorWithFavourites(RoadContext& road) {
    openNotebook(road);
    auto* notebook = road.topViewControllerAs<NotebookViewController>();
    if (notebook == nullptr) return nullptr;
    notebook->editFilterClicked();
    auto* editor = road.topViewControllerAs<EditNotesFilterViewController>();
    if (editor == nullptr || !editor->tableView) return nullptr;
    editor->tableView->userSelectRow({1, 0});
    return editor;
}

// What a person does in the tags editor's steps, one stage a turn: edit mode and mark all on the
// notebook, the tags button, the new tag typed and added; with `apply`, the apply button (and
// the confirmation when several notes are edited).
struct TaggingRun {
    bool editorOpened = false;
    bool applied = false;
};

bool tagging(RoadContext& road, TaggingRun& run, bool apply) {
    if (auto* editor = road.topViewControllerAs<EditNoteTagsViewController>()) {
        if (editor->tagsToAdd.empty() && editor->tagInput) {
            editor->tagInput->userType(roadTag);
            editor->addTagFromInputPressed();
        }
        if (!apply) return !editor->tagsToAdd.empty();
        if (!run.applied) {
            run.applied = true;
            editor->applyPressed();
        }
        return false;
    }
    if (auto* alert = road.topViewControllerAs<platform::AlertController>()) {
        if (apply) alert->userTapAction(localized("COMMON_YES"));
        return false;
    }
    auto* notebook = notebookShowingNotes(road);
    if (notebook == nullptr) return false;
    if (!run.editorOpened) {
        run.editorOpened = true;
        if (!notebook->isEdit()) notebook->editClicked();
        notebook->markAllClicked();
        notebook->tagsClicked();
        return false;
    }
    return apply && run.applied && anyStoredNoteHasTag(road.delegate(), roadTag);
}

TaggingRun& tagsEditorRun() {
    static TaggingRun run;
    return run;
}
TaggingRun& taggedRun() {
    static TaggingRun run;
    return run;
}

bool& secondProblemSaved() {
    static bool saved = false;
    return saved;
}

struct DeletionRun {
    bool selecting = false;
    bool asked = false;
    bool confirmed = false;
};

bool deletion(RoadContext& road, DeletionRun& run, bool confirm) {
    if (auto* alert = road.topViewControllerAs<platform::AlertController>()) {
        if (!confirm) return true;
        if (!run.confirmed) {
            run.confirmed = true;
            alert->userTapAction(localized("COMMON_YES"));
        }
        return false;
    }
    auto* notebook = notebookShowingNotes(road);
    if (notebook == nullptr) return false;
    if (run.confirmed) return storedNote(road.delegate(), problemToDelete) == nullptr;
    if (!run.selecting) {
        run.selecting = true;
        if (!notebook->isEdit()) notebook->editClicked();
        tapNotebookRow(*notebook, problemToDelete);
        return false;
    }
    if (!run.asked && !notebook->selectedNoteRemoteIDs().empty()) {
        run.asked = true;
        notebook->deleteClicked();
    }
    return false;
}

DeletionRun& confirmationRun() {
    static DeletionRun run;
    return run;
}
DeletionRun& deletedRun() {
    static DeletionRun run;
    return run;
}

}  // namespace

void addNotebookToolbarRoadSteps() {
    registerRoadStep({"34-notebook-filter-editor", 34, [](RoadContext& road) { filterEditorWithFavourites(road); },
                      [](RoadContext& road) {
                          auto* editor = road.topViewControllerAs<EditNotesFilterViewController>();
                          return editor != nullptr && editor->navigationItem().rightBarButtonItem() == editor->applyButton;
                      }});
    registerRoadStep({"35-notebook-filtered-to-favourites", 35,
                      [](RoadContext& road) {
                          if (auto* editor = filterEditorWithFavourites(road)) editor->userApplied();
                      },
                      [](RoadContext& road) {
                          auto* notebook = notebookShowingNotes(road);
                          return notebook != nullptr && notebook->filter()->filterFavorites();
                      }});
    // The reset button: the whole notebook again, for the steps after.
    registerRoadStep({"36-notebook-filter-reset", 36,
                      [](RoadContext& road) {
                          openNotebook(road);
                          if (auto* notebook = road.topViewControllerAs<NotebookViewController>()) notebook->resetFilterClicked();
                      },
                      [](RoadContext& road) {
                          auto* notebook = notebookShowingNotes(road);
                          return notebook != nullptr && !notebook->filter()->filterFavorites() && notebook->notes().size() >= 2;
                      }});
    registerRoadStep({"37-notebook-tags-editor", 37,
                      [](RoadContext& road) {
                          tagsEditorRun() = {};
                          openNotebook(road);
                      },
                      [](RoadContext& road) { return tagging(road, tagsEditorRun(), false); }});
    registerRoadStep({"38-notebook-tagged", 38,
                      [](RoadContext& road) {
                          taggedRun() = {};
                          openNotebook(road);
                      },
                      [](RoadContext& road) { return tagging(road, taggedRun(), true); }});
    registerRoadStep({"39-notebook-second-problem-saved", 39,
                      [](RoadContext& road) {
                          openNotebook(road);
                          secondProblemSaved() = false;
                          road.delegate().networking().saveNote(problemToDelete, "Unlimited", "Equations", "Solutions",
                                                                [](bool) { secondProblemSaved() = true; });
                      },
                      [](RoadContext& road) {
                          return secondProblemSaved() && storedNote(road.delegate(), problemToDelete) != nullptr;
                      }});
    registerRoadStep({"40-notebook-delete-confirmation", 40,
                      [](RoadContext& road) {
                          confirmationRun() = {};
                          openNotebook(road);
                      },
                      [](RoadContext& road) { return deletion(road, confirmationRun(), false); }});
    registerRoadStep({"41-notebook-note-deleted", 41,
                      [](RoadContext& road) {
                          deletedRun() = {};
                          openNotebook(road);
                      },
                      [](RoadContext& road) { return deletion(road, deletedRun(), true); }});
}

}  // namespace norvalix
