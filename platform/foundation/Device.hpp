#pragma once
// What the system knows of the device it runs on: the model text and system version that go into
// the session cookie and the feedback mail, the user-interface idiom that picks the local pages,
// and whether it is a simulator. Tests replace them. Any thread.
//
// The platform the app runs on is this layer, so the system version is the version of the
// layer's interface (`platformInterfaceVersion`), the one the app's version gates compare with
// (`Application::isSystemVersionAtLeast`); the kernel's release says nothing about which of the
// platform's calls are there. The machine itself is described by the model text, read from uname:
// "x86_64 Linux 6.1.0" (machine, system name and kernel release), so the feedback mail and the
// session cookie still tell which machine and kernel the app ran on. The phone idiom by default.
#include <string>

namespace platform {

// The version of the platform interface that this layer implements. The app gates on versions 10
// (the unselected item tint of tab bars) and 11 (translucent tab bars, the bottom safe-area inset
// under the keypad); the layer has both, so it reports 11.0. Raise it only together with the
// interfaces of a later version.
inline constexpr const char* platformInterfaceVersion = "11.0";

enum class DeviceIdiom { phone, pad };

struct DeviceInfo {
    std::string modelName;
    // The platform's version: `platformInterfaceVersion` unless a test says otherwise.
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
