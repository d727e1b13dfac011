#pragma once
// Answers, in one place, what screens ask before they show something: whether ads are placed,
// how the notebook page lists the entries, and whether solutions come with their steps. Every
// answer is worked out when asked, so it follows sign-in and sign-out at once.
//
// Threads: main thread; no state, no lock.
// Ownership: the application object owns the one instance; it keeps `IApplication&`, which
// outlives it.
#include "Classes/Interfaces/InterfaceDisplayConfigurationType.hpp"
#include "Classes/Support/IApplication.hpp"

namespace norvalix {

class InterfaceDisplayConfiguration final : public InterfaceDisplayConfigurationType {
public:
    explicit InterfaceDisplayConfiguration(IApplication& application) : application_(application) {}

    // The build's NORVALIX_DISPLAY_ADS option (off unless configured on).
    bool shouldDisplayAds() const override;
    // `full` while a user is signed in, `loggedOut` otherwise.
    NotebookDisplayStyle notebookDisplayStyle() const override;
    bool shouldDisplaySteps() const override { return true; }

private:
    IApplication& application_;
};

}  // namespace norvalix
