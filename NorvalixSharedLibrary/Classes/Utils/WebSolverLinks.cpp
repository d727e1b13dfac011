#include "Classes/Utils/WebSolverLinks.hpp"

#include "platform/foundation/PercentEncoding.hpp"

namespace norvalix {

namespace {

// What a path segment may hold as it stands.
const platform::CharacterSet& segmentAllowed() {
    static const platform::CharacterSet set = platform::CharacterSet::urlPathAllowed().removing("/");
    return set;
}

}  // namespace

std::string webSolverSiteAddress() { return NORVALIX_WEB_SOLVER_SITE; }

std::optional<std::string> webSolverLink(std::string_view problem) {
    std::optional<std::string> encoded = platform::percentEncode(problem, segmentAllowed());
    if (!encoded) return std::nullopt;
    return webSolverLinkOfEncodedProblem(*encoded);
}

std::string webSolverLinkOfEncodedProblem(std::string_view encodedProblem) {
    // Percent-encoded text is ASCII, so this cannot fail.
    const std::string segment = platform::percentEncode(encodedProblem, segmentAllowed().adding("%")).value_or("");
    // "." and ".." are dot segments, which every reader of the link resolves away, escaped or
    // not: those two problems go as the query parameter that the link handler also reads.
    if (segment == "." || segment == "..") {
        return webSolverSiteAddress() + std::string(webSolverStepByStepPath) + std::string(webSolverLinkSuffix) +
               "&query=" + segment;
    }
    return webSolverSiteAddress() + std::string(webSolverStepByStepPath) + segment + std::string(webSolverLinkSuffix);
}

bool isWebSolverSiteLink(std::string_view url) {
    const std::optional<platform::Url> link = platform::parseUrl(url);
    return link && isWebSolverSiteLink(*link);
}

bool isWebSolverSiteLink(const platform::Url& url) {
    static const std::optional<platform::Url> site = platform::parseUrl(webSolverSiteAddress());
    return site && (url.scheme == "http" || url.scheme == "https") && url.scheme == site->scheme &&
           url.host == site->host && url.port == site->port;
}

}  // namespace norvalix
