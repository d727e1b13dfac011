// The cheat sheets on the road: each of the five sheets on the main screen's cheat-sheet tab (the
// first as it loads, the others picked in the topic chooser), each shown once its page has
// typeset its formulas.
#include "Classes/AppDelegate.hpp"
#include "Classes/CheatSheets/CheatSheetViewController.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Road/Road.hpp"

#include "platform/ui/AlertController.hpp"

#include <cstddef>
#include <string>

namespace norvalix {

namespace {

// Opens the cheat-sheet tab and, for a topic other than the first, picks it in the chooser as a
// person does.
void openCheatSheet(RoadContext& road, std::size_t topic) {
    road.openTab(MainScreen::cheatSheetTab);
    auto* screen = road.topViewControllerAs<CheatSheetViewController>();
    if (!screen || topic == 0 || topic >= screen->cheatSheetArray().size()) return;
    screen->showTopicSelect();
    if (auto* chooser = road.topViewControllerAs<platform::AlertController>()) {
        chooser->userTapAction(Localize(screen->cheatSheetArray()[topic], NorvalixUIBundle(), ""));
    }
}

bool cheatSheetShown(RoadContext& road, std::size_t topic) {
    auto* screen = road.topViewControllerAs<CheatSheetViewController>();
    return screen && screen->selectedCheatSheet() == topic && screen->webView() && !screen->webView()->isHidden();
}

}  // namespace

void addCheatSheetRoadSteps() {
    const char* names[] = {"60-cheat-sheet-algebra", "61-cheat-sheet-derivatives", "62-cheat-sheet-integrals",
                           "63-cheat-sheet-limits", "64-cheat-sheet-trigonometry"};
    for (std::size_t topic = 0; topic < std::size(names); ++topic) {
        registerRoadStep({names[topic], 60 + static_cast<int>(topic),
                          [topic](RoadContext& road) { openCheatSheet(road, topic); },
                          [topic](RoadContext& road) { return cheatSheetShown(road, topic); }});
    }
}

}  // namespace norvalix
