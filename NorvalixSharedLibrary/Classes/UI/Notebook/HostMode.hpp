#pragma once
// Where the notebook screen is shown: inside the solver app, inside a graphing-calculator host,
// or as the read-only preview of a shared list. Raw values cross to the hosts. Pure; any thread.
//
//   if (auto mode = norvalix::fromRaw<norvalix::HostMode>(raw)) ...
#include "Classes/Support/EnumRaw.hpp"

#include <functional>

namespace norvalix {

enum class HostMode : int {
    norvalix = 0,
    graphingCalculator = 1,
    previewList = 2,
};

template <>
inline std::optional<HostMode> fromRaw<HostMode>(long long raw) {
    return fromRawInRange(raw, HostMode::norvalix, HostMode::previewList);
}

}  // namespace norvalix

template <>
struct std::hash<norvalix::HostMode> {
    std::size_t operator()(norvalix::HostMode mode) const noexcept { return std::hash<int>()(static_cast<int>(mode)); }
};
