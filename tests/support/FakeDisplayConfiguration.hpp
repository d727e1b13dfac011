#pragma once
// A display configuration whose answers a test sets: ads off, the logged-out notebook and steps
// shown unless told otherwise. Header-only.
//
// Thread: any (plain flags, set before use).
//
//   testsupport::FakeDisplayConfiguration display;
//   display.ads = true;
//   app.setDisplayConfiguration(&display);
#include "Classes/Interfaces/InterfaceDisplayConfigurationType.hpp"

namespace testsupport {

class FakeDisplayConfiguration final : public norvalix::InterfaceDisplayConfigurationType {
public:
    bool ads = false;
    norvalix::NotebookDisplayStyle notebookStyle = norvalix::NotebookDisplayStyle::loggedOut;
    bool steps = true;

    bool shouldDisplayAds() const override { return ads; }
    norvalix::NotebookDisplayStyle notebookDisplayStyle() const override { return notebookStyle; }
    bool shouldDisplaySteps() const override { return steps; }
};

}  // namespace testsupport
