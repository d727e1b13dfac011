/*
 * Maps each origin to its fixed text through a switch without a default, which lets a compiler
 * warn when a new case has no text.
 */
#include "Classes/Model/SolutionOrigin.hpp"

namespace norvalix {

std::string originText(SolutionOrigin origin) {
    switch (origin) {
        case SolutionOrigin::input: return "input";
        case SolutionOrigin::example: return "example";
        case SolutionOrigin::suggest: return "suggest";
        case SolutionOrigin::notebook: return "notebook";
        case SolutionOrigin::graphing: return "graphing";
        case SolutionOrigin::practice: return "practice";
        case SolutionOrigin::related: return "related";
        case SolutionOrigin::dym: return "dym";
        case SolutionOrigin::ocr: return "ocr";
        case SolutionOrigin::sharedLink: return "sharedlink";
        case SolutionOrigin::notebookCache: return "notebookcache";
        case SolutionOrigin::unknown: return "unknown";
    }
    // Reached only by a value outside the named cases, such as a cast from 12.
    return "unknown";
}

}  // namespace norvalix
