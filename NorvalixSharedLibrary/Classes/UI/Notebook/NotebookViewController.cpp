/*
 * Shows the notes of the signed-in user, or a shared list when listID_ is set, in a local web page
 * driven by scripts. The page answers through navigations that decidePolicyFor cancels and turns
 * into actions; its "/ready" route sets loaded_, and until then a reload draws nothing. Reloads
 * start in reloadNotebook, hop to the main thread, and split into the normal path, which reads the
 * repository into notes_, and the preview path, which asks the service. Both are admitted by
 * beginReload, whose flag and lock the reload must release again. The filter, the selected ids and
 * the edit mode live here, not in the page, and are sent to it with the drawing calls.
 */
#include "Classes/UI/Notebook/NotebookViewController.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Interfaces/InterfaceDisplayConfigurationType.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Notebook/EditNoteNotesViewController.hpp"
#include "Classes/UI/Notebook/EditNoteTagsViewController.hpp"
#include "Classes/UI/Notebook/NotebookPageBridge.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/GraphLinker.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "Classes/Utils/NotebookDisplayStyle.hpp"
#include "Classes/Utils/PracticeLinker.hpp"
#include "Classes/Utils/URLExtensions.hpp"
#include "Classes/Utils/WebViewExtensions.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/web/WebRequest.hpp"

#include <algorithm>

