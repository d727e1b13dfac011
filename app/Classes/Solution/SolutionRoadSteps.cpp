// The road's look at the solution screen: the first example of the examples file, solved by the
// service (the stand-in under scripts/run), its steps drawn in the page "Render".
#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Road/Road.hpp"
#include "Road/RoadExamples.hpp"

#include <memory>
#include <optional>
#include <string>

namespace norvalix {

namespace {


}  // namespace

void addSolutionRoadSteps() {
    registerRoadStep({"20-solution-of-an-example", 20,
                      [](RoadContext& road) { openFirstExampleSolution(road); },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          return screen != nullptr && screen->isShareShown();
                      }});
}

}  // namespace norvalix
