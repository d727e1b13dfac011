#pragma once
// What the system knows of the device it runs on: the model text and system version that go into
// the session cookie and the feedback mail, the user-interface idiom that picks the local pages,
// and whether it is a simulator. On Linux the defaults come from uname ("x86_64 Linux", the kernel
// release) with the phone idiom; tests replace them. Any thread.
#include <string>

namespace platform {

enum class DeviceIdiom { phone, pad };

struct DeviceInfo {
    std::string modelName;
    std::string systemVersion;
    DeviceIdiom idiom = DeviceIdiom::phone;
    bool isSimulator = false;

    bool operator==(const DeviceInfo&) const = default;
};

// The device as currently configured (a copy).
DeviceInfo currentDevice();
std::string deviceModelName();
std::string deviceSystemVersion();
DeviceIdiom deviceIdiom();
bool deviceIsSimulator();

// Replaces the device description for the rest of the process, or until reset.
void setDeviceInfoForTesting(DeviceInfo info);
// Goes back to the description read from the running system.
void resetDeviceInfoForTesting();

}  // namespace platform