namespace norvalix {

// Which screen a "NotebookSynchronizationComplete" delivery may reload: set while the screen
// observes, cleared (on the main queue) when it stops or goes away. Read and written on the main
// queue only; the job's thread only holds it.
struct NotebookViewController::Liveness {
    // A plain pointer, null once the screen has stopped observing; a delivery tests it on the main
    // queue, where it is also cleared, so the test and the reload cannot be split by the clearing.
    NotebookViewController* screen = nullptr;
};

// Reading 20,000 notes and writing them into the page's call takes as long as the page takes to
// draw them, and the page has nothing to draw before both are done: so the reload that finds the
// page still loading reads and writes them on the store's queue meanwhile, and the reload of
// "/ready" takes them from there. They stand for a read made then only while the store has not
// changed since (no write, no merge), the filter selects the same notes and nothing is selected
// (every row says "not selected"); otherwise that reload reads afresh. So does it after a read
// that found no note: reading nothing again costs nothing, and a fetch that failed (which the
// repository answers with no note) deserves a try of its own.
struct NotebookViewController::PreparedEntries {
    // Asked on the main queue:
    std::string filterFormat;  // what the filter selected
    // Compared only with a later request's count, to tell whether a read already asked for would
    // still serve it. Whether the result may be drawn is decided by readAt.
    std::uint64_t askedAt = 0;  // the store's change count
    // Written on the store's queue by the read, read there by the reload that takes it:
    bool foundNotes = false;
    // Taken in the same block as the read. If it is 7 and the store still says 7 when the page is
    // ready, the notes are used; if a merge has made it 8, they are dropped.
    std::uint64_t readAt = 0;  // the store's change count after the read
    std::vector<std::shared_ptr<NotebookEntry>> notes;
    // Empty until the read has run. The read fills it before it sets foundNotes, so a reload that
    // has seen foundNotes true may dereference it.
    std::optional<NotebookEntriesCall> call;
};

namespace {

// What a filter selects, as its predicate's text ("" for every note).
std::string selectionOf(const Filter& filter) {
    // A filter without a predicate selects everything and gives an empty text, so two blank
    // filters compare as equal.
    const auto predicate = filter.predicate();
    return predicate ? predicate->format() : std::string();
}

}  // namespace

// Builds the screen without touching the page: the web view and the other outlets are filled
// later, which is why the methods below test them for null. The application is kept by reference
// and must outlive the screen.
NotebookViewController::NotebookViewController(IApplication& application, HostMode hostMode,
                                               IViewNoteHandler* viewNoteHandler,
                                               const std::vector<std::string>& defaultTypeFilter,
                                               std::optional<std::string> listID)
    : platform::ViewController(nibName),
      application_(application),
      hostMode_(hostMode),
      viewNoteHandler_(viewNoteHandler),
      repository_(application.dataController().notebookEntryRepository()),
      networking_(application.networking()),
      displayConfiguration_(application.displayConfiguration()),
      listID_(std::move(listID)) {
    registerNotebookNibIfNeeded();
    filter_ = repository_.blankFilter();
    // Starts from a blank filter and switches on the given types, so an empty default list leaves
    // the notebook unfiltered.
    for (const auto& key : defaultTypeFilter) filter_->typeFilter().dict[key] = true;

    // Outlets are bound by these strings, so a string here and the name in the nib have to change
    // together.
    defineOutlet("webView", webView);
    defineOutlet("loginFirstNotebookView", loginFirstNotebookView);
    defineOutlet("noFilterResultsView", noFilterResultsView);
    defineOutlet("emptyNotebookView", emptyNotebookView);
    defineOutlet("filterButton", filterButton);
    defineOutlet("shareButton", shareButton);
    defineOutlet("startSavingNotesButton", startSavingNotesButton);
    defineOutlet("markAllBtn", markAllBtn);
    defineOutlet("toolPanel", toolPanel);
    defineOutlet("toolboxContainer", toolboxContainer);
    defineOutlet("listTitleLabel", listTitleLabel);
    defineOutlet("listPanelBottomHeight", listPanelBottomHeight);

    // Actions are found by name as well: setupTopButton refers to "editClicked" and viewDidLoad to
    // "backPressedWhenInPreview", so renaming one here means renaming it there.
    defineAction("editClicked", &NotebookViewController::editClicked);
    defineAction("markAllClicked", &NotebookViewController::markAllClicked);
    defineAction("tagsClicked", &NotebookViewController::tagsClicked);
    defineAction("shareClicked", &NotebookViewController::shareClicked);
    defineAction("deleteClicked", &NotebookViewController::deleteClicked);
    defineAction("signInClicked", &NotebookViewController::signInClicked);
    defineAction("goToProblemsClicked", &NotebookViewController::goToProblemsClicked);
    defineAction("resetFilterClicked", &NotebookViewController::resetFilterClicked);
    defineAction("editFilterClicked", &NotebookViewController::editFilterClicked);
    defineAction("importListClicked", &NotebookViewController::importListClicked);
    defineAction("backPressedWhenInPreview", &NotebookViewController::backPressedWhenInPreview);

    setupTopButton();
}

NotebookViewController::~NotebookViewController() {
    // Deliveries hold the Liveness and not the screen, so clearing the pointer is what stops one
    // that is still waiting for the main queue.
    if (liveness_) liveness_->screen = nullptr;
    if (synchronizationObserver_ != platform::ObserverToken()) {
        platform::NotificationCenter::defaultCenter().removeObserver(synchronizationObserver_);
    }
    // The web view was given this screen as its delegate three times over; if something else still
    // holds the view, it must not call a screen that is gone.
    if (webView) {
        webView->setNavigationDelegate(nullptr);
        webView->setUIDelegate(nullptr);
        webView->scrollView().setDelegate(nullptr);
    }
}

std::shared_ptr<NotebookViewController> NotebookViewController::fromArchive() {
    // The screen needs an application and a host mode, which an archive cannot supply, so this way
    // of building it ends the program.
    platform::fatalError("No coder initializer");
}

// Makes both top buttons once. They share the action "editClicked", and refreshEditModeControls
// picks the one that fits isEdit_.
void NotebookViewController::setupTopButton() {
    topButtonEdit_ = std::make_shared<platform::BarButtonItem>(bundleImage("edit_mode.png"),
                                                               platform::BarButtonItemStyle::plain, this, "editClicked");
    topButtonEdit_->setIsAccessibilityElement(true);
    topButtonEdit_->setAccessibilityLabel("EDIT_NOTEBOOK");
    topButtonCancel_ = std::make_shared<platform::BarButtonItem>(localized("EXIT"), platform::BarButtonItemStyle::done,
                                                                 this, "editClicked");
}

// Replaces the whole filter by one on a single tag, dropping the types or tags chosen before; an
// empty name leaves the filter as it is. Nothing is redrawn here: the new filter takes effect at
// the next reload.
void NotebookViewController::filterByName(const std::string& name) {
    if (name.empty()) return;
    auto filter = repository_.blankFilter();
    filter->tagFilter().dict[name] = true;
    filter_ = std::move(filter);
}

// ---- Hosts -----------------------------------------------------------------------------------

void NotebookViewController::becameActive() {
    networking_.sendDetailedLog(LogActivityType::notebook, "Open", std::to_string(notes_.size()), std::string(), 0,
                                false, false);
}

void NotebookViewController::setNavigationItem(platform::NavigationItem& navigationItem) {
    // Kept as a plain pointer to the host's item, so the item must live as long as the screen uses
    // it. While it is null, refreshEditModeControls stops after the filter button.
    parentNavItem_ = &navigationItem;
}

// ---- Life cycle ------------------------------------------------------------------------------

void NotebookViewController::viewDidLoad() {
    // The loader started here keeps turning over the page load. A reload that finds the page not
    // ready leaves it on, and it stops when a drawing script has completed or a reload ends
    // without drawing.
    isEdit_ = false;
    inAppLoader_ = createActivityIndicator(*this);
    inAppLoader_->startAnimating();
    refreshEditModeControls();

    if (webView) {
        // Set before the load begins, because the page reports "/ready" as a navigation: with no
        // delegate to receive it, loaded_ would stay false and no note would be drawn.
        webView->setNavigationDelegate(this);
        webView->setUIDelegate(this);
        webView->scrollView().setDelegate(this);
        removeGestures(*webView);
        platform::WebRequest request;
        request.url = networking_.staticLocalURL(pageName);
        request.cachePolicy = platform::URLRequestCachePolicy::useProtocolCachePolicy;
        request.timeoutInterval = 60;
        webView->load(request);
    }

    if (hostMode_ == HostMode::graphingCalculator && startSavingNotesButton) {
        startSavingNotesButton->setTitle(localized("START_SAVING_GRAPHS"), platform::ControlState::normal);
    }

    // A preview gets its own header and a back button that asks before leaving; the normal
    // notebook leaves the header to its host or to viewWillAppear.
    if (listID_) {
        setupNavigationControllerHeader(*this);
        setHeader(*this, localized("NOTEBOOK"));
        replaceBackButtonAction(*this, this, "backPressedWhenInPreview");
        setHidden(listTitleLabel.get(), false);
        if (listPanelBottomHeight) listPanelBottomHeight->setActive(false);
        if (auto* root = viewIfLoaded()) root->setNeedsLayout();
    } else {
        setHidden(listTitleLabel.get(), true);
    }
}

void NotebookViewController::viewWillAppear(bool animated) {
    if (hostMode_ == HostMode::norvalix) addBottomEdgeShadow(*this);
    // Reloads at each appearance, so edits made in an editor that was on top are shown. On the
    // first one the page is usually still loading, and the call then only prepares the entries.
    reloadNotebook(false);
    refreshEditModeControls();

    // The token test keeps a second appearance without a disappearance in between from adding a
    // second observer, which would reload twice for each notification.
    if (synchronizationObserver_ == platform::ObserverToken()) {
        liveness_ = std::make_shared<Liveness>();
        liveness_->screen = this;
        synchronizationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            NotebookSynchronizationJobType::NotebookSynchronizationComplete,
            [liveness = liveness_](const platform::Notification&) {
                const auto reload = [liveness] {
                    // Runs on the main queue, where the pointer is also cleared: either the screen
                    // is there for the whole reload or nothing happens.
                    if (liveness->screen) liveness->screen->reloadNotebookOnlyIfCountDiffers();
                };
                // A delivery already on the main thread runs directly, since waiting there for the
                // main queue would wait for itself. From another thread the poster is held until
                // the reload has run.
                if (platform::isMainThread()) reload();
                else platform::DispatchQueue::main().sync(reload);
            });
    }

