#pragma once
// The screen of the user's notebook: the saved problems, listed by the local page "Notebook" in
// a web view, with native views around it (the loading spinner, the filter button, the
// edit/cancel button on the host's navigation bar, the tool panel of the selection, and three
// placeholders: sign in first, notebook empty, no filter results). It reads the notes from the
// store, hands them to the page as JSON and serves the page's routes (NotebookPageBridge):
// starring, opening a note (a solution through the host's IViewNoteHandler, a graph or a
// practice note through the companion links), the notes and tags editors, the selection.
//
// With a list id the same screen is the read-only preview of a shared list: it asks the service
// for the list, draws it in the same page, asks before leaving and imports the list on request;
// an import that the service accepted starts the synchronisation and announces the list even when
// the preview has been left meanwhile.
//
// The toolbar's actions (edit mode, mark all, tags, share, delete, sign in, go to problems, reset
// and edit the filter) live in NotebookViewController+Toolbar.cpp.
//
// Thread: main queue only, with one exception: reloadNotebook may be called from any thread (the
// synchronisation job's "NotebookSynchronizationComplete" arrives on its queue); off the main
// thread it runs the reload on the main queue synchronously, so the caller waits for the redraw.
// Ownership: the container that shows it (make it with std::make_shared). It keeps the
// application object, which outlives it; the note handler is not owned (the host owns this
// screen and is its handler) and must outlive it. Views come from the nib "Notebook".
//
//   auto notebook = std::make_shared<NotebookViewController>(app, HostMode::norvalix, &mainScreen,
//       std::vector<std::string>{NotebookEntryRepository::Solutions}, std::nullopt);
//   notebook->setNavigationItem(tabContainer->navigationItem());
//   navigation->pushViewController(notebook, true);   // the page loads, "/ready" draws the list
#include "Classes/Interfaces/IViewNoteHandler.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/UI/Notebook/HostMode.hpp"
#include "Classes/Utils/WKWebView_IBWrapper.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/WebView.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class IApplication;
class Filter;
class NotebookEntriesCall;
class NotebookEntry;
class NotebookEntryRepositoryType;
class NetworkingType;
class InterfaceDisplayConfigurationType;

