/*
 * Turns a step choice into text; a value that names no case, such as 7, gives "showSteps".
 */
#include "Classes/StepOption.hpp"

namespace norvalix {

std::string StepOptionString::convertStepOption(StepOption option) {
    switch (option) {
        case StepOption::showSteps: return "showSteps";
        case StepOption::hideSteps: return "hideSteps";
        case StepOption::stepByStep: return "stepByStep";
    }
    return "showSteps";
}

}  // namespace norvalix
