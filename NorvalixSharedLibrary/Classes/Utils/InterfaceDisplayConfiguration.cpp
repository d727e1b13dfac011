/*
 * Derives its answers from a build option and the current sign-in state, storing neither.
 */
#include "Classes/Utils/InterfaceDisplayConfiguration.hpp"

#include "Classes/Interfaces/UserAccountModelType.hpp"

#ifndef NORVALIX_DISPLAY_ADS
// Applies only when the build defines no value; 0 makes shouldDisplayAds() false.
#define NORVALIX_DISPLAY_ADS 0
#endif

namespace norvalix {

bool InterfaceDisplayConfiguration::shouldDisplayAds() const { return NORVALIX_DISPLAY_ADS != 0; }

NotebookDisplayStyle InterfaceDisplayConfiguration::notebookDisplayStyle() const {
    return application_.userAccountModel().isLoggedIn() ? NotebookDisplayStyle::full : NotebookDisplayStyle::loggedOut;
}

}  // namespace norvalix
