// The main screen on the road: a person opens it from the start page (the main container over the
// whole window) and looks at each tab in turn (input, notebook, cheat sheets, settings); then a
// solution is asked for through the split screen, which pushes it (one column) or shows it as the
// detail (two columns). Run with `--idiom ipad` the same steps walk the tablet's layout (upright:
// one big column).
#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Main/MainContainerViewController.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Road/Road.hpp"
#include "Road/RoadExamples.hpp"

#include "platform/ui/TabBarController.hpp"

#include <optional>
#include <string>

namespace norvalix {

namespace {

MainContainerViewController* shownContainer(RoadContext& road) {
    platform::Window* window = road.window();
    platform::ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root) return nullptr;
    if (auto* container = dynamic_cast<MainContainerViewController*>(root)) return container;
    return dynamic_cast<MainContainerViewController*>(root->presentedViewController());
}

MainSplitScreenViewController* shownSplit(RoadContext& road) {
    MainContainerViewController* container = shownContainer(road);
    return container ? container->viewController() : nullptr;
}

MainScreen* shownMainScreen(RoadContext& road) {
    MainSplitScreenViewController* split = shownSplit(road);
    return split ? split->mainScreen() : nullptr;
}

// The main screen from the start page, with tab `index` selected as a person's tap selects it.
void openMainScreenAtTab(RoadContext& road, std::size_t index) {
    road.backToStartPage();
    if (!shownContainer(road)) road.tapButton("Main screen");
    if (MainScreen* main = shownMainScreen(road); main && main->selectedIndex() != index) main->selectTabAsUser(index);
}

bool tabSettled(RoadContext& road, std::size_t index) {
    MainScreen* main = shownMainScreen(road);
    if (!main || main->selectedIndex() != index || !main->view()->window()) return false;
    platform::NavigationController* navigation = main->navigationController();
    return navigation && navigation->topViewController() == main;
}

SolutionScreen* shownSolution(RoadContext& road) {
    MainSplitScreenViewController* split = shownSplit(road);
    if (!split) return nullptr;
    if (split->viewControllers().size() > 1) {
        if (auto* detail = dynamic_cast<SolutionScreen*>(split->viewControllers()[1].get())) return detail;
    }
    platform::NavigationController* navigation = split->primaryNavigationController();
    return navigation ? dynamic_cast<SolutionScreen*>(navigation->topViewController()) : nullptr;
}

}  // namespace

void addMainScreenRoadSteps() {
    const char* names[] = {"80-main-screen-input", "81-main-screen-notebook", "82-main-screen-cheat-sheets",
                           "83-main-screen-settings"};
    for (std::size_t index = 0; index < 4; ++index) {
        registerRoadStep({names[index], 80 + static_cast<int>(index),
                          [index](RoadContext& road) { openMainScreenAtTab(road, index); },
                          [index](RoadContext& road) { return tabSettled(road, index); }});
    }
    registerRoadStep({"84-main-screen-solution", 84,
                      [](RoadContext& road) {
                          openMainScreenAtTab(road, MainScreen::homeTab);
                          MainSplitScreenViewController* split = shownSplit(road);
                          const auto example = firstRoadExample(road.delegate());
                          if (!split || !example) return;
                          split->showSolutionWith(*example, static_cast<int>(SolutionOrigin::example), true, true);
                      },
                      [](RoadContext& road) {
                          SolutionScreen* screen = shownSolution(road);
                          return screen != nullptr && screen->isShareShown();
                      }});
}

}  // namespace norvalix
