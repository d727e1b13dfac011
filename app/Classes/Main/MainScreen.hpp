#pragma once
// The root of the split screen's primary column: a tab bar controller with four tabs, in this
// order: the input screen, the notebook (inside the solver), the cheat sheets and the account
// tab, which wraps the settings menu. It owns the primary column's navigation bar: a camera
// button while the input tab is selected, the selected tab's title (or the logo), and a right
// button that a tab may put there itself. It hands the split screen and the large-layout flag
// on to its tabs, tells the selected tab when the app becomes active or returns to the
// foreground, opens saved notes for the notebook (it is the notebook's note handler), and
// selects the notebook with a filter when the notebook asks for it after a list import.
//
// Thread: main queue only. Ownership: the tabs are the tab bar controller's; the split screen
// (held, not owned) outlives it. Make it with `make`, which also builds the tabs, so that the
// split screen can hand on its delegate and the large-layout flag right away.
//
//   auto mainScreen = norvalix::MainScreen::make(app);
//   mainScreen->setSplitScreenDelegate(splitScreen);
//   navigation->pushViewController(mainScreen, false);
#include "Classes/Interfaces/IViewNoteHandler.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/TabBarController.hpp"

#include <memory>
#include <string>
#include <vector>

namespace norvalix {

class AppDelegate;

class MainScreen final : public platform::TabBarController,
                         public platform::TabBarControllerDelegate,
                         public IViewNoteHandler {
public:
    // The tab table: the position of each tab.
    enum Tab : std::size_t { homeTab = 0, notebookTab = 1, cheatSheetTab = 2, accountTab = 3 };
    static constexpr double iconTopInset = 10;
    static constexpr const char* tabSelectionColor = "#07bdee";
    static constexpr const char* cameraImageName = "camera.png";
    static constexpr const char* cameraButtonLabel = "CAMERA_BUTTON";

    // The main screen with its tabs built.
    static std::shared_ptr<MainScreen> make(AppDelegate& application);
    // Use `make`.
    explicit MainScreen(AppDelegate& application);
    ~MainScreen() override;

    MainSplitViewControllerDetailDelegate* splitScreenDelegate() const { return splitScreenDelegate_; }
    // Stores the split screen and hands it to every tab that is a main-screen tab.
    void setSplitScreenDelegate(MainSplitViewControllerDetailDelegate* delegate);
    // Sets `isBig` on every tab that follows the large layout (nothing is stored here).
    void setBig(bool big);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The tab bar reports a selected item (a user's tap on a tab).
    void tabBarDidSelectItem(platform::TabBar& bar, platform::TabBarItem& item);
    // The camera button: the input screen opens the camera, when it is the selected tab.
    void openOCRScreen();
    // The app became active / returns to the foreground: the selected tab is told.
    void becameActive();
    void willEnterForeground();
    // The notebook asks to be shown with a filter by name (after a list import or a failed list
    // preview): back to this screen, the notebook selected, its filter replaced.
    void openAndFilterNotebookWithNotification(const platform::Notification& notification);

    // ---- IViewNoteHandler
    void viewGraphNote(const std::string& graphName, const std::string& graphingInfo) override;
    void viewSolutionNote(const std::string& problem) override;

    // ---- platform::TabBarControllerDelegate
    void tabBarControllerDidSelect(platform::TabBarController& controller, platform::ViewController& tab) override;

private:
    void setupNavigationItems(std::size_t index);
    void styleTabBar();

    AppDelegate& application_;
    MainSplitViewControllerDetailDelegate* splitScreenDelegate_ = nullptr;
    platform::Size styledBarSize_{};
    platform::ScopedObserver openNotebookObserver_;
    std::vector<platform::ScopedObserver> activityObservers_;
};

}  // namespace norvalix