    if (hostMode_ == HostMode::graphingCalculator) {
        setupNavigationControllerHeader(*this);
        setHeader(*this, localized("NOTEBOOK"));
        // In this host the screen sits in a navigation controller of its own and so uses its own
        // item for the edit button, in place of one handed to setNavigationItem.
        parentNavItem_ = &navigationItem();
        if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
    }
    platform::ViewController::viewWillAppear(animated);
}

// Undoes what viewWillAppear set up, so a hidden screen does not reload on synchronization; the
// next appearance catches up with its own reload.
void NotebookViewController::viewDidDisappear(bool animated) {
    if (synchronizationObserver_ != platform::ObserverToken()) {
        platform::NotificationCenter::defaultCenter().removeObserver(synchronizationObserver_);
        synchronizationObserver_ = platform::ObserverToken();
    }
    // Removing the observer does not call back a delivery already under way, so its pointer is
    // cleared too. The next appearance makes a new Liveness and leaves this one null for good.
    if (liveness_) liveness_->screen = nullptr;
    liveness_.reset();
    platform::ViewController::viewDidDisappear(animated);
    // Edit mode ends when the user leaves, but survives a visit to the notes or tags editor, which
    // sets goingIntoEditor_ first. The flag counts for one disappearance only and is reset right
    // after.
    if (!goingIntoEditor_) isEdit_ = false;
    goingIntoEditor_ = false;
}

// ---- Reload ----------------------------------------------------------------------------------

void NotebookViewController::reloadNotebook(bool onlyIfCountDiffers) {
    // A caller on another thread is blocked until the reload has run on the main one, so it must
    // not hold anything that the main thread is waiting for.
    if (platform::isMainThread()) {
        reloadNotebookOnlyOnMainThread(onlyIfCountDiffers);
        return;
    }
    platform::DispatchQueue::main().sync([this, onlyIfCountDiffers] { reloadNotebookOnlyOnMainThread(onlyIfCountDiffers); });
}

void NotebookViewController::reloadNotebookOnlyIfCountDiffers() { reloadNotebook(false); }

void NotebookViewController::reloadNotebookOnlyOnMainThread(bool onlyIfCountDiffers) {
    if (listID_) reloadNotebookListPreview(*listID_);
    else reloadNotebookNormalNotes(onlyIfCountDiffers);
}

// Admits one reload at a time. No value means another is running and the caller must simply
// return. With a value, the caller holds lock_ and has to set reloading_ back to false on every
// way out, or all later reloads are skipped.
std::optional<std::unique_lock<std::mutex>> NotebookViewController::beginReload() {
    // Tested before locking as well: a reload entered again on the same thread while one is
    // running would otherwise block on a mutex that this thread already holds.
    if (reloading_) {
        platform::consolePrint("Already reloading notebook - skip 1");
        return std::nullopt;
    }
    std::unique_lock guard(lock_);
    // Tested again under the lock, because another reload may have started between the first test
    // and getting it.
    if (reloading_) {
        platform::consolePrint("Already reloading notebook - skip 2");
        return std::nullopt;
    }
    reloading_ = true;
    refreshEditModeControls();
    // Both placeholder views are hidden at the start, so a reload that needs one has to show it
    // again and the other cannot linger from last time.
    setHidden(noFilterResultsView.get(), true);
    setHidden(emptyNotebookView.get(), true);
    return guard;
}

