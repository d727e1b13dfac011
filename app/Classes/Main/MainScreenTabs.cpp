#include "Classes/Main/MainScreenTabs.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"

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

std::shared_ptr<platform::ViewController> makeMainScreenTab(std::size_t, AppDelegate&, IViewNoteHandler&) {
    return std::make_shared<PlaceholderTabViewController>();
}

std::shared_ptr<platform::ViewController> makeNotebookListPreview(AppDelegate&, const std::string&) {
    return std::make_shared<PlaceholderTabViewController>();
}

void filterNotebookTabByName(platform::ViewController&, const std::string&) {}

}  // namespace norvalix

namespace norvalix {

const std::string& notifyOpenNotebookAndFilter() {
    static const std::string name = "NotifyOpenNotebookAndFilter";
    return name;
}

bool openCameraFromTab(platform::ViewController&) { return false; }

}  // namespace norvalix
