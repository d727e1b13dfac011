// The cheat sheets and the settings menu on the road: each of the five sheets opened from the
// start page (the first as it loads, the others picked in the topic chooser), each shown once
// its page has typeset its formulas; then the settings menu with its six rows.
#include "Classes/AppDelegate.hpp"
#include "Classes/CheatSheets/CheatSheetViewController.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Road/Road.hpp"

#include "platform/ui/AlertController.hpp"

#include <cstddef>
#include <string>

namespace norvalix {

namespace {

// Opens the cheat sheets from the start page and, for a topic other than the first, picks it in
// the chooser as a person does.
void openCheatSheet(RoadContext& road, std::size_t topic) {
    road.backToStartPage();
    road.tapButton("Cheat sheets");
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
    const char* names[] = {"70-cheat-sheet-algebra", "71-cheat-sheet-derivatives", "72-cheat-sheet-integrals",
                           "73-cheat-sheet-limits", "74-cheat-sheet-trigonometry"};
    for (std::size_t topic = 0; topic < std::size(names); ++topic) {
        registerRoadStep({names[topic], 70 + static_cast<int>(topic),
                          [topic](RoadContext& road) { openCheatSheet(road, topic); },
                          [topic](RoadContext& road) { return cheatSheetShown(road, topic); }});
    }
    registerRoadStep({"75-settings-menu", 75,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          road.tapButton("Settings menu");
                      },
                      [](RoadContext& road) {
                          auto* menu = road.topViewControllerAs<MainSettingsViewController>();
                          return menu && menu->rows().size() == 6 && menu->view()->window() != nullptr;
                      }});
}

}  // namespace norvalix
