#include "Classes/UI/Notebook/NotebookViewController.hpp"

#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Support/IApplication.hpp"

#include "platform/foundation/Console.hpp"

namespace norvalix {

struct NotebookViewController::Liveness {};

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
    (void)defaultTypeFilter;
}

NotebookViewController::~NotebookViewController() = default;

std::shared_ptr<NotebookViewController> NotebookViewController::fromArchive() { platform::fatalError("No coder initializer"); }

void NotebookViewController::filterByName(const std::string&) {}
void NotebookViewController::becameActive() {}
void NotebookViewController::setNavigationItem(platform::NavigationItem& navigationItem) { parentNavItem_ = &navigationItem; }
void NotebookViewController::decidePolicyFor(platform::WebView&, const platform::NavigationAction&,
                                             std::function<void(platform::NavigationActionPolicy)> decisionHandler) {
    decisionHandler(platform::NavigationActionPolicy::allow);
}
void NotebookViewController::viewDidLoad() {}
void NotebookViewController::viewWillAppear(bool) {}
void NotebookViewController::viewDidDisappear(bool) {}
void NotebookViewController::reloadNotebook(bool) {}
void NotebookViewController::refreshEditModeControls() {}
void NotebookViewController::toggleEditMode() {}
void NotebookViewController::selectAllVisual(bool) {}
void NotebookViewController::runJavascript(const std::string&, std::function<void()> complete) {
    if (complete) complete();
}
void NotebookViewController::favorite(const std::string&, bool) {}
void NotebookViewController::noteClicked(const std::string&) {}
void NotebookViewController::editNotes(const std::string&) {}
void NotebookViewController::editTags(const std::string&) {}
void NotebookViewController::reloadNotebookListPreview(const std::string&) {}
void NotebookViewController::setNoteEntriesFromList(const std::vector<nlohmann::json>&) {}
void NotebookViewController::notifyFailureLoadingPreviewNotes(const std::string&) {}
void NotebookViewController::backPressedWhenInPreview() {}
void NotebookViewController::importListClicked() { checkAndImportNotes(); }
void NotebookViewController::checkAndImportNotes() {}
void NotebookViewController::setupTopButton() {}
void NotebookViewController::reloadNotebookOnlyOnMainThread(bool) {}
void NotebookViewController::reloadNotebookNormalNotes(bool) {}
void NotebookViewController::reloadNotebookOnlyIfCountDiffers() {}
void NotebookViewController::loadNotes() {}
void NotebookViewController::handlePreviewReply(bool, bool, const std::optional<std::vector<nlohmann::json>>&,
                                                const std::optional<std::string>&) {}
void NotebookViewController::presentAlert(const std::string&, std::vector<std::shared_ptr<platform::AlertAction>>) {}
std::shared_ptr<NotebookEntry> NotebookViewController::noteWithRemoteID(const std::string&) const { return nullptr; }
void NotebookViewController::setHidden(platform::View*, bool) {}
void NotebookViewController::startLoader() {}
void NotebookViewController::stopLoader() {}
void NotebookViewController::toast(const std::string&) {}

void registerNotebookNibIfNeeded() {}

}  // namespace norvalix
