#pragma once
// The app's constants for tests: plain HTTP and the two loopback stand-ins as the API and the
// recognition host. Set the fields before handing the object to a client; the client reads them
// from any thread. Header-only.
//
//   auto constants = testsupport::FakeConstants::forStandIns(api, ocr);
//   app.makeNetworking<norvalix::Networking>(constants);
#include "Classes/Interfaces/INorvalixConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <memory>
#include <string>

namespace testsupport {

struct FakeConstants final : norvalix::INorvalixConstants {
    bool debugModeValue = false;
    bool snapshotModeValue = false;
    bool httpsProtocolValue = false;
    std::string apiHostValue;
    std::string ocrHostValue;

    FakeConstants(std::string apiHost, std::string ocrHost)
        : apiHostValue(std::move(apiHost)), ocrHostValue(std::move(ocrHost)) {}

    static std::shared_ptr<FakeConstants> forStandIns(const ServiceStandIn& api, const ServiceStandIn& ocr) {
        return std::make_shared<FakeConstants>(api.host(), ocr.host());
    }

    bool debugMode() const override { return debugModeValue; }
    bool snapshotMode() const override { return snapshotModeValue; }
    bool httpsProtocol() const override { return httpsProtocolValue; }
    std::string ocrHost() const override { return ocrHostValue; }
    std::string apiHost() const override { return apiHostValue; }
};

}  // namespace testsupport
