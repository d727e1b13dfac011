#pragma once
// Settings of the build for sharing a solution: the public web solver's site address (scheme
// and host), under which "/solver/step-by-step/<problem>" shows a problem's solution.
//
// Thread: any (constants).
namespace norvalix {

struct SolutionSharing {
    static constexpr const char* webSolverSite = "https://www.norvalix.com";
    static constexpr const char* stepByStepPath = "/solver/step-by-step/";
    static constexpr const char* linkSuffix = "?or=ios";
};

}  // namespace norvalix
