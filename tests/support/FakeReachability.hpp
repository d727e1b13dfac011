#pragma once
// Connectivity for tests: a settable state. Header-only; any thread (atomic).
#include "Classes/Interfaces/NetworkReachabilityType.hpp"

#include <atomic>

namespace testsupport {

class FakeReachability final : public norvalix::NetworkReachabilityType {
public:
    bool hasInternetConnection() const override { return connected.load(); }
    void setSnapshotMode() override { snapshot = true; }

    std::atomic<bool> connected{true};
    std::atomic<bool> snapshot{false};
};

}  // namespace testsupport
