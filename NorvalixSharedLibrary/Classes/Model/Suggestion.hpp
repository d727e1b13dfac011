#pragma once
// One completion offered while the user types a problem: what its row shows, the problem text
// that choosing it runs, and the service's ranking values, which travel with it unread. Made
// from one object of the suggestion endpoint's reply, or blank as a placeholder row. Plain
// value; any thread.
//
//   if (auto suggestion = Suggestion::fromJson(element)) rows.push_back(*suggestion);
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace norvalix {

struct Suggestion {
    std::string display;  // the text shown in the suggestion's row
    std::string search;   // the problem text that choosing the suggestion runs
    long long priority = 0;
    long long pop = 0;
    double nornalPop = 0.0;  // the service's normalised popularity; the service spells it so
    std::optional<std::string> bucketName;

    // The suggestion of one reply object, or nothing when "display" or "search" is not a
    // string, "priority" or "pop" not an integer, "nornalPop" not a number, or `json` is not an
    // object. A "bucketName" that is not a string counts as absent. Strings are kept untrimmed.
    static std::optional<Suggestion> fromJson(const nlohmann::json& json);
    // Empty texts, zero values, no bucket: a placeholder row.
    static Suggestion blank();
};

}  // namespace norvalix
