// The input screen on the road, the main screen's input tab: a person opens the keypad, types
// "2x+3" key by key and sees the service's suggestions (offered in an English interface only),
// finishes the problem (2x+3=7), presses Go, reads the steps and saves the problem to the
// notebook from its solution page (the synchronisation brings it into the store); then back on
// the tab, picks the topic "Calculus" and the subject "Limits" in its list (the subject's prefix
// goes into the input, the caret inside the limit), and solves one of its examples with the
// row's Go.
#include "Classes/AppDelegate.hpp"
#include "Classes/Input/ExamplesCell.hpp"
#include "Classes/Input/HomeScreen.hpp"
#include "Classes/Input/SelectSubjectScreen.hpp"
#include "Classes/Input/SubjectTexts.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Utils/Language.hpp"
#include "Road/Road.hpp"
#include "Road/RoadExamples.hpp"

#include "platform/ui/Button.hpp"

#include <string>
#include <vector>

namespace norvalix {

namespace {

// The keys of "2x+3" (2, x, +, 3), which the service completes, then of "=7".
const std::vector<int> kTypedKeys = {3, 69, 11, 4};
constexpr const char* kTypedStart = "2x+3";
const std::vector<int> kFinishingKeys = {15, 8};
// The subject chosen in the list, and the prefix it puts into the input.
constexpr const char* kTopic = "Calculus";
constexpr const char* kSubject = "Limits";
constexpr const char* kPrefix = "\\lim_{x\\to }";

HomeScreen* homeScreen(RoadContext& road) { return road.topViewControllerAs<HomeScreen>(); }

bool pageReady(RoadContext& road) {
    auto* home = homeScreen(road);
    return home != nullptr && home->webViewReady() && home->webview() && !home->webview()->isLoading();
}

std::string expression(RoadContext& road) {
    auto* home = homeScreen(road);
    return home && home->webview() ? home->webview()->stringByEvaluatingJavaScriptFromString(InputPageBridge::getExpression()) : "";
}

// The keypad's button of this tag (on the keypad on show).
platform::Button* keypadButton(HomeScreen& home, int tag) {
    auto* keypads = home.keypadViewController();
    if (!keypads || !keypads->smallKeypadView()) return nullptr;
    return dynamic_cast<platform::Button*>(keypads->smallKeypadView()->viewWithTag(tag));
}

bool keypadSettled(HomeScreen& home, bool open) {
    auto* keypads = home.keypadViewController();
    return keypads && keypads->isKeypadOpen() == open && keypads->keypadBottomConstraint() &&
           (open ? keypads->keypadBottomConstraint()->constant() == 0 : keypads->keypadBottomConstraint()->constant() < 0);
}

// The suggestion list is on show with at least one suggestion in it.
bool suggestionsShown(HomeScreen& home) {
    auto* list = home.suggestionController();
    if (!list || !home.suggestionContainer() || home.suggestionContainer()->isHidden()) return false;
    for (const auto& suggestion : list->currentSuggestions())
        if (!suggestion.display.empty()) return true;
    return false;
}

bool solutionShown(RoadContext& road) {
    auto* screen = road.topViewControllerAs<SolutionScreen>();
    return screen != nullptr && screen->isShareShown();
}

// One more problem that the account saved earlier (from another device), so that the notebook
// shows more than the one saved on the road.
std::optional<std::string> earlierSavedExample(AppDelegate& delegate) {
    auto found = roadExamples(delegate, 2);
    if (found.size() < 2) return std::nullopt;
    return found.back();
}

}  // namespace

void addInputRoadSteps() {
    registerRoadStep({"20-input-tab", 20, [](RoadContext& road) { road.openTab(MainScreen::homeTab); },
                      [](RoadContext& road) { return pageReady(road); }});
    registerRoadStep({"21-input-typed-with-suggestions", 21,
                      [](RoadContext& road) {
                          auto* home = homeScreen(road);
                          if (!home || !home->keypadViewController()) return;
                          home->keypadViewController()->openKeypad();
                          for (int tag : kTypedKeys) {
                              if (auto* key = keypadButton(*home, tag)) road.tap(*key);
                          }
                      },
                      [](RoadContext& road) {
                          auto* home = homeScreen(road);
                          // The list is offered in an English interface only.
                          const bool offered = Language::getCurrentLanguageIdentifier() == "en";
                          return home && keypadSettled(*home, true) && expression(road) == kTypedStart &&
                                 suggestionsShown(*home) == offered;
                      }});
    registerRoadStep({"22-input-solved", 22,
                      [](RoadContext& road) {
                          auto* home = homeScreen(road);
                          if (!home) return;
                          for (int tag : kFinishingKeys) {
                              if (auto* key = keypadButton(*home, tag)) road.tap(*key);
                          }
                          if (expression(road) == roadTypedProblem) road.tapButton("GO_BUTTON");
                      },
                      [](RoadContext& road) { return solutionShown(road); }});
    // The page's save button: what its route does, for a signed-in user.
    registerRoadStep({"23-input-problem-saved", 23,
                      [](RoadContext& road) {
                          AppDelegate& app = road.delegate();
                          if (const auto earlier = earlierSavedExample(app)) {
                              // The first examples are the subject "Algebra"'s, the topic their steps name.
                              app.networking().saveNote(*earlier, "Unlimited", "Algebra", "Solutions", [](bool) {});
                          }
                          if (auto* screen = road.topViewControllerAs<SolutionScreen>()) screen->addNote();
                      },
                      [](RoadContext& road) {
                          const auto note = storedRoadNote(road.delegate(), roadTypedProblem);
                          return note && note->contains("remoteID") && storedRoadNoteCount(road.delegate()) >= 2;
                      }});
    registerRoadStep({"24-input-tab-again", 24, [](RoadContext& road) { road.openTab(MainScreen::homeTab); },
                      [](RoadContext& road) { return pageReady(road); }});
    registerRoadStep({"25-input-subject-list", 25,
                      [](RoadContext& road) {
                          auto* home = homeScreen(road);
                          if (!home) return;
                          // The topic's tab, then the control that lists its subjects.
                          for (const auto& tab : home->firstLevelTabsArray()) {
                              if (subjectIdentifier(home->subjectsData()[static_cast<std::size_t>(tab->tabId())]) == kTopic)
                                  tab->tappedTab();
                          }
                          if (home->openSubSubjectsButton()) road.tap(*home->openSubSubjectsButton());
                      },
                      [](RoadContext& road) { return road.topViewControllerIs<SelectSubjectScreen>(); }});
    registerRoadStep({"26-input-subject-chosen", 26,
                      [](RoadContext& road) {
                          auto* list = road.topViewControllerAs<SelectSubjectScreen>();
                          if (!list || !list->tableView()) return;
                          // A copy: choosing the row pops the list, and its subjects go with it.
                          const nlohmann::json subjects = list->currentSubject()["subjects"];
                          for (std::size_t row = 0; row < subjects.size(); ++row) {
                              if (subjectIdentifier(subjects[row]) == kSubject) {
                                  list->tableView()->userSelectRow({0, row});
                                  break;
                              }
                          }
                      },
                      [](RoadContext& road) {
                          auto* home = homeScreen(road);
                          return home && subjectIdentifier(home->currentSubSubject()) == kSubject &&
                                 expression(road) == kPrefix;
                      }});
    registerRoadStep({"27-input-example-solved", 27,
                      [](RoadContext& road) {
                          auto* home = homeScreen(road);
                          if (!home || !home->examplesTableView()) return;
                          auto* cell = dynamic_cast<ExamplesCell*>(home->examplesTableView()->cellForRowAt({0, 0}));
                          if (cell && cell->goButton()) road.tap(*cell->goButton());
                      },
                      [](RoadContext& road) { return solutionShown(road); }});
}

}  // namespace norvalix
