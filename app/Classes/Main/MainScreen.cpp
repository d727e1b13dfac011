/*
 * Builds the tabs when the view loads, then keeps the navigation bar in step with the selected
 * one. A selection reaches tabBarDidSelectItem, which finds the tab's index, has
 * setupNavigationItems rebuild the title and buttons, and then tells the tab that it became
 * active. Activation and foreground events come through observers held from viewDidAppear to
 * viewDidDisappear, while the notebook request is observed from view load on, so it also arrives
 * when a pushed screen covers this one. The tab table, the Tab enum and makeMainScreenTab share
 * one order and must change together.
 */
#include "Classes/Main/MainScreen.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Main/MainScreenTabs.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/GraphLinker.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"

#include <algorithm>

namespace norvalix {

namespace {

// Null when no image could be made; the bar setters in styleTabBar then receive null.
std::shared_ptr<const platform::Image> plainImage(const platform::Color& color, platform::Size size) {
    auto image = imageFrom(color, size);
    if (!image) return nullptr;
    return std::make_shared<const platform::Image>(std::move(*image));
}

}  // namespace

std::shared_ptr<MainScreen> MainScreen::make(AppDelegate& application) {
    auto screen = std::make_shared<MainScreen>(application);
    // Loading the view runs viewDidLoad, which creates the tabs. setSplitScreenDelegate and setBig
    // loop over the tabs, so before this call they would reach none.
    screen->loadViewIfNeeded();
    return screen;
}

MainScreen::MainScreen(AppDelegate& application) : application_(application) {
    // The name must equal the action string of the camera button in setupNavigationItems, which is
    // how a tap finds this method.
    defineAction("openOCRScreen", &MainScreen::openOCRScreen);
}

MainScreen::~MainScreen() = default;

void MainScreen::setSplitScreenDelegate(MainSplitViewControllerDetailDelegate* delegate) {
    splitScreenDelegate_ = delegate;
    // Null is only stored, which makes viewSolutionNote do nothing; the tabs are not told.
    if (!delegate) return;
    for (const auto& tab : viewControllers()) {
        if (auto* hosted = dynamic_cast<MainScreenViewController*>(tab.get())) hosted->setSplitViewDelegate(delegate);
    }
}

void MainScreen::setBig(bool big) {
    // A tab that does not implement the interface is skipped. A tab added after this call would
    // not learn the flag until the next one.
    for (const auto& tab : viewControllers()) {
        if (auto* sensitive = dynamic_cast<MainScreenBigSensitiveViewController*>(tab.get())) sensitive->setIsBig(big);
    }
}

void MainScreen::viewDidLoad() {
    std::vector<std::shared_ptr<platform::ViewController>> tabs;
    for (std::size_t index = 0; index < mainScreenTabTable.size(); ++index) {
        auto tab = makeMainScreenTab(index, application_, *this);
        platform::TabBarItem& item = tab->tabBarItem();
        // The label does double duty: setupNavigationItems reads it back as the navigation bar's
        // title, because the item's own title is blanked below.
        item.setAccessibilityLabel(Localize(mainScreenTabTable[index].labelKey, NorvalixUIBundle(), ""));
        item.setIsAccessibilityElement(true);
        item.setTitle("");
        tabs.push_back(std::move(tab));
    }
    // Passed without a move, since the icon loop below still reads `tabs`.
    setViewControllers(tabs);
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        // Stays null when the image is not found or cannot be padded; the tab is then left without
        // an icon but still works.
        std::shared_ptr<const platform::Image> icon;
        if (auto image = bundleImage(mainScreenTabTable[index].iconName, platform::Bundle::main())) {
            if (auto padded = imageWithInsets(*image, platform::EdgeInsets{iconTopInset, 0, 0, 0})) {
                icon = std::make_shared<const platform::Image>(std::move(*padded));
            }
        }
        tabs[index]->tabBarItem().setImage(std::move(icon));
    }
    // Needs the tabs in place, because the item width is the bar's width divided by their number.
    styleTabBar();
    setDelegate(this);

