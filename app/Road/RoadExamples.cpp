#include "Road/RoadExamples.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"

#include <memory>

namespace norvalix {

std::vector<std::string> roadExamples(AppDelegate& delegate, std::size_t count) {
    std::vector<std::string> found;
    const ExamplesLibrary* library = delegate.examplesLibrary();
    if (library == nullptr) return found;
    for (const auto& topic : library->topics()) {
        for (const auto& subject : topic.subjects) {
            for (const auto& example : subject.examples) {
                if (found.size() == count) return found;
                if (example.en && !example.en->empty()) found.push_back(*example.en);
            }
        }
    }
    return found;
}

std::optional<std::string> firstRoadExample(AppDelegate& delegate) {
    auto found = roadExamples(delegate, 1);
    if (found.empty()) return std::nullopt;
    return found.front();
}

void openFirstExampleSolution(RoadContext& road) {
    road.backToStartPage();
    auto* navigation = road.navigationController();
    const auto example = firstRoadExample(road.delegate());
    if (navigation == nullptr || !example) return;
    auto screen = std::make_shared<SolutionScreen>(road.delegate());
    screen->setSolutionExpression(*example, false, static_cast<int>(SolutionOrigin::example), 1);
    screen->setNavigationControllerForDisplay(navigation);
    screen->setSplitViewDelegate(road.delegate().topLevelViewController());
    navigation->pushViewController(screen, true);
}

}  // namespace norvalix
