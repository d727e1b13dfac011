#pragma once
// Packaging faults of the UI layer: a nib, scene, segue, outlet, action or class name that a build
// should have shipped but did not. They are reported through one hook and never stop the
// process; the default hook writes the message to the console sink. Tests capture them.
//
// Thread: main queue only.
//
//   platform::setUIFaultHandler([&](const std::string& m) { faults.push_back(m); });
#include <functional>
#include <string>

namespace platform {

using UIFaultHandler = std::function<void(const std::string& message)>;

// Reports one fault with a message that names what is missing and where it was looked for.
void reportUIFault(const std::string& message);
// Installs the hook (an empty function restores the console default).
void setUIFaultHandler(UIFaultHandler handler);

}  // namespace platform
