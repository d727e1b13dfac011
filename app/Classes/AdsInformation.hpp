#pragma once
// The ad identifiers: settings of the build. The launch configures the ads client with the
// application identifier; the solution screen's banner loads its unit with the test devices.
#include <string>
#include <vector>

namespace norvalix {

struct AdsInformation {
    static constexpr const char* adsAppId = "nx-ads-app-0000000000";
    static constexpr const char* bannerAdUnit = "nx-ads-banner-0000000001";
    // The devices that get test ads.
    static std::vector<std::string> testDevices() { return {"nx-test-device-0001"}; }
};

}  // namespace norvalix
