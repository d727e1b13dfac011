/*
 * Builds a suggestion from one JSON object in two phases: the five required keys are checked
 * first, and only then is a value filled in. A rejected object therefore gives nothing at all,
 * never a half-filled suggestion.
 */
#include "Classes/Model/Suggestion.hpp"

#include <cstdint>
#include <limits>

namespace norvalix {

std::optional<Suggestion> Suggestion::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto display = json.find("display");
    if (display == json.end() || !display->is_string()) return std::nullopt;
    const auto search = json.find("search");
    if (search == json.end() || !search->is_string()) return std::nullopt;
    // Integers only: 1.0 or true is not a priority. An unsigned value beyond long long is not one
    // either (it would not survive the conversion).
    const auto integer = [&json](const char* key) -> std::optional<long long> {
        const auto found = json.find(key);
        if (found == json.end()) return std::nullopt;
        // The unsigned test has to come first, because is_number_integer is also true for unsigned
        // values. 9223372036854775807 passes, while 9223372036854775808 is refused here instead of
        // being converted to a negative number.
        if (found->is_number_unsigned()) {
            const auto value = found->get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return std::nullopt;
            return static_cast<long long>(value);
        }
        if (found->is_number_integer()) return found->get<long long>();
        return std::nullopt;
    };
    const auto priority = integer("priority");
    if (!priority) return std::nullopt;
    const auto pop = integer("pop");
    if (!pop) return std::nullopt;
    const auto nornalPop = json.find("nornalPop");
    // Looser than the integer rule above: both 1 and 0.25 are accepted, and the value is read as a
    // double.
    if (nornalPop == json.end() || !nornalPop->is_number()) return std::nullopt;

    Suggestion suggestion;
    suggestion.display = display->get<std::string>();
    suggestion.search = search->get<std::string>();
    suggestion.priority = *priority;
    suggestion.pop = *pop;
    suggestion.nornalPop = nornalPop->get<double>();
    // The only optional key, so it is read after the checks and cannot reject the object.
    if (const auto bucket = json.find("bucketName"); bucket != json.end() && bucket->is_string()) {
        suggestion.bucketName = bucket->get<std::string>();
    }
    return suggestion;
}

Suggestion Suggestion::blank() { return Suggestion{}; }

}  // namespace norvalix
