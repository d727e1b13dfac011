#pragma once
// Links to a problem's step-by-step solution on the public web solver, as the notebook and the
// solution screen share them and as the app's link handler takes them: the site address (a
// setting of the build, NORVALIX_WEB_SOLVER_SITE, and the one place it is written),
// "/solver/step-by-step/", the encoded problem, and "?or=ios". The encoded problem is one path
// segment: its "/" and "?" are escapes, so that the app's link handler, which reads the third path
// segment on, gets back exactly the problem (older links that wrote "/" as it is still read as
// the segments joined by "/"). The problems "." and "..", which no path can hold, go as the
// parameter "query" of ".../solver/step-by-step/?or=ios". Pure functions; any thread.
//
//   std::optional<std::string> link = norvalix::webSolverLink("x^2=4/2");   // ".../solver/step-by-step/x%5E2=4%2F2?or=ios"
//   norvalix::isWebSolverSiteLink(*link);                                    // true
#include "platform/foundation/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace norvalix {

// The path under the site at which a problem's solution stands, before the encoded problem.
inline constexpr std::string_view webSolverStepByStepPath = "/solver/step-by-step/";
// What follows the encoded problem in a shared link.
inline constexpr std::string_view webSolverLinkSuffix = "?or=ios";

// The scheme and host of the public web solver, without a trailing "/".
std::string webSolverSiteAddress();

// The problem's link, the problem encoded with the characters a URL path allows less "/";
// nothing when the problem cannot be encoded (text that is not UTF-8).
std::optional<std::string> webSolverLink(std::string_view problem);
// The link of a problem that another rule has already percent-encoded: the characters that rule
// left and a path segment cannot hold ("/", "?") become escapes; its escapes stay.
std::string webSolverLinkOfEncodedProblem(std::string_view encodedProblem);

// Whether `url`, read as a browser reads it, is a link into the web solver's site: an http or
// https URL of the site's scheme, host (in any case) and port (a default port written out or
// left out alike).
bool isWebSolverSiteLink(std::string_view url);
bool isWebSolverSiteLink(const platform::Url& url);

}  // namespace norvalix
