#pragma once
// Links to a problem's step-by-step solution on the public web solver, as the notebook shares
// them: the site address (a setting of the build, NORVALIX_WEB_SOLVER_SITE), "/solver/step-by-step/",
// the problem percent-encoded with the characters a URL path allows, and "?or=ios". A "/" of the
// problem stays as it is, so it reads as more path segments; the app's link handler joins every
// segment from the third on back into the problem. Pure functions; any thread.
//
//   std::optional<std::string> link = norvalix::webSolverLink("x^2=4");   // ".../solver/step-by-step/x%5E2=4?or=ios"
#include <optional>
#include <string>
#include <string_view>

namespace norvalix {

// The scheme and host of the public web solver, without a trailing "/".
std::string webSolverSiteAddress();

// The problem's link; nothing when the problem cannot be encoded (text that is not UTF-8).
std::optional<std::string> webSolverLink(std::string_view problem);

}  // namespace norvalix