// Passes through gates in a fixed order: signed out, page not ready, no notes stored, nothing
// matching the filter. What gets past them is drawn. Each gate sets the views it needs, stops the
// loader unless the page is still awaited, and calls finish before returning.
void NotebookViewController::reloadNotebookNormalNotes(bool onlyIfCountDiffers) {
    auto guard = beginReload();
    if (!guard) return;

    // The flag is cleared while the lock is still held, so whoever gets the lock next sees it
    // false. The guard would unlock by itself, but nothing else clears the flag.
    const auto finish = [this, &guard] {
        reloading_ = false;
        guard->unlock();
    };

    if (!application_.userAccountModel().isLoggedIn()) {
        stopLoader();
        refreshEditModeControls();
        setHidden(toolboxContainer.get(), true);
        setHidden(webView.get(), true);
        setHidden(loginFirstNotebookView.get(), false);
        // Both are dropped on signing out: notes_ is what the page's routes look notes up in, and
        // prepared entries could otherwise be drawn after another sign-in.
        notes_.clear();
        preparedEntries_.reset();
        finish();
        return;
    }

    setHidden(toolboxContainer.get(), false);
    setHidden(webView.get(), false);
    setHidden(loginFirstNotebookView.get(), true);
    if (filterButton) {
        filterButton->setImage(bundleImage(filter_->isBlank() ? "btn_filter.png" : "btn_filter_active.png"),
                               platform::ControlState::normal);
    }

    if (!loaded_) {
        // Nothing can be drawn yet, so the read is only queued. The loader stays on, and the
        // reload from the "/ready" route finishes the work.
        prepareEntries();
        finish();
        return;
    }

    startLoader();
    refreshEditModeControls();
    // Taken before notes_ is replaced below, since it is what the new count is compared with.
    const std::size_t previousCount = notes_.size();
    std::shared_ptr<PreparedEntries> prepared = takePreparedEntries();
    // Only the notes are moved out here; the written call stays in prepared until the drawing
    // below. Without prepared entries the repository is read on this thread.
    notes_ = prepared ? std::move(prepared->notes) : repository_.entries(*filter_);

    // -1 is a store error, which the user is not told about: the page draws the empty list.
    const std::int64_t storedCount = repository_.noteCount();
    // Tells an empty notebook from an empty filter result. With 0 stored notes the empty view is
    // shown; with 40 stored and none matching, the branch below shows the no-results view; with 40
    // stored and a blank filter the page is drawn. At -1 neither branch is taken.
    if (storedCount == 0) {
        setHidden(emptyNotebookView.get(), false);
        setHidden(webView.get(), true);
        stopLoader();
        setHidden(toolboxContainer.get(), true);
        refreshEditModeControls();
        // With no row on show nothing can stay selected; a kept id would come back selected once
        // its note reappeared.
        selectedNoteRemoteIDs_.clear();
        finish();
        return;
    }
    if (!filter_->isBlank() && notes_.empty() && storedCount > 0) {
        setHidden(noFilterResultsView.get(), false);
        setHidden(webView.get(), true);
        stopLoader();
        refreshEditModeControls();
        selectedNoteRemoteIDs_.clear();
        finish();
        return;
    }

    // Compares counts, not contents: 12 notes before and 12 after leave the page as it is, even if
    // one of them was edited. Callers that need edits shown pass false.
    if (onlyIfCountDiffers && notes_.size() == previousCount) {
        stopLoader();
        refreshEditModeControls();
    } else if (prepared) {
        // The prepared rows all say "not selected", which holds here because takePreparedEntries
        // gives nothing back while an id is selected.
        drawEntries(std::move(*prepared->call));
    } else {
        loadNotes();
    }
    finish();
}

// Queues the read and the writing of the page's call on the store's queue and returns at once. The
// result sits in preparedEntries_ until takePreparedEntries collects it.
void NotebookViewController::prepareEntries() {
    // The rows are written as not selected, so with a selection the work could not be used.
    if (!selectedNoteRemoteIDs_.empty()) return;
    auto& context = application_.dataController().managedObjectContext();
    std::string selection = selectionOf(*filter_);
    // The same filter text and the same change count mean that the earlier request still answers
    // this one. For example, the appearance of the screen after an earlier reload asks again, and
    // the second read is spared.
    const bool underWay = preparedEntries_ && preparedEntries_->filterFormat == selection &&
                          preparedEntries_->askedAt == context.changeCount();
    if (underWay) return;
    auto preparing = std::make_shared<PreparedEntries>();
    preparing->filterFormat = std::move(selection);
    preparing->askedAt = context.changeCount();
    // Replaces an earlier request that no longer fits. Its block keeps its own PreparedEntries
    // alive and fills it, but nobody takes the result.
    preparedEntries_ = preparing;
    // The repository and the context outlive the blocks queued on the context (DataController
    // lets them run before either goes); the screen may be gone by then, and nothing of it is used.
    context.perform([preparing, filter = filter_->copyFilter(), &repository = repository_, &context] {
        // Reads through a copy of the filter, because the screen may change or replace its own on
        // the main thread meanwhile.
        preparing->notes = repository.entries(*filter);
        NotebookEntriesCall call(preparing->notes.size());
        // The false marks the row as not selected, in keeping with the test at the top of this
        // method.
        for (const auto& note : preparing->notes) call.add(*note, false);
        preparing->call = std::move(call);
        preparing->readAt = context.changeCount();
        // Set last, when the notes and the call are both in place.
        preparing->foundNotes = !preparing->notes.empty();
    });
}

// Hands over the prepared entries if they still match the notebook, or null, upon which the caller
// reads afresh.
std::shared_ptr<NotebookViewController::PreparedEntries> NotebookViewController::takePreparedEntries() {
    // Taken out whatever the outcome, so one preparation is used at most once and a stale one does
    // not stay in memory.
    std::shared_ptr<PreparedEntries> prepared = std::exchange(preparedEntries_, nullptr);
    // The cheap tests come first: if the filter or the selection rules the entries out, the wait
    // for the store's queue below is spared.
    if (!prepared || !selectedNoteRemoteIDs_.empty() || prepared->filterFormat != selectionOf(*filter_)) return nullptr;
    auto& context = application_.dataController().managedObjectContext();
    bool current = false;
    // After the read: the queue runs its blocks in turn.
    context.performAndWait([&] { current = prepared->foundNotes && prepared->readAt == context.changeCount(); });
    return current ? prepared : nullptr;
}

