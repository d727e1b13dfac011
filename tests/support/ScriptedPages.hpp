#pragma once
// What the fixtures of screens with a local page share on the scripted page engine: the page
// navigates and the test reads the screen's decision, and the calls the screen evaluated that
// start alike. Main queue only.
//
//   EXPECT_EQ(testsupport::navigateAndDecide(page(), "bridge://notebook/ready"),
//             platform::web::NavigationDecision::cancel);
//   EXPECT_EQ(testsupport::callsStartingWith(page(), "readStepsResponse(").size(), 1u);
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Offers the navigation to `url` and pumps the main queue until the screen has decided it (bounded
// as pumpUntil is); the decision, or nothing when none came.
inline std::optional<platform::web::NavigationDecision> navigateAndDecide(platform::web::ScriptedPageEngine& page,
                                                                          const std::string& url) {
    const std::size_t before = page.navigations().size();
    page.navigate(url);
    platform::uitest::pumpUntil(
        [&] { return page.navigations().size() > before && page.navigations().back().decision.has_value(); });
    return page.navigations().size() > before ? page.navigations().back().decision : std::nullopt;
}

// The calls evaluated in the page so far that start with `prefix`, in order.
inline std::vector<std::string> callsStartingWith(const platform::web::ScriptedPageEngine& page,
                                                  const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& call : page.calls()) {
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
}

}  // namespace testsupport
