// The road's look at the solution screen: the first example of the examples file, solved by the
// service (the stand-in under scripts/run), its steps drawn in the page "Render".
#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Road/Road.hpp"

#include <memory>
#include <optional>
#include <string>

namespace norvalix {

namespace {

// The English text of the first example that has one.
std::optional<std::string> firstExample(AppDelegate& delegate) {
    const ExamplesLibrary* library = delegate.examplesLibrary();
    if (library == nullptr) return std::nullopt;
    for (const auto& topic : library->topics()) {
        for (const auto& subject : topic.subjects) {
            for (const auto& example : subject.examples) {
                if (example.en && !example.en->empty()) return example.en;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

void addSolutionRoadSteps() {
    registerRoadStep({"20-solution-of-an-example", 20,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          auto* navigation = road.navigationController();
                          const auto example = firstExample(road.delegate());
                          if (navigation == nullptr || !example) return;
                          auto screen = std::make_shared<SolutionScreen>(road.delegate());
                          screen->setSolutionExpression(*example, false, static_cast<int>(SolutionOrigin::example), 1);
                          screen->setNavigationControllerForDisplay(navigation);
                          screen->setSplitViewDelegate(road.delegate().topLevelViewController());
                          navigation->pushViewController(screen, true);
                      },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          return screen != nullptr && screen->isShareShown();
                      }});
}

}  // namespace norvalix