void NotebookViewController::loadNotes() { drawEntries(writeEntriesCall()); }

// Sends a finished call to the page, whether it was prepared ahead or written by loadNotes. The
// loader stops and the edit button returns only when the script has completed, so the button does
// not appear over a page still drawing.
void NotebookViewController::drawEntries(NotebookEntriesCall call) {
    // Has to come before finish, which consumes the call and the ids with it.
    if (!call.replacedIDs().empty()) recordTextsNotUtf8(nlohmann::json(call.replacedIDs()).dump());
    // Any style other than full counts as limited.
    const bool limitedStyle = displayConfiguration_.notebookDisplayStyle() != NotebookDisplayStyle::full;
    const bool graphingHost = hostMode_ == HostMode::graphingCalculator;
    PageFunctionCall function = std::move(call).finish(limitedStyle, isEdit_, graphingHost);
    if (!webView) return;
    webView->callAsyncJavaScript(function.body, std::move(function.arguments), scriptCompletion([this] {
                                     stopLoader();
                                     refreshEditModeControls();
                                 }));
}

// Writes a row for each note in notes_ and, in the same pass, drops selected ids that are no
// longer shown. With a, b and c selected and b, c and d shown, the rows of b and c are marked and
// a leaves the selection.
NotebookEntriesCall NotebookViewController::writeEntriesCall() {
    NotebookEntriesCall call(notes_.size());
    // The selection keeps only ids of notes shown; with nothing selected (as at every opening)
    // there is nothing to keep, and no id is read for it.
    const bool anySelected = !selectedNoteRemoteIDs_.empty();
    std::vector<std::string> shownIDs;
    if (anySelected) shownIDs.reserve(notes_.size());
    // On the store's queue: each note's tags are then read there directly, not each by a hop
    // from this thread to it and back.
    application_.dataController().managedObjectContext().performAndWait([&] {
        for (const auto& note : notes_) {
            bool selected = false;
            if (anySelected) {
                std::string remoteID = note->remoteID().value_or("");
                // Compares with the selection as it was before the pruning below. That loses no
                // mark, since the ids pruned there belong to no row.
                selected = std::find(selectedNoteRemoteIDs_.begin(), selectedNoteRemoteIDs_.end(), remoteID) !=
                           selectedNoteRemoteIDs_.end();
                // The id is moved away here, so it must not be used after this line.
                shownIDs.push_back(std::move(remoteID));
            }
            call.add(*note, selected);
        }
    });
    if (anySelected) {
        // Sorted once so that each selected id is found by binary search, which matters when both
        // the selection and the notebook are large.
        std::sort(shownIDs.begin(), shownIDs.end());
        std::erase_if(selectedNoteRemoteIDs_, [&shownIDs](const std::string& id) {
            return !std::binary_search(shownIDs.begin(), shownIDs.end(), id);
        });
    }
    return call;
}

// ---- Controls --------------------------------------------------------------------------------

void NotebookViewController::refreshEditModeControls() {
    // A shared list cannot be filtered, marked or edited, so all these controls go and the rest of
    // the method does not apply.
    if (listID_) {
        setHidden(filterButton.get(), true);
        setHidden(markAllBtn.get(), true);
        setHidden(toolPanel.get(), true);
        if (parentNavItem_) parentNavItem_->setRightBarButtonItem(nullptr);
        return;
    }
    setHidden(filterButton.get(), isEdit_);
    if (!parentNavItem_) return;
    if (!application_.userAccountModel().isLoggedIn()) {
        parentNavItem_->setRightBarButtonItem(nullptr);
        return;
    }
    // No edit button while the loader turns or when there is no note to edit. That is why the
    // reload paths stop the loader first: in the other order the button would stay away.
    if (inAppLoader_ && inAppLoader_->isAnimating()) parentNavItem_->setRightBarButtonItem(nullptr);
    else if (notes_.empty()) parentNavItem_->setRightBarButtonItem(nullptr);
    else parentNavItem_->setRightBarButtonItem(isEdit_ ? topButtonCancel_ : topButtonEdit_);
    setHidden(markAllBtn.get(), !isEdit_);
    setHidden(toolPanel.get(), !isEdit_);
}

// The selection is emptied on entering as well as on leaving, so an edit session begins with no
// note selected.
void NotebookViewController::toggleEditMode() {
    isEdit_ = !isEdit_;
    runJavascript(NotebookPageBridge::editMode(isEdit_));
    selectedNoteRemoteIDs_.clear();
    refreshEditModeControls();
}

// Changes the marks on the page; this method itself leaves selectedNoteRemoteIDs_ alone.
void NotebookViewController::selectAllVisual(bool selected) { runJavascript(NotebookPageBridge::selectAll(selected)); }

void NotebookViewController::recordTextsNotUtf8(const std::string& which) {
    // Only the last report is remembered. Redrawing the same notes reports once, while a different
    // set in between makes the first one be reported again.
    if (which == recordedTextsNotUtf8_) return;
    recordedTextsNotUtf8_ = which;
    const std::string description = "Notes whose texts are not UTF-8 were drawn with replacement characters: " + which;
    application_.crashReporter().recordError(
        platform::Error::withDescription(notebookPageErrorDomain, notebookTextNotUtf8, description));
    platform::consolePrint(description);
}

