#pragma once
// Links to a problem's step-by-step solution on the public web solver, as the notebook and the
// solution screen share them and as the app's link handler takes them: the site address (a
// setting of the build, NORVALIX_WEB_SOLVER_SITE, and the one place it is written),
// "/solver/step-by-step/", the encoded problem, and "?or=ios". The notebook encodes the problem
// with the characters a URL path allows; a "/" of the problem stays as it is, so it reads as more
// path segments, and the app's link handler joins every segment from the third on back into the
// problem. Pure functions; any thread.
//
//   std::optional<std::string> link = norvalix::webSolverLink("x^2=4");   // ".../solver/step-by-step/x%5E2=4?or=ios"
//   norvalix::isWebSolverSiteLink(*link);                                  // true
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

// The problem's link; nothing when the problem cannot be encoded (text that is not UTF-8).
std::optional<std::string> webSolverLink(std::string_view problem);

// Whether `url` is a link into the web solver's site: an absolute http or https URL of the
// site's scheme, host (in any case) and port (a default port written out or left out alike).
bool isWebSolverSiteLink(std::string_view url);

}  // namespace norvalix
