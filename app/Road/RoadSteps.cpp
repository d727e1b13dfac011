// The road's one list: each feature's function that registers its steps, one line a feature
// (declared here, defined in the feature's own source file). See Road.hpp.
#include "Road/Road.hpp"

namespace norvalix {

void addCameraRoadSteps();
void addCheatSheetRoadSteps();
void addMainScreenRoadSteps();
void addInputRoadSteps();
void addSettingsRoadSteps();
void addSignInRoadSteps();
void addSolutionRoadSteps();
void addSharingRoadSteps();
void addNotebookRoadSteps();
void addNotebookToolbarRoadSteps();
void addNotebookListRoadSteps();

void registerAppRoadSteps() {
    addMainScreenRoadSteps();
    addInputRoadSteps();
    addSolutionRoadSteps();
    addCameraRoadSteps();
    addSharingRoadSteps();
    addSignInRoadSteps();
    addSettingsRoadSteps();
    addCheatSheetRoadSteps();
    addNotebookRoadSteps();
    addNotebookToolbarRoadSteps();
    addNotebookListRoadSteps();
}

}  // namespace norvalix
