#pragma once
// Opens a saved note's graph or solution for the notebook screen; implemented by the app's main
// screen. Main thread only.
#include <string>

namespace norvalix {

class IViewNoteHandler {
public:
    virtual ~IViewNoteHandler() = default;

    virtual void viewGraphNote(const std::string& graphName, const std::string& graphingInfo) = 0;
    virtual void viewSolutionNote(const std::string& problem) = 0;
};

}  // namespace norvalix
