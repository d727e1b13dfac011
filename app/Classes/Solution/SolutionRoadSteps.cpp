// The road's look at the solution screen: the first example of the examples file, asked for
// through the split screen and solved by the service (the stand-in under scripts/run), its
// steps drawn in the page "Render".
#include "Classes/Solution/SolutionScreen.hpp"
#include "Road/Road.hpp"
#include "Road/RoadExamples.hpp"

namespace norvalix {

void addSolutionRoadSteps() {
    registerRoadStep({"50-solution-of-an-example", 50,
                      [](RoadContext& road) { openFirstExampleSolution(road); },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          return screen != nullptr && screen->isShareShown();
                      }});
}

}  // namespace norvalix
