#pragma once
// Connectivity to the service's host. `hasInternetConnection` is read on the main thread.
namespace norvalix {

class NetworkReachabilityType {
public:
    virtual ~NetworkReachabilityType() = default;

    virtual bool hasInternetConnection() const = 0;
    virtual void setSnapshotMode() = 0;
};

}  // namespace norvalix
