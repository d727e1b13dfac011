#pragma once
// The app's constants for tests: plain HTTP and the two loopback stand-ins as the API and the
// recognition host. The client reads them from any thread (a request's hooks on the network
// thread among them), and a test may change them at any time, as when it takes the service away
// while requests of an earlier step still end. Header-only.
//
//   auto constants = testsupport::FakeConstants::forStandIns(api, ocr);
//   app.makeNetworking<norvalix::Networking>(constants);
//   constants->setApiHost("127.0.0.1:1");   // nothing listens there
#include "Classes/Interfaces/INorvalixConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace testsupport {

class FakeConstants final : public norvalix::INorvalixConstants {
public:
    std::atomic<bool> debugModeValue{false};
    std::atomic<bool> snapshotModeValue{false};
    std::atomic<bool> httpsProtocolValue{false};

    FakeConstants(std::string apiHost, std::string ocrHost) : apiHost_(std::move(apiHost)), ocrHost_(std::move(ocrHost)) {}

    static std::shared_ptr<FakeConstants> forStandIns(const ServiceStandIn& api, const ServiceStandIn& ocr) {
        return std::make_shared<FakeConstants>(api.host(), ocr.host());
    }

    void setApiHost(std::string host) {
        std::lock_guard lock(mutex_);
        apiHost_ = std::move(host);
    }
    void setOcrHost(std::string host) {
        std::lock_guard lock(mutex_);
        ocrHost_ = std::move(host);
    }

    bool debugMode() const override { return debugModeValue; }
    bool snapshotMode() const override { return snapshotModeValue; }
    bool httpsProtocol() const override { return httpsProtocolValue; }
    std::string ocrHost() const override {
        std::lock_guard lock(mutex_);
        return ocrHost_;
    }
    std::string apiHost() const override {
        std::lock_guard lock(mutex_);
        return apiHost_;
    }

private:
    mutable std::mutex mutex_;
    std::string apiHost_;
    std::string ocrHost_;
};

}  // namespace testsupport