// Without a web view neither the script nor the completion runs, so nothing essential may depend
// on the completion.
void NotebookViewController::runJavascript(const std::string& script, std::function<void()> complete) {
    if (!webView) return;
    webView->evaluateJavaScript(script, scriptCompletion(std::move(complete)));
}

// Wraps what should follow a script so that it runs only while the screen exists, which is what
// lets callers capture a plain this in it.
platform::WebView::EvaluationCompletion NotebookViewController::scriptCompletion(std::function<void()> complete) {
    return [self = weak(), complete = std::move(complete)](const std::optional<nlohmann::json>&,
                                                           const std::optional<platform::Error>& error) {
        auto* screen = static_cast<NotebookViewController*>(self.get());
        if (!screen) return;
        if (error) {
            screen->application_.crashReporter().recordError(*error);
            platform::consolePrint("Notebook page script failed: " + error->localizedDescription());
        }
        // Runs after a failed script as well: otherwise an error in the page would leave the
        // loader turning and the edit button hidden.
        if (complete) complete();
    };
}

void NotebookViewController::setHidden(platform::View* view, bool hidden) {
    // A missing outlet is accepted, and a view already in the wanted state is left alone, so
    // repeated refreshes do not ask for a new layout each time.
    if (!view || view->isHidden() == hidden) return;
    view->setHidden(hidden);
    if (auto* root = viewIfLoaded()) root->setNeedsLayout();
}

void NotebookViewController::startLoader() {
    if (inAppLoader_) inAppLoader_->startAnimating();
}

void NotebookViewController::stopLoader() {
    if (inAppLoader_) inAppLoader_->stopAnimating();
}

void NotebookViewController::toast(const std::string& key) {
    // Asks only for a view that is already loaded, so a toast for a screen not yet on display is
    // dropped and does not load the view.
    platform::View* view = viewIfLoaded();
    if (!view) return;
    platform::ToastCenter::shared().makeToast(*view, localized(key), 2.5, platform::ToastPosition::center);
}

void NotebookViewController::presentAlert(const std::string& message,
                                          std::vector<std::shared_ptr<platform::AlertAction>> actions) {
    auto alert = platform::AlertController::make(std::nullopt, message, platform::AlertControllerStyle::alert);
    for (auto& action : actions) alert->addAction(std::move(action));
    presentViewController(alert, true);
}

// ---- The page's routes -----------------------------------------------------------------------

void NotebookViewController::decidePolicyFor(platform::WebView&, const platform::NavigationAction& navigationAction,
                                             std::function<void(platform::NavigationActionPolicy)> decisionHandler) {
    const std::string& url = navigationAction.request.url;
    const auto route = url.empty() ? std::nullopt : NotebookPageBridge::matchRoute(url);
    if (!route) {
        decisionHandler(platform::NavigationActionPolicy::allow);
        return;
    }
    // A route is a message and not a page: allowing it would navigate away from the notebook.
    decisionHandler(platform::NavigationActionPolicy::cancel);
    switch (route->route) {
        case NotebookRoute::ready:
            // Must be set before the reload, which would otherwise only prepare entries again and
            // draw nothing.
            loaded_ = true;
            reloadNotebook(false);
            break;
        case NotebookRoute::favorite: favorite(url, true); break;
        case NotebookRoute::unfavorite: favorite(url, false); break;
        case NotebookRoute::noteClicked: noteClicked(url); break;
        case NotebookRoute::editNotes: editNotes(url); break;
        case NotebookRoute::select:
            // Only a note that the list shows can be selected (a preview shows none of the user's).
            if (auto id = route->parameter(); id && noteWithRemoteID(*id)) {
                // A repeated message adds no second copy, so one deselect leaves no trace of the
                // id.
                if (std::find(selectedNoteRemoteIDs_.begin(), selectedNoteRemoteIDs_.end(), *id) ==
                    selectedNoteRemoteIDs_.end()) {
                    selectedNoteRemoteIDs_.push_back(*id);
                }
            }
            break;
        case NotebookRoute::deselect:
            // Needs no check against the notes shown: removing an id that is not selected changes
            // nothing.
            if (auto id = route->parameter()) std::erase(selectedNoteRemoteIDs_, *id);
            break;
        case NotebookRoute::editTags: editTags(url); break;
    }
}

// Shows the star first and asks the service afterwards. Starring a problem sets it on the page and
// in the store at once; if the service then refuses, both are set back to unstarred.
void NotebookViewController::favorite(const std::string& url, bool isFavorite) {
    const auto problem = queryStringParamFor(url, "query");
    if (!problem) return;
    // Only a note that the list shows is starred: a problem that it does not show (and any in a
    // preview, which shows none of the user's notes) changes nothing in the store or on the service.
    const bool shown = std::any_of(notes_.begin(), notes_.end(),
                                   [&](const std::shared_ptr<NotebookEntry>& note) { return note->problem() == *problem; });
    if (!shown) return;
    runJavascript(NotebookPageBridge::setStarred(*problem, isFavorite));
    repository_.updateProblem(*problem, isFavorite);
    // Read now and captured by value, because the reply may come after the screen has gone.
    const std::string noteUpdated = networking_.UserUpdatedNoteNotification();
    networking_.updateNote(isFavorite, *problem, [self = weak(), problem = *problem, isFavorite, noteUpdated](bool success) {
        if (success) {
            // The service holds the star: as after any other edit of a note, the notebook is
            // synchronised, so that a download already under way, whose list may predate the
            // star, is followed by one that has it. Whether or not the screen is still there.
            platform::NotificationCenter::defaultCenter().post(noteUpdated);
            return;
        }
        auto* screen = static_cast<NotebookViewController*>(self.get());
        if (!screen) return;
        screen->repository_.updateProblem(problem, !isFavorite);
        screen->runJavascript(NotebookPageBridge::setStarred(problem, !isFavorite));
    });
}

