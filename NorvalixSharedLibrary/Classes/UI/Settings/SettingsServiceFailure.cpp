/*
 * Turns a failed call's error into an alert, preferring the text that the error carries over the
 * general one.
 */
#include "Classes/UI/Settings/SettingsServiceFailure.hpp"

#include "Classes/Networking/NorvalixNetworkingError.hpp"
#include "Classes/UI/Settings/BaseSettingsViewController.hpp"
#include "Classes/Utils/DialogExtensions.hpp"

namespace norvalix {

void showServiceFailure(platform::ViewController& screen, const platform::Error& error) {
    auto failure = NorvalixNetworkingError::from(error);
    // The conversion may give nothing, so it is tested before the failure is asked for its
    // message.
    if (failure && failure->isFailureWithMessage()) {
        showMessage(screen, failure->message(), false, true);
    } else {
        showMessage(screen, localized("OCR_NETWORK_SERVER_FAILURE"), false, true);
    }
}

}  // namespace norvalix
