// The notebook screen's toolbar actions: edit mode, mark all, the tags editor for the selected
// notes, sharing and deleting them, sign-in, going to the problems, and resetting and editing the
// filter. Main queue only.
#include "Classes/UI/Notebook/NotebookViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "platform/ui/Toast.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Notebook/EditNoteTagsViewController.hpp"
#include "Classes/UI/Notebook/Filter/EditNotesFilterViewController.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/WebSolverLinks.hpp"
#include "platform/foundation/Format.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/TabBarController.hpp"

namespace norvalix {
namespace {

// Compared with a note's savedFrom when sharing, to tell graph notes from solutions.
constexpr const char* graphingCalculatorSource = "Graphing Calculator";
// The share sheet's popover points at the share button with this much room around it.
constexpr double shareAnchorOutset = 30;

// The localized text is the format, and the count its one argument.
std::string formattedCount(const char* key, std::size_t count) {
    return platform::formatChecked(localized(key), {static_cast<long long>(count)});
}

}  // namespace

void NotebookViewController::editClicked() { toggleEditMode(); }

void NotebookViewController::markAllClicked() {
    // By count alone: a selection as long as the list means everything is selected.
    if (selectedNoteRemoteIDs_.size() == notes_.size()) {
        // An empty list also comes here, both counts being 0.
        selectedNoteRemoteIDs_.clear();
        selectAllVisual(false);
        return;
    }
    // Emptied first so that notes already selected are not listed twice.
    selectedNoteRemoteIDs_.clear();
    for (const auto& note : notes_) {
        // The selection is a list of ids, so a note without one cannot be part of it.
        if (auto remoteID = note->remoteID()) selectedNoteRemoteIDs_.push_back(*remoteID);
    }
    selectAllVisual(true);
}

// Keeps the order in which the notes were selected. An id that no longer finds a note is passed
// over, so the result can be shorter than the selection.
std::vector<std::shared_ptr<NotebookEntry>> NotebookViewController::selectedNotes() const {
    std::vector<std::shared_ptr<NotebookEntry>> selected;
    for (const std::string& remoteID : selectedNoteRemoteIDs_) {
        if (auto note = noteWithRemoteID(remoteID)) selected.push_back(std::move(note));
    }
    return selected;
}

void NotebookViewController::tagsClicked() {
    if (selectedNoteRemoteIDs_.empty()) {
        toast("NO_NOTES_SELECTED");
        return;
    }
    auto editor = std::make_shared<EditNoteTagsViewController>(application_, selectedNotes());
    // Set before the editor is shown, so that whatever runs during the change of screens already
    // sees it.
    goingIntoEditor_ = true;
    showViewController(editor, nullptr);
}

void NotebookViewController::shareClicked() {
    if (selectedNoteRemoteIDs_.empty()) {
        toast("NO_NOTES_SELECTED");
        return;
    }
    const std::vector<std::shared_ptr<NotebookEntry>> selected = selectedNotes();
    if (selected.size() >= 2) {
        // Logged only for two notes or more, with their number; the single problems are logged
        // further down.
        networking_.sendDetailedLog(LogActivityType::notebook, "MultiShare", std::to_string(selected.size()), std::string(),
                                    0, false, false);
    }
    // Two groups, because solutions are shared as links and graphs as one fixed text. A note
    // without a savedFrom counts as a solution, since an empty optional never equals the graphing
    // source. A note without a problem is in neither.
    std::vector<std::string> solutionProblems;
    std::vector<std::string> graphProblems;
    for (const auto& note : selected) {
        std::optional<std::string> problem = note->problem();
        if (!problem) continue;
        (note->savedFrom() == std::optional<std::string>(graphingCalculatorSource) ? graphProblems : solutionProblems)
            .push_back(*problem);
    }
    std::string shareText;
    if (!solutionProblems.empty()) {
        shareText = localized("SOLUTIONS_SHARE_PREAMBLE") + "\n";
        std::string links;
        for (const std::string& problem : solutionProblems) {
            // Comes before the link is made, so a problem that yields no link is logged too.
            networking_.sendDetailedLog(LogActivityType::notebook, "ShareNote", std::string(), problem, 0, false, false);
            std::optional<std::string> link = webSolverLink(problem);
            if (!link) continue;
            // The separator goes in front of a link and only after an earlier one, so a skipped
            // problem leaves no blank line: links for the first and third of three problems give
            // two adjoining lines.
            if (!links.empty()) links += "\n";
            links += *link;
        }
        shareText += links;
    }
    // Added once, however many graphs were selected, and on a line of its own when solutions
    // precede it.
    if (!graphProblems.empty()) {
        if (!solutionProblems.empty()) shareText += "\n";
        shareText += localized("GRAPHING_CALCULATOR_SHARE_TEXT");
    }
    auto sheet = std::make_shared<platform::ActivityViewController>(
        std::vector<platform::ActivityItem>{platform::ActivityItem::withText(shareText)});
    // Without a popover or a share button the sheet is simply presented with no anchor.
    if (auto* popover = sheet->popoverPresentationController(); popover && shareButton) {
        popover->setSourceView(shareButton.get());
        platform::Rect frame = shareButton->frame();
        popover->setSourceRect(platform::Rect{frame.minX() - shareAnchorOutset, frame.minY() - shareAnchorOutset,
                                              frame.width() + 2 * shareAnchorOutset, frame.height() + 2 * shareAnchorOutset});
    }
    presentViewController(sheet, true);
}

void NotebookViewController::deleteClicked() {
    if (selectedNoteRemoteIDs_.empty()) {
        toast("NO_NOTES_SELECTED");
        return;
    }
    // The notes are looked up now and captured by value below, so the answer applies to what was
    // selected when the question was asked, even if the selection changes meanwhile.
    const std::vector<std::shared_ptr<NotebookEntry>> selected = selectedNotes();
    std::vector<std::string> queries;
    for (const auto& note : selected) {
        if (auto problem = note->problem()) queries.push_back(*problem);
    }
    auto alert = platform::AlertController::make(std::nullopt, formattedCount("ARE_YOU_SURE_YOU_WANT_TO_DELETE", queries.size()),
                                                 platform::AlertControllerStyle::alert);
    alert->addAction(platform::AlertAction::make(localized("NO_CANCEL"), platform::AlertActionStyle::cancel));
    // The alert and the request can both outlive the screen. A weak reference lets it go, and each
    // callback checks it again before touching a member.
    platform::WeakResponder weakSelf = weak();
    alert->addAction(platform::AlertAction::make(
        localized("COMMON_YES"), platform::AlertActionStyle::destructive, [weakSelf, selected, queries](platform::AlertAction&) {
            auto* self = static_cast<NotebookViewController*>(weakSelf.get());
            if (!self) return;
            self->startLoader();
            self->refreshEditModeControls();
            // The service is asked first and the local entries go only after it reports success,
            // so a failure leaves the local store as it was and the user can try again.
            self->networking_.removeNotes(queries, [weakSelf, selected, count = queries.size()](bool success) {
                auto* screen = static_cast<NotebookViewController*>(weakSelf.get());
                if (!screen) return;
                if (!success) {
                    screen->toast("FAILED_DELETE_NOTES");
                    screen->stopLoader();
                    screen->refreshEditModeControls();
                    return;
                }
                // The entries themselves: a problem text may stand for several notes on the service.
                screen->repository_.removeNotes(selected);
                // Asks for the view without loading it; if there is none, the message is left out
                // and the rest still runs.
                if (platform::View* view = screen->viewIfLoaded()) {
                    platform::ToastCenter::shared().makeToast(*view, formattedCount("DELETED_NOTES", count), 2.5,
                                                              platform::ToastPosition::center);
                }
                screen->stopLoader();
                // Comes after the local removal, so the list is rebuilt from what is left.
                screen->reloadNotebook(false);
            });
        }));
    presentViewController(alert, true);
}

void NotebookViewController::signInClicked() {
    showViewController(std::make_shared<LoginView>(application_, signInReason), nullptr);
}

// In the solver app the problems are the first tab, so the notebook stays where it is in its own
// tab. In the other two modes it is popped off the navigation stack, back to the screen beneath.
void NotebookViewController::goToProblemsClicked() {
    if (hostMode_ == HostMode::norvalix) {
        if (auto* tabs = tabBarController()) tabs->setSelectedIndex(0);
        return;
    }
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void NotebookViewController::resetFilterClicked() {
    // Replaced before the reload, as in the filter editor's callback, so the new filter is in
    // place when the notes are loaded.
    filter_ = repository_.blankFilter();
    reloadNotebook(false);
}

// The editor starts from the current filter and reports back through the callback. Closing it
// without applying leaves both the filter and the list untouched.
void NotebookViewController::editFilterClicked() {
    platform::WeakResponder weakSelf = weak();
    auto editor = std::make_shared<EditNotesFilterViewController>(
        application_, filter_, [weakSelf](bool applied, std::shared_ptr<Filter> chosen) {
            auto* self = static_cast<NotebookViewController*>(weakSelf.get());
            if (!self || !applied) return;
            self->filter_ = std::move(chosen);
            self->reloadNotebook(false);
        });
    showViewController(editor, nullptr);
}

}  // namespace norvalix
