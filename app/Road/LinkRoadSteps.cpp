// The road's look at links: the share link of an example's solution, handed to the app as the
// desktop hands a web link to the app that opens it, shows that solution.
#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Road/Road.hpp"

#include "platform/foundation/PercentEncoding.hpp"
#include "platform/ui/Application.hpp"

#include <optional>
#include <string>

namespace norvalix {

namespace {

// The last English example of the first subject: another problem than the solution step's.
std::optional<std::string> linkedExample(AppDelegate& delegate) {
    const ExamplesLibrary* library = delegate.examplesLibrary();
    if (library == nullptr || library->topics().empty() || library->topics().front().subjects.empty()) {
        return std::nullopt;
    }
    const auto& examples = library->topics().front().subjects.front().examples;
    for (auto example = examples.rbegin(); example != examples.rend(); ++example) {
        if (example->en && !example->en->empty()) return example->en;
    }
    return std::nullopt;
}

}  // namespace

void addLinkRoadSteps() {
    registerRoadStep({"25-shared-link-opened", 25,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          const auto problem = linkedExample(road.delegate());
                          if (!problem) return;
                          const auto encoded = platform::percentEncode(*problem, platform::CharacterSet::urlPathAllowed());
                          if (!encoded) return;
                          platform::Application::shared().simulateContinueUserActivity(
                              {platform::userActivityTypeBrowsingWeb,
                               "https://solver.invalid/solver/step-by-step/" + *encoded + "?or=ios"});
                      },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          return screen != nullptr && screen->isShareShown() &&
                                 screen->currentExpression() == linkedExample(road.delegate());
                      }});
}

}  // namespace norvalix