class NotebookViewController : public platform::ViewController,
                               public platform::WebViewNavigationDelegate,
                               public platform::WebViewUIDelegate,
                               public platform::ScrollViewDelegate,
                               public MainScreenViewController,
                               public MainScreenRightNavigationItemReceiver {
public:
    static constexpr const char* nibName = "Notebook";
    static constexpr const char* pageName = "Notebook";
    // Posted after a list import (user info "name": the list's name) or a failed list preview
    // ("name": ""); the app's main screen selects the notebook tab and calls filterByName.
    static constexpr const char* NotifyOpenNotebookAndFilter = "NotifyOpenNotebookAndFilter";
    // The reasons the sign-in screen's usage logs carry.
    static constexpr const char* signInReason = "Notebook";
    static constexpr const char* listPreviewSignInReason = "ListPreview";
    // What the crash reporter records when notes whose texts are not UTF-8 were drawn (with
    // replacement characters): the notes' remote ids, or a shared list's id and the notes'
    // positions in it, in the description.
    static constexpr const char* notebookPageErrorDomain = "NorvalixNotebookPage";
    static constexpr long notebookTextNotUtf8 = 1;

    // `viewNoteHandler` may be null (the list preview has none). Every key of
    // `defaultTypeFilter` is selected in the filter's type section.
    NotebookViewController(IApplication& application, HostMode hostMode, IViewNoteHandler* viewNoteHandler,
                           const std::vector<std::string>& defaultTypeFilter, std::optional<std::string> listID);
    ~NotebookViewController() override;

    // The screen cannot come from an archive: stops the process with "No coder initializer".
    [[noreturn]] static std::shared_ptr<NotebookViewController> fromArchive();

    // A non-empty name: a new blank filter with that tag selected (added when no note has it).
    // "" changes nothing. No reload: the next appearance shows it.
    void filterByName(const std::string& name);

    // --- MainScreenViewController
    void becameActive() override;
    void enteredForeground() override {}
    void setSplitViewDelegate(MainSplitViewControllerDetailDelegate*) override {}
    // --- MainScreenRightNavigationItemReceiver: the item that carries the edit/cancel button.
    void setNavigationItem(platform::NavigationItem& navigationItem) override;
    // --- ScrollViewDelegate: nothing, so the page cannot be zoomed.
    platform::View* viewForZoomingInScrollView(platform::ScrollView&) { return nullptr; }

    // --- platform::WebViewNavigationDelegate: the page bridge
    void decidePolicyFor(platform::WebView& webView, const platform::NavigationAction& navigationAction,
                         std::function<void(platform::NavigationActionPolicy)> decisionHandler) override;

    // --- View life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // --- Operations the toolbar and the preview use (main thread)
    // Any thread (see the header comment).
    void reloadNotebook(bool onlyIfCountDiffers);
    void refreshEditModeControls();
    void toggleEditMode();
    void selectAllVisual(bool selected);
    // Evaluates `script` in the page; a failure is recorded with the crash reporter. `complete`
    // runs after the evaluation either way. Nothing happens when the web view is gone.
    void runJavascript(const std::string& script, std::function<void()> complete = {});

    // --- The page's routes
    // The star shows and is stored at once; the service's refusal takes it back, its taking it
    // posts "UserUpdatedNote", as the notes and tags editors do after they save.
    void favorite(const std::string& url, bool isFavorite);
    void noteClicked(const std::string& url);
    // The editors: pushed with show() after goingIntoEditor is set.
    void editNotes(const std::string& url);
    void editTags(const std::string& url);

    // --- Toolbar actions (NotebookViewController+Toolbar.cpp); the nib and the bar buttons call
    // them by these names.
    void editClicked();
    void markAllClicked();
    void tagsClicked();
    void shareClicked();
    void deleteClicked();
    void signInClicked();
    void goToProblemsClicked();
    void resetFilterClicked();
    void editFilterClicked();
    // The notes that tags, share and delete work on: for each id of selectedNoteRemoteIDs, in
    // selection order, the first shown note with that remoteID.
    std::vector<std::shared_ptr<NotebookEntry>> selectedNotes() const;

    // --- The list preview
    void reloadNotebookListPreview(const std::string& listID);
    void setNoteEntriesFromList(const std::vector<nlohmann::json>& list);
    void notifyFailureLoadingPreviewNotes(const std::string& message);
    void backPressedWhenInPreview();
    void importListClicked();
    void checkAndImportNotes();

    // --- State (read by tests and the toolbar)
    IApplication& application() const { return application_; }
    HostMode hostMode() const { return hostMode_; }
    IViewNoteHandler* viewNoteHandler() const { return viewNoteHandler_; }
    NotebookEntryRepositoryType& repository() const { return repository_; }
    NetworkingType& networking() const { return networking_; }
    const std::vector<std::shared_ptr<NotebookEntry>>& notes() const { return notes_; }
    const std::vector<std::string>& selectedNoteRemoteIDs() const { return selectedNoteRemoteIDs_; }
    const std::shared_ptr<Filter>& filter() const { return filter_; }
    bool isEdit() const { return isEdit_; }
    bool goingIntoEditor() const { return goingIntoEditor_; }
    bool loaded() const { return loaded_; }
    const std::optional<std::string>& listID() const { return listID_; }
    const std::optional<std::string>& listName() const { return listName_; }
    platform::ActivityIndicatorView* inAppLoader() const { return inAppLoader_.get(); }
    const std::shared_ptr<platform::BarButtonItem>& topButtonEdit() const { return topButtonEdit_; }
    const std::shared_ptr<platform::BarButtonItem>& topButtonCancel() const { return topButtonCancel_; }
    platform::NavigationItem* parentNavItem() const { return parentNavItem_; }

    // --- Outlets (the nib "Notebook" connects them; every one may be gone, and every step
    // that touches a missing one is skipped)
    std::shared_ptr<WKWebView_IBWrapper> webView;
    std::shared_ptr<platform::View> loginFirstNotebookView;
    std::shared_ptr<platform::View> noFilterResultsView;
    std::shared_ptr<platform::View> emptyNotebookView;
    std::shared_ptr<platform::Button> filterButton;
    std::shared_ptr<platform::Button> shareButton;
    std::shared_ptr<platform::Button> startSavingNotesButton;
    std::shared_ptr<platform::Button> markAllBtn;
    std::shared_ptr<platform::View> toolPanel;
    std::shared_ptr<platform::View> toolboxContainer;
    std::shared_ptr<platform::Label> listTitleLabel;
    std::shared_ptr<platform::LayoutConstraint> listPanelBottomHeight;

private:
    void setupTopButton();
    void reloadNotebookOnlyOnMainThread(bool onlyIfCountDiffers);
    void reloadNotebookNormalNotes(bool onlyIfCountDiffers);
    // The start of either reload: nothing (said on the console) while another reload runs;
    // else the held lock, with the reload marked as running and the empty and no-results views
    // hidden. Whoever takes it clears the mark when done.
    std::optional<std::unique_lock<std::mutex>> beginReload();
    void reloadNotebookOnlyIfCountDiffers();
    // Draws `notes_` in the page with a call written now.
    void loadNotes();
    // Draws the notes of `call` (written now, or read ahead: see PreparedEntries).
    void drawEntries(NotebookEntriesCall call);
    // The page's call for `notes_`, the selection pruned to the notes it shows.
    NotebookEntriesCall writeEntriesCall();
    // The list and its call read ahead on the store's queue while the page loads.
    struct PreparedEntries;
    // Starts that read, unless one is under way or done for the same filter and an unchanged
    // store.
    void prepareEntries();
    // The read ahead, when it stands for a read made now; else nothing (and it is dropped).
    std::shared_ptr<PreparedEntries> takePreparedEntries();
    // What follows a script or function of the page (runJavascript): a failure recorded and
    // printed, then `complete`; nothing once the screen is gone.
    platform::WebView::EvaluationCompletion scriptCompletion(std::function<void()> complete);
    // Records that the notes told by `which` were drawn with replacement characters; a reload
    // that finds the same notes again records nothing more.
    void recordTextsNotUtf8(const std::string& which);
    void handlePreviewReply(bool success, bool emptyReply, const std::optional<std::vector<nlohmann::json>>& notes,
                            const std::optional<std::string>& name);
    void presentAlert(const std::string& message, std::vector<std::shared_ptr<platform::AlertAction>> actions);
    // The first shown note with that remoteID, or null.
    std::shared_ptr<NotebookEntry> noteWithRemoteID(const std::string& remoteID) const;
    void setHidden(platform::View* view, bool hidden);
    void startLoader();
    void stopLoader();
    // Shows the localised text as a toast on the screen's view (nothing when the view is not
    // loaded).
    void toast(const std::string& key);

    IApplication& application_;
    HostMode hostMode_;
    IViewNoteHandler* viewNoteHandler_ = nullptr;
    NotebookEntryRepositoryType& repository_;
    NetworkingType& networking_;
    InterfaceDisplayConfigurationType& displayConfiguration_;

    std::shared_ptr<platform::ActivityIndicatorView> inAppLoader_;
    bool loaded_ = false;
    std::mutex lock_;
    bool reloading_ = false;
    std::vector<std::shared_ptr<NotebookEntry>> notes_;
    std::vector<std::string> selectedNoteRemoteIDs_;
    std::shared_ptr<platform::BarButtonItem> topButtonEdit_;
    std::shared_ptr<platform::BarButtonItem> topButtonCancel_;
    platform::NavigationItem* parentNavItem_ = nullptr;
    std::shared_ptr<Filter> filter_;
    std::optional<std::string> listID_;
    std::optional<std::string> listName_;
    bool isEdit_ = false;
    bool goingIntoEditor_ = false;
    // What recordTextsNotUtf8 last recorded.
    std::string recordedTextsNotUtf8_;

    // "NotebookSynchronizationComplete", from each appearance to the next disappearance.
    platform::ObserverToken synchronizationObserver_;
    // Shared with the observer's callback so that a delivery under way on the job's queue finds
    // out that the screen is gone (or has stopped observing) instead of touching it.
    struct Liveness;
    std::shared_ptr<Liveness> liveness_;
    // The list read ahead while the page loads; taken by the first reload after "/ready".
    std::shared_ptr<PreparedEntries> preparedEntries_;
};

// Registers the nib "Notebook" unless one of that name is registered already.
void registerNotebookNibIfNeeded();

}  // namespace norvalix
