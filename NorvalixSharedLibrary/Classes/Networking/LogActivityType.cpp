/*
 * Finds an activity's text by using its raw value as a table index, so the table must keep the
 * enum's order: solve is 1 and picks "Solve".
 */
#include "Classes/Networking/LogActivityType.hpp"

#include <array>

namespace norvalix {

std::string activityText(LogActivityType type) {
    static constexpr std::array<const char*, 22> texts = {
        "Search",  "Solve",    "Click",      "External",       "Pad",          "Toolbar",
        "Action",  "Message",  "Plot",       "Verify",         "Suggest",      "Menu",
        "Practice", "SubjectSuggest", "Registration", "Database", "Notebook", "Solutions",
        "GraphingCalculator", "Widgets", "Camera", "General",
    };
    // A negative raw value becomes a huge index, so one upper bound check covers both ends.
    auto index = static_cast<std::size_t>(rawValue(type));
    return index < texts.size() ? texts[index] : "General";
}

}  // namespace norvalix
