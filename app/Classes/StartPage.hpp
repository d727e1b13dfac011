#pragma once
// The start page's table: one line a feature that a person can open from the first screen of
// "Main" until the main screen exists. Each line is a button's title and what its tap does: push
// or present the feature's screen, given the application object and the first screen's
// navigation controller. The buttons follow the table's order. The table is in StartPage.cpp.
//
// Thread: main queue only.
//
//   {"Solution", [](norvalix::AppDelegate& app, platform::NavigationController& navigation) {
//        navigation.pushViewController(std::make_shared<SolutionViewController>(app), true);
//    }},
#include "platform/ui/NavigationController.hpp"

#include <functional>
#include <string>
#include <vector>

namespace norvalix {

class AppDelegate;

struct StartPageEntry {
    std::string title;
    std::function<void(AppDelegate& app, platform::NavigationController& navigation)> open;
};

// The app's table.
const std::vector<StartPageEntry>& startPageEntries();

}  // namespace norvalix
