#pragma once
// The desktop layer's check that a call comes from the main thread. Unlike the UI layer's debug
// check (platform/ui/UIThread.hpp) it stays in release builds: the GLib main loop and the
// window are bound to the main thread, and a call from elsewhere would corrupt them silently.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"

#include <string>

namespace platform::desktop {

inline void requireMainThread(const char* caller) {
    if (!isMainThread()) fatalError(std::string(caller) + " called off the main thread");
}

}  // namespace platform::desktop
