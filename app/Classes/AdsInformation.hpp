#pragma once
// The ad identifiers: settings of the build. Only the application identifier is read so far (by
// the launch, which configures the ads client with it).
namespace norvalix {

struct AdsInformation {
    static constexpr const char* adsAppId = "nx-ads-app-0000000000";
};

}  // namespace norvalix
