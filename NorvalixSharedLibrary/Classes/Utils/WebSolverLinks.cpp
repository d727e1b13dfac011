#include "Classes/Utils/WebSolverLinks.hpp"

#include "platform/foundation/PercentEncoding.hpp"
#include "platform/net/URL.hpp"

namespace norvalix {

namespace {

int effectivePort(const platform::URL& url) { return url.port.value_or(url.isSecure() ? 443 : 80); }

}  // namespace

std::string webSolverSiteAddress() { return NORVALIX_WEB_SOLVER_SITE; }

std::optional<std::string> webSolverLink(std::string_view problem) {
    std::optional<std::string> encoded = platform::percentEncode(problem, platform::CharacterSet::urlPathAllowed());
    if (!encoded) return std::nullopt;
    return webSolverSiteAddress() + std::string(webSolverStepByStepPath) + *encoded + std::string(webSolverLinkSuffix);
}

bool isWebSolverSiteLink(std::string_view url) {
    static const std::optional<platform::URL> site = platform::URL::parse(webSolverSiteAddress());
    const std::optional<platform::URL> link = platform::URL::parse(url);
    return site && link && link->scheme == site->scheme && link->host == site->host &&
           effectivePort(*link) == effectivePort(*site);
}

}  // namespace norvalix
