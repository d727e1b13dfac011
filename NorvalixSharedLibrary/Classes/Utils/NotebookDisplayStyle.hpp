#pragma once
// How the notebook page lists the user's entries. Plain value; any thread.
#include "Classes/Support/EnumRaw.hpp"

namespace norvalix {

enum class NotebookDisplayStyle : int {
    loggedOut = 0,  // no user is signed in
    full = 2,       // a user is signed in; every entry is listed in full
};

template <>
inline std::optional<NotebookDisplayStyle> fromRaw<NotebookDisplayStyle>(long long raw) {
    if (raw == 0) return NotebookDisplayStyle::loggedOut;
    if (raw == 2) return NotebookDisplayStyle::full;
    return std::nullopt;
}

}  // namespace norvalix
