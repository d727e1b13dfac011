#pragma once
// The library's text of a key, as the screens show it, for the screens' tests. Test thread only.
#include "Classes/Utils/Localization.hpp"

#include <string>

namespace uitests {

inline std::string text(const std::string& key) { return norvalix::localized(key); }

}  // namespace uitests
