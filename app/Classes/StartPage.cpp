#include "Classes/StartPage.hpp"

#include "Classes/AppDelegate.hpp"

#include <memory>

namespace norvalix {

const std::vector<StartPageEntry>& startPageEntries() {
    static const std::vector<StartPageEntry> entries = {
        // One line a feature: {"Title", [](AppDelegate& app, platform::NavigationController& navigation) { ... }},
    };
    return entries;
}

}  // namespace norvalix