    openNotebookObserver_ = platform::ScopedObserver(
        platform::NotificationCenter::defaultCenter(),
        platform::NotificationCenter::defaultCenter().addObserver(
            notifyOpenNotebookAndFilter(), [handle = weak()](const platform::Notification& notification) {
                // The handle is weak, so the observer does not keep the screen alive; it yields
                // null once the screen is gone.
                if (auto* screen = static_cast<MainScreen*>(handle.get())) {
                    screen->openAndFilterNotebookWithNotification(notification);
                }
            }));
    tabs[cheatSheetTab]->loadViewIfNeeded();
}

// Runs at view load and again at each layout pass, so it must give the same result when repeated:
// the frame is computed from the view's width, not from the bar's previous width.
void MainScreen::styleTabBar() {
    platform::TabBar& bar = tabBar();
    platform::Rect frame = bar.frame();
    // The bar overhangs the view by 2 points on both sides. With a view 375 wide the bar is 379
    // wide from x = -2, and four tabs get 94.75 each.
    frame.size.width = view()->bounds().size.width + 4.0;
    frame.origin.x = -2.0;
    bar.setFrame(frame);
    // At least 1, so that a bar without tabs does not divide by zero.
    const std::size_t count = std::max<std::size_t>(1, viewControllers().size());
    const double itemWidth = frame.size.width / static_cast<double>(count);
    // The images change only with the bar's size; the same size keeps the ones it has.
    if (frame.size != styledBarSize_) {
        styledBarSize_ = frame.size;
        // The selected tab is marked by a filled rectangle one item wide, behind a white icon;
        // unselected icons take the fill's colour on the white bar.
        bar.setSelectionIndicatorImage(
            plainImage(colorFrom(tabSelectionColor), platform::Size{itemWidth, frame.size.height}));
        bar.setBackgroundImage(plainImage(platform::Color::white(1.0), frame.size));
    }
    bar.setItemWidth(itemWidth);
    bar.setTintColor(platform::Color::white(1.0));
    const platform::Application& app = platform::Application::shared();
    if (app.isSystemVersionAtLeast(10)) bar.setUnselectedItemTintColor(colorFrom(tabSelectionColor));
    bar.setTranslucent(app.isSystemVersionAtLeast(11));
}

// The view's width may have changed, for example after a rotation, so the bar's frame and item
// width are computed again.
void MainScreen::viewDidLayoutSubviews() { styleTabBar(); }

void MainScreen::viewWillAppear(bool) {
    setupNavigationControllerHeader(*this);
    const std::vector<platform::TabBarItem*> items = tabBar().items();
    const auto found = std::find(items.begin(), items.end(), tabBar().selectedItem());
    // With no selected item the search ends at the end of the list and the input tab's setup is
    // used.
    const std::size_t index = found == items.end() ? 0 : static_cast<std::size_t>(found - items.begin());
    setupNavigationItems(index);
}

// Sets the left button, right button and title on each call, because the navigation item is shared
// by the tabs and would otherwise keep what the previous tab put there. An index past the last tab
// gives no title and no buttons.
void MainScreen::setupNavigationItems(std::size_t index) {
    platform::NavigationItem& item = navigationItem();
    // Stays empty for the input tab, and setHeader is then called without a title.
    std::optional<std::string> title;
    if (index == homeTab) {
        auto camera = std::make_shared<platform::BarButtonItem>(bundleImage(cameraImageName, platform::Bundle::main()),
                                                                platform::BarButtonItemStyle::plain, this,
                                                                "openOCRScreen");
        camera->setAccessibilityLabel(cameraButtonLabel);
        camera->setIsAccessibilityElement(true);
        camera->setTintColor(platform::Color::white(1.0));
        item.setLeftBarButtonItem(std::move(camera));
    } else {
        if (index < viewControllers().size()) title = viewControllers()[index]->tabBarItem().accessibilityLabel();
        item.setLeftBarButtonItem(nullptr);
    }
    auto* receiver = index < viewControllers().size()
                         ? dynamic_cast<MainScreenRightNavigationItemReceiver*>(viewControllers()[index].get())
                         : nullptr;
    if (receiver) {
        // The tab fills in its own right button; for a tab that is no receiver the button is
        // cleared.
        receiver->setNavigationItem(item);
    } else {
        item.setRightBarButtonItem(nullptr);
    }
    item.setTitle(title);
    setHeader(*this, title);
}