// Looks only among the notes last read into notes_. A note that has no remote id yet matches
// nothing, not even an empty id.
std::shared_ptr<NotebookEntry> NotebookViewController::noteWithRemoteID(const std::string& remoteID) const {
    for (const auto& note : notes_) {
        if (note->remoteID() == remoteID) return note;
    }
    return nullptr;
}

// Opens the note where it was saved. Each origin needs its own details: a solution needs the
// problem and a handler from the host, a graph also the graph, a practice note also its address.
// If one is absent, or the origin is another, the click does nothing.
void NotebookViewController::noteClicked(const std::string& url) {
    const auto remoteID = queryStringParamFor(url, "remoteID");
    if (!remoteID) return;
    const auto note = noteWithRemoteID(*remoteID);
    if (!note) return;
    const auto savedFrom = note->savedFrom();
    if (!savedFrom) return;
    const auto problem = note->problem();
    if (*savedFrom == NotebookEntryRepository::Solutions) {
        if (problem && viewNoteHandler_) viewNoteHandler_->viewSolutionNote(*problem);
    } else if (*savedFrom == NotebookEntryRepository::GraphingCalculator) {
        const auto graph = note->graph();
        if (problem && graph) GraphLinker::openGraphNote(application_, *this, *problem, *graph);
    } else if (*savedFrom == NotebookEntryRepository::Practice) {
        const auto practiceURL = note->url();
        if (practiceURL && problem) PracticeLinker::openPracticeNote(application_, *this, *practiceURL, *problem);
    }
}

void NotebookViewController::editNotes(const std::string& url) {
    const auto remoteID = queryStringParamFor(url, "remoteID");
    if (!remoteID) return;
    const auto note = noteWithRemoteID(*remoteID);
    if (!note) return;
    auto editor = std::make_shared<EditNoteNotesViewController>(application_, note);
    // Set before the editor is shown, so that viewDidDisappear finds it and keeps edit mode for
    // the return.
    goingIntoEditor_ = true;
    showViewController(editor, nullptr);
}

void NotebookViewController::editTags(const std::string& url) {
    const auto remoteID = queryStringParamFor(url, "remoteID");
    if (!remoteID) return;
    const auto note = noteWithRemoteID(*remoteID);
    if (!note) return;
    auto editor = std::make_shared<EditNoteTagsViewController>(application_, std::vector<std::shared_ptr<NotebookEntry>>{note});
    goingIntoEditor_ = true;
    showViewController(editor, nullptr);
}

// ---- The shared-list preview -----------------------------------------------------------------

void NotebookViewController::reloadNotebookListPreview(const std::string& listID) {
    auto guard = beginReload();
    if (!guard) return;
    setHidden(toolboxContainer.get(), true);
    setHidden(webView.get(), false);
    setHidden(loginFirstNotebookView.get(), true);

    if (!loaded_) {
        // The lock is released when guard goes out of scope, but the flag has to be cleared by
        // hand, here and at the end.
        reloading_ = false;
        return;
    }

    startLoader();
    refreshEditModeControls();
    networking_.loadPreviewNotes(listID, [self = weak()](bool success, bool emptyReply,
                                                         const std::optional<nlohmann::json>& notes,
                                                         const std::optional<std::string>& name) {
        auto* screen = static_cast<NotebookViewController*>(self.get());
        if (!screen) return;
        std::optional<std::vector<nlohmann::json>> list;
        // A reply that is not an array leaves list empty, and handlePreviewReply then reports it
        // as a failed fetch.
        if (notes && notes->is_array()) list = notes->get<std::vector<nlohmann::json>>();
        screen->handlePreviewReply(success, emptyReply, list, name);
    });
    // The flag guards the start of the request and not the wait for its answer, so a later reload
    // is not turned away while a reply is outstanding.
    reloading_ = false;
}

// Rules out the bad replies one by one, so that only a list with at least one note is drawn. An
// empty list and an empty reply are told to the user as an invalid list, the other cases as a
// failed fetch.
void NotebookViewController::handlePreviewReply(bool success, bool emptyReply,
                                                const std::optional<std::vector<nlohmann::json>>& notes,
                                                const std::optional<std::string>& name) {
    stopLoader();
    if (!success) {
        platform::consolePrint("Failure loading note preview");
        notifyFailureLoadingPreviewNotes(localized("ERROR_FETCHING_PREVIEW_LIST"));
        return;
    }
    if (emptyReply) {
        platform::consolePrint("Note list preview returned empty");
        notifyFailureLoadingPreviewNotes(localized("INVALID_PREVIEW_LIST"));
        return;
    }
    if (!notes) {
        platform::consolePrint("Note list preview returned nil list");
        notifyFailureLoadingPreviewNotes(localized("ERROR_FETCHING_PREVIEW_LIST"));
        return;
    }
    if (notes->empty()) {
        notifyFailureLoadingPreviewNotes(localized("INVALID_PREVIEW_LIST"));
        return;
    }
    setNoteEntriesFromList(*notes);
    if (listTitleLabel) listTitleLabel->setText(name.value_or(""));
    // Kept for checkAndImportNotes, which opens the notebook filtered by this name after the
    // import.
    listName_ = name;
}

