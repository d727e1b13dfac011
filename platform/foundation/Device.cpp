/*
 * Answers questions about the device from one optional description behind a mutex. The first read
 * fills it from uname, and later reads return copies until a test replaces or resets it. The
 * single-value getters each take their own copy through currentDevice, so values that must belong
 * together should come from one copy.
 */
#include "platform/foundation/Device.hpp"

#include <sys/utsname.h>

#include <mutex>
#include <optional>

namespace platform {

namespace {

DeviceInfo systemDevice() {
    DeviceInfo info;
    info.systemVersion = platformInterfaceVersion;
    utsname names{};
    if (::uname(&names) == 0) {
        info.modelName = std::string(names.machine) + " " + names.sysname + " " + names.release;
    } else {
        info.modelName = "Unknown";
    }
    return info;
}

std::mutex& deviceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by deviceMutex(); empty until first read or after a reset.
std::optional<DeviceInfo>& configuredDevice() {
    static std::optional<DeviceInfo> device;
    return device;
}

}  // namespace

DeviceInfo currentDevice() {
    std::lock_guard lock(deviceMutex());
    auto& device = configuredDevice();
    // Checked and filled under one lock, so a description set by a test is not overwritten by a
    // first read running at the same time.
    if (!device) device = systemDevice();
    return *device;
}

std::string deviceModelName() {
    return currentDevice().modelName;
}

std::string deviceSystemVersion() {
    return currentDevice().systemVersion;
}

DeviceIdiom deviceIdiom() {
    return currentDevice().idiom;
}

bool deviceIsSimulator() {
    return currentDevice().isSimulator;
}

void setDeviceInfoForTesting(DeviceInfo info) {
    std::lock_guard lock(deviceMutex());
    configuredDevice() = std::move(info);
}

void resetDeviceInfoForTesting() {
    std::lock_guard lock(deviceMutex());
    configuredDevice().reset();
}

}  // namespace platform
