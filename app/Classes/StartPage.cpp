#include "Classes/StartPage.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/UI/LoginView.hpp"

#include <memory>

namespace norvalix {

const std::vector<StartPageEntry>& startPageEntries() {
    static const std::vector<StartPageEntry> entries = {
        // One line a feature: {"Title", [](AppDelegate& app, platform::NavigationController& navigation) { ... }},
        {"Sign in",
         [](AppDelegate& app, platform::NavigationController& navigation) {
             navigation.pushViewController(std::make_shared<LoginView>(app, "StartPage"), true);
         }},
    };
    return entries;
}

}  // namespace norvalix
