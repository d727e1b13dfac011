#pragma once
// How a solution shows its steps, and its text form (the service's "settings.steps" value and
// the text the solution screen works with). Plain value; any thread.
#include "Classes/Support/EnumRaw.hpp"

#include <string>

namespace norvalix {

enum class StepOption : int {
    showSteps = 0,
    hideSteps = 1,
    stepByStep = 2,
};

template <>
inline std::optional<StepOption> fromRaw<StepOption>(long long raw) {
    return fromRawInRange(raw, StepOption::showSteps, StepOption::stepByStep);
}

// Turns a choice into its text for the app's class-based code.
class StepOptionString {
public:
    // "showSteps", "hideSteps" or "stepByStep".
    static std::string convertStepOption(StepOption option);
};

}  // namespace norvalix