void MainScreen::tabBarDidSelectItem(platform::TabBar& bar, platform::TabBarItem& selected) {
    const std::vector<platform::TabBarItem*> items = bar.items();
    const auto found = std::find(items.begin(), items.end(), &selected);
    // An item that is not in this bar is ignored. Past this point the index is also used for
    // viewControllers(), which relies on items and tabs having the same order.
    if (found == items.end()) return;
    const auto index = static_cast<std::size_t>(found - items.begin());
    setupNavigationItems(index);
    if (auto* hosted = dynamic_cast<MainScreenViewController*>(viewControllers()[index].get())) hosted->becameActive();
}

void MainScreen::tabBarControllerDidSelect(platform::TabBarController&, platform::ViewController& tab) {
    // Forwards to the item-based method, so both callbacks share one path.
    tabBarDidSelectItem(tabBar(), tab.tabBarItem());
}

void MainScreen::openOCRScreen() {
    // The selection is checked again at the tap, so the action does nothing when another tab is
    // selected.
    if (platform::ViewController* selected = selectedViewController(); selected && selectedIndex() == homeTab) {
        openCameraFromTab(*selected);
    }
}

void MainScreen::viewDidAppear(bool) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Cleared first, so that a second appearance without a disappearance in between does not leave
    // two observers and notify the tab twice.
    activityObservers_.clear();
    activityObservers_.emplace_back(
        center, center.addObserver(platform::Application::didBecomeActiveNotification,
                                   [handle = weak()](const platform::Notification&) {
                                       if (auto* screen = static_cast<MainScreen*>(handle.get())) screen->becameActive();
                                   }));
    activityObservers_.emplace_back(
        center, center.addObserver(platform::Application::willEnterForegroundNotification,
                                   [handle = weak()](const platform::Notification&) {
                                       if (auto* screen = static_cast<MainScreen*>(handle.get())) {
                                           screen->willEnterForeground();
                                       }
                                   }));
}

// While the screen is off view, its tabs hear nothing of activation or foreground changes.
void MainScreen::viewDidDisappear(bool) { activityObservers_.clear(); }

void MainScreen::becameActive() {
    // With no selection the cast gets null and returns null, so nothing is called.
    if (auto* hosted = dynamic_cast<MainScreenViewController*>(selectedViewController())) hosted->becameActive();
}

void MainScreen::willEnterForeground() {
    if (auto* hosted = dynamic_cast<MainScreenViewController*>(selectedViewController())) hosted->enteredForeground();
}

void MainScreen::openAndFilterNotebookWithNotification(const platform::Notification& notification) {
    // The order matters: first uncover this screen, then select the notebook, then set its filter.
    // Without a navigation controller the first step is skipped and the rest still runs.
    if (platform::NavigationController* navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
    setSelectedIndex(notebookTab);
    // The bar shows the notebook's title and buttons, not those of the tab that was selected.
    setupNavigationItems(notebookTab);
    const auto name = notification.userInfo.find("name");
    // A missing or non-text name still leaves the notebook open, with its filter unchanged.
    if (name == notification.userInfo.end() || !name->is_string()) return;
    if (notebookTab < viewControllers().size()) {
        filterNotebookTabByName(*viewControllers()[notebookTab], name->get<std::string>());
    }
}

void MainScreen::viewGraphNote(const std::string& graphName, const std::string& graphingInfo) {
    GraphLinker::openGraphNote(application_, *this, graphName, graphingInfo);
}

void MainScreen::viewSolutionNote(const std::string& problem) {
    // Without a split screen there is nowhere to show the solution, so the request is dropped.
    if (!splitScreenDelegate_) return;
    splitScreenDelegate_->showSolutionWith(problem, static_cast<int>(SolutionOrigin::notebook), false, false);
}

}  // namespace norvalix
