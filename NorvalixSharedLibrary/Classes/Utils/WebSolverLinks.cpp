#include "Classes/Utils/WebSolverLinks.hpp"

#include "platform/foundation/PercentEncoding.hpp"

namespace norvalix {

std::string webSolverSiteAddress() { return NORVALIX_WEB_SOLVER_SITE; }

std::optional<std::string> webSolverLink(std::string_view problem) {
    std::optional<std::string> encoded = platform::percentEncode(problem, platform::CharacterSet::urlPathAllowed());
    if (!encoded) return std::nullopt;
    return webSolverSiteAddress() + "/solver/step-by-step/" + *encoded + "?or=ios";
}

}  // namespace norvalix
