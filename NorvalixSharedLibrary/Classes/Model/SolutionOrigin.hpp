#pragma once
// Where a request for a problem's solution comes from; its text is the service's "origin"
// parameter. Plain value; any thread.
#include "Classes/Support/EnumRaw.hpp"

#include <string>

namespace norvalix {

enum class SolutionOrigin : int {
    input = 0,
    example = 1,
    suggest = 2,
    notebook = 3,
    graphing = 4,
    practice = 5,
    related = 6,
    dym = 7,
    ocr = 8,
    sharedLink = 9,
    notebookCache = 10,
    unknown = 11,
};

template <>
inline std::optional<SolutionOrigin> fromRaw<SolutionOrigin>(long long raw) {
    return fromRawInRange(raw, SolutionOrigin::input, SolutionOrigin::unknown);
}

// The text the service receives: "input", "example", ... "sharedlink", "notebookcache", "unknown".
std::string originText(SolutionOrigin origin);

}  // namespace norvalix
