// The road's one list: each feature's function that registers its steps, one line a feature
// (declared here, defined in the feature's own source file). See Road.hpp.
#include "Road/Road.hpp"

namespace norvalix {

void addCameraRoadSteps();
void addCheatSheetRoadSteps();
void addFirstScreenRoadSteps();
void addLinkRoadSteps();
void addMainScreenRoadSteps();
void addInputRoadSteps();
void addSettingsRoadSteps();
void addSignInRoadSteps();
void addSolutionRoadSteps();
void addSharingRoadSteps();
void addNotebookRoadSteps();
void addNotebookToolbarRoadSteps();

void registerAppRoadSteps() {
    addFirstScreenRoadSteps();
    addInputRoadSteps();
    addSolutionRoadSteps();
    addLinkRoadSteps();
    addCameraRoadSteps();
    addSharingRoadSteps();
    addSignInRoadSteps();
    addSettingsRoadSteps();
    addMainScreenRoadSteps();
    addCheatSheetRoadSteps();
    addNotebookRoadSteps();
    addNotebookToolbarRoadSteps();
}

}  // namespace norvalix
