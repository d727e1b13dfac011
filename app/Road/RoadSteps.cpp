// The road's one list: each feature's function that registers its steps, one line a feature
// (declared here, defined in the feature's own source file). See Road.hpp.
#include "Road/Road.hpp"

namespace norvalix {

<<<<<<< HEAD
void addCameraRoadSteps();
=======
void addCheatSheetRoadSteps();
>>>>>>> sheets
void addFirstScreenRoadSteps();
void addLinkRoadSteps();
void addSettingsRoadSteps();
void addSignInRoadSteps();
void addSolutionRoadSteps();

void registerAppRoadSteps() {
    addFirstScreenRoadSteps();
    addSolutionRoadSteps();
    addLinkRoadSteps();
    addCameraRoadSteps();
    addSignInRoadSteps();
    addSettingsRoadSteps();
    addCheatSheetRoadSteps();
}

}  // namespace norvalix
