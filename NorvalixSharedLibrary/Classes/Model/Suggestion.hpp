#pragma once
// One completion offered while the user types a problem. Plain value; any thread.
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
};

}  // namespace norvalix
