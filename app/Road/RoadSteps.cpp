// The road's one list: each feature's function that registers its steps, one line a feature
// (declared here, defined in the feature's own source file). See Road.hpp.
#include "Road/Road.hpp"

namespace norvalix {

void addFirstScreenRoadSteps();
void addSettingsRoadSteps();
void addSignInRoadSteps();
void addSolutionRoadSteps();
void addNotebookRoadSteps();
void addNotebookToolbarRoadSteps();

void registerAppRoadSteps() {
    addFirstScreenRoadSteps();
    addSolutionRoadSteps();
    addSignInRoadSteps();
    addSettingsRoadSteps();
    addNotebookRoadSteps();
    addNotebookToolbarRoadSteps();
}

}  // namespace norvalix
