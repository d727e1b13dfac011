/*
 * Keeps the shared backend core in a function-local static, built on first use, and implements the
 * recording core's one-time configuration.
 */
#include "platform/sdk/MobileBackend.hpp"

#include "platform/sdk/SharedClient.hpp"

namespace platform {
namespace {

sdkdetail::SharedClient<MobileBackend, RecordingMobileBackend>& mobileBackendSlot() {
    static sdkdetail::SharedClient<MobileBackend, RecordingMobileBackend> shared;
    return shared;
}

}  // namespace

std::shared_ptr<MobileBackend> MobileBackend::shared() { return mobileBackendSlot().get(); }
void MobileBackend::setShared(std::shared_ptr<MobileBackend> core) { mobileBackendSlot().set(std::move(core)); }

// Counts before comparing: the first call gives 1 and true, the second 2 and false.
bool RecordingMobileBackend::configure() { return ++calls_ == 1; }

}  // namespace platform
