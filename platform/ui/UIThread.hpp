#pragma once
// The UI layer's one threading rule: every class under platform/ui lives on the main thread.
// `requireMainThread` is the debug check that backs the claim in each header; release builds
// skip it.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"

#include <string>

namespace platform {

inline void requireMainThread([[maybe_unused]] const char* caller) {
#ifndef NDEBUG
    if (!isMainThread()) fatalError(std::string(caller) + ": UI work off the main thread");
#endif
}

}  // namespace platform
