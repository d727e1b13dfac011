/*
 * Creates the shell's screens and wraps the few calls made on concrete tab classes, so that
 * callers handle plain view controllers and need not include the headers of those screens. The
 * wrappers test the tab's real type first and do nothing on a mismatch.
 */
#include "Classes/Main/MainScreenTabs.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/CheatSheets/CheatSheetViewController.hpp"
#include "Classes/Input/HomeScreen.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Main/SettingsViewWrapper.hpp"
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/UI/Notebook/HostMode.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"


namespace norvalix {

std::shared_ptr<platform::ViewController> makeMainScreenTab(std::size_t index, AppDelegate& application,
                                                            IViewNoteHandler& noteHandler) {
    // The cases follow mainScreenTabTable. An index of 3 or more falls to the settings wrapper, so
    // a new table row needs its own case here.
    switch (index) {
    case 0: return std::make_shared<HomeScreen>(application);
    case 1:
        return std::make_shared<NotebookViewController>(application, HostMode::norvalix, &noteHandler,
                                                        std::vector<std::string>{NotebookEntryRepository::Solutions},
                                                        std::nullopt);
    case 2: return std::make_shared<CheatSheetViewController>(application);
    default: return std::make_shared<SettingsViewWrapper>();
    }
}

std::shared_ptr<platform::ViewController> makeNotebookListPreview(AppDelegate& application, const std::string& listID) {
    // There is no note handler and no fixed tag; the list ID, which the notebook tab leaves empty,
    // selects the content.
    return std::make_shared<NotebookViewController>(application, HostMode::previewList, nullptr,
                                                    std::vector<std::string>{}, listID);
}

void filterNotebookTabByName(platform::ViewController& tab, const std::string& name) {
    if (auto* notebook = dynamic_cast<NotebookViewController*>(&tab)) notebook->filterByName(name);
}

const std::string& notifyOpenNotebookAndFilter() {
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string name = NotebookViewController::NotifyOpenNotebookAndFilter;
    return name;
}

bool openCameraFromTab(platform::ViewController& tab) {
    auto* home = dynamic_cast<HomeScreen*>(&tab);
    // False tells the caller that no camera was opened.
    if (!home) return false;
    home->openOCRScreen();
    return true;
}

}  // namespace norvalix
