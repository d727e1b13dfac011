// The road's start: the app opens on its main screen, the main container over the whole window
// with the input tab selected. Run with `--idiom ipad` the same road walks the tablet's layout
// (upright: one big column).
#include "Classes/Main/MainScreen.hpp"
#include "Road/Road.hpp"

namespace norvalix {

void addMainScreenRoadSteps() {
    registerRoadStep({"01-main-screen", 1, nullptr, [](RoadContext& road) {
                          MainScreen* main = road.mainScreen();
                          return main != nullptr && main->selectedIndex() == MainScreen::homeTab &&
                                 main->isViewLoaded() && main->view()->window() != nullptr &&
                                 road.topViewController() == main->selectedViewController();
                      }});
}

}  // namespace norvalix
