#include "platform/sdk/MobileBackend.hpp"

#include "platform/sdk/SharedClient.hpp"

namespace platform {
namespace {

sdkdetail::SharedClient<MobileBackend, RecordingMobileBackend>& slot() {
    static sdkdetail::SharedClient<MobileBackend, RecordingMobileBackend> shared;
    return shared;
}

}  // namespace

std::shared_ptr<MobileBackend> MobileBackend::shared() { return slot().get(); }
void MobileBackend::setShared(std::shared_ptr<MobileBackend> core) { slot().set(std::move(core)); }

bool RecordingMobileBackend::configure() { return ++calls_ == 1; }

}  // namespace platform
