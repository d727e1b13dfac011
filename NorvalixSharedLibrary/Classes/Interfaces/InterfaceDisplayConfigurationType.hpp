#pragma once
// What the interface shows: ads, the notebook's listing style, solution steps. Main thread.
#include "Classes/Utils/NotebookDisplayStyle.hpp"

namespace norvalix {

class InterfaceDisplayConfigurationType {
public:
    virtual ~InterfaceDisplayConfigurationType() = default;

    virtual bool shouldDisplayAds() const = 0;
    virtual NotebookDisplayStyle notebookDisplayStyle() const = 0;
    virtual bool shouldDisplaySteps() const = 0;
};

}  // namespace norvalix
