#pragma once
// The ad identifiers: settings of the build, given to the mobile-ads client. In debug mode the
// interstitials come from the ad network's test unit and the ad requests name the test devices;
// otherwise the production unit serves both the interstitial and the solution screen's banner.
//
// Thread: any (the debug flag is read from a fresh constants object at each call).
#include "Classes/NorvalixConstants.hpp"

#include <string>
#include <vector>

namespace norvalix {

struct AdsInformation {
    static constexpr const char* adsAppId = "nx-ads-app-0000000000";
    static constexpr const char* productionAdUnit = "nx-ads-unit-0000000001";
    static constexpr const char* testInterstitialAdUnit = "nx-ads-unit-test-interstitial";
    static constexpr const char* simulatorTestDevice = "nx-ads-simulator";
    static constexpr const char* testDevice = "nx-ads-test-device-0001";

    static std::string interstitialAdUnit() {
        return NorvalixConstants().debugMode() ? testInterstitialAdUnit : productionAdUnit;
    }
    static std::string bannerAdUnit() { return productionAdUnit; }
    static std::vector<std::string> testDevices() {
        if (!NorvalixConstants().debugMode()) return {};
        return {simulatorTestDevice, testDevice};
    }
};

}  // namespace norvalix
