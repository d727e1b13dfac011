#pragma once
// The device model and system version texts that the feedback mail's diagnostic block shows, as
// the device lookup gives them for the device that runs the process. Any thread.
#include "platform/foundation/Device.hpp"

#include <string>

namespace norvalix {

inline std::string deviceModelName() { return platform::deviceModelName(); }
inline std::string deviceOSVersion() { return platform::deviceSystemVersion(); }

}  // namespace norvalix
