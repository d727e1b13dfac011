#include "Classes/Main/MainScreenTabs.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Input/HomeScreen.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/UI/Notebook/HostMode.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"

#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"

namespace norvalix {

namespace {

// Stands in for a tab screen that is not delivered yet.
class PlaceholderTabViewController final : public platform::ViewController, public MainScreenViewController {
public:
    void viewDidLoad() override { view()->setBackgroundColor(platform::Color::white(1.0)); }
    void becameActive() override {}
    void enteredForeground() override {}
    void setSplitViewDelegate(MainSplitViewControllerDetailDelegate*) override {}
};

}  // namespace

std::shared_ptr<platform::ViewController> makeMainScreenTab(std::size_t index, AppDelegate& application,
                                                            IViewNoteHandler& noteHandler) {
    switch (index) {
    case 0: return std::make_shared<HomeScreen>(application);
    case 1:
        return std::make_shared<NotebookViewController>(application, HostMode::norvalix, &noteHandler,
                                                        std::vector<std::string>{NotebookEntryRepository::Solutions},
                                                        std::nullopt);
    default: return std::make_shared<PlaceholderTabViewController>();
    }
}

std::shared_ptr<platform::ViewController> makeNotebookListPreview(AppDelegate& application, const std::string& listID) {
    return std::make_shared<NotebookViewController>(application, HostMode::previewList, nullptr,
                                                    std::vector<std::string>{}, listID);
}

void filterNotebookTabByName(platform::ViewController& tab, const std::string& name) {
    if (auto* notebook = dynamic_cast<NotebookViewController*>(&tab)) notebook->filterByName(name);
}

const std::string& notifyOpenNotebookAndFilter() {
    static const std::string name = NotebookViewController::NotifyOpenNotebookAndFilter;
    return name;
}

bool openCameraFromTab(platform::ViewController& tab) {
    auto* home = dynamic_cast<HomeScreen*>(&tab);
    if (!home) return false;
    home->openOCRScreen();
    return true;
}

}  // namespace norvalix