void NotebookViewController::setNoteEntriesFromList(const std::vector<nlohmann::json>& list) {
    const nlohmann::json entries = NotebookPageBridge::previewEntries(list, [] { return platform::makeUuidString(); });
    // The entries get new ids at each load, so ids selected in an earlier drawing would match
    // nothing.
    selectedNoteRemoteIDs_.clear();
    const auto serialized = NotebookPageBridge::serializeEntries(entries);
    if (!serialized.replaced.empty()) {
        // The preview's ids are made afresh at every load: its notes are told by their places.
        const nlohmann::json sharedList = platform::replacingInvalidUtf8(listID_.value_or(""));
        recordTextsNotUtf8("the shared list " + sharedList.dump() + " at positions " + nlohmann::json(serialized.replaced).dump());
    }
    // The notes go straight to the page and not into notes_, so routes that look a note up there
    // do not find the shared ones.
    runJavascript(NotebookPageBridge::displayNotebookEntries(serialized.text, false, false, false, true), [this] {
        stopLoader();
        refreshEditModeControls();
    });
}

void NotebookViewController::notifyFailureLoadingPreviewNotes(const std::string& message) {
    presentAlert(message, {platform::AlertAction::make(
                              localized("COMMON_OK"), platform::AlertActionStyle::defaultStyle,
                              [self = weak()](platform::AlertAction&) {
                                  if (auto* screen = static_cast<NotebookViewController*>(self.get())) {
                                      if (auto* navigation = screen->navigationController())
                                          navigation->popViewControllerAnimated(true);
                                  }
                                  // Outside the test for the screen: the request to open the
                                  // notebook is sent on OK even if the preview has gone by then.
                                  // The empty name asks for no particular list.
                                  platform::NotificationCenter::defaultCenter().post(
                                      NotifyOpenNotebookAndFilter, {}, nlohmann::json{{"name", ""}});
                              })});
}

void NotebookViewController::backPressedWhenInPreview() {
    // Without a shared list there is nothing to discard, so it goes back without asking.
    if (!listID_) {
        if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
        return;
    }
    presentAlert(localized("LEAVE_PREVIEW"),
                 {platform::AlertAction::make(localized("DISCARD_LIST"), platform::AlertActionStyle::destructive,
                                              [self = weak()](platform::AlertAction&) {
                                                  auto* screen = static_cast<NotebookViewController*>(self.get());
                                                  if (!screen) return;
                                                  if (auto* navigation = screen->navigationController())
                                                      navigation->popViewControllerAnimated(true);
                                              }),
                  platform::AlertAction::make(localized("REMAIN"), platform::AlertActionStyle::cancel)});
}

void NotebookViewController::importListClicked() { checkAndImportNotes(); }

// Imports the shared list into the account. Signed out, it only offers the login screen; nothing
// resumes by itself afterwards, and the user has to press import again.
void NotebookViewController::checkAndImportNotes() {
    if (!listID_) return;
    if (!application_.userAccountModel().isLoggedIn()) {
        presentAlert(localized("LOGIN_PREVIEW"),
                     {platform::AlertAction::make(
                          localized("LOGIN_BUTTON"), platform::AlertActionStyle::defaultStyle,
                          [self = weak()](platform::AlertAction&) {
                              auto* screen = static_cast<NotebookViewController*>(self.get());
                              if (!screen) return;
                              if (auto* navigation = screen->navigationController()) {
                                  navigation->pushViewController(
                                      std::make_shared<LoginView>(screen->application_, listPreviewSignInReason), true);
                              }
                          }),
                      platform::AlertAction::make(localized("COMMON_CANCEL"), platform::AlertActionStyle::cancel)});
        return;
    }
    startLoader();
    // The application and the name are captured on their own, because the reply must be able to
    // finish the import without the screen.
    IApplication& app = application_;
    const std::string name = listName_.value_or("");
    networking_.savePreviewNotes(*listID_, [self = weak(), &app, name](bool success) {
        auto* screen = static_cast<NotebookViewController*>(self.get());
        // Done before the outcome is looked at, so the loader stops on failure too.
        if (screen) screen->stopLoader();
        if (!success) {
            if (screen) {
                screen->presentAlert(localized("ERROR_SAVING_LIST"),
                                     {platform::AlertAction::make(localized("COMMON_OK"), platform::AlertActionStyle::cancel)});
            }
            return;
        }
        // The notes are in the account now: the device fetches them and the notebook opens on the
        // list, whether or not the preview is still there.
        app.notebookSynchronizationJob().runSynchronizationJob();
        // The preview is left before the notification goes out, so the notebook does not open
        // underneath it.
        if (screen) {
            if (auto* navigation = screen->navigationController()) navigation->popViewControllerAnimated(true);
        }
        platform::NotificationCenter::defaultCenter().post(NotifyOpenNotebookAndFilter, {},
                                                           nlohmann::json{{"name", name}});
    });
}

}  // namespace norvalix
