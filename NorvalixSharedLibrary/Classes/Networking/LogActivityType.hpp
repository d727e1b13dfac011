#pragma once
// The categories of usage events; the text of a case is the event's "type" on the service.
// Plain value; any thread.
#include "Classes/Support/EnumRaw.hpp"

#include <string>

namespace norvalix {

enum class LogActivityType : int {
    search = 0,
    solve = 1,
    click = 2,
    external = 3,
    pad = 4,
    toolbar = 5,
    action = 6,
    message = 7,
    plot = 8,
    verify = 9,
    suggest = 10,
    menu = 11,
    practice = 12,
    subjectSuggest = 13,
    registration = 14,
    database = 15,
    notebook = 16,
    solutions = 17,
    graphingCalculator = 18,
    widgets = 19,
    camera = 20,
    general = 21,
};

template <>
inline std::optional<LogActivityType> fromRaw<LogActivityType>(long long raw) {
    return fromRawInRange(raw, LogActivityType::search, LogActivityType::general);
}

// "Search", "Solve", ... "General".
std::string activityText(LogActivityType type);

}  // namespace norvalix
