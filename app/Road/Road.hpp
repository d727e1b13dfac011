#pragma once
// The road: named steps that walk the running app from screen to screen, each followed by a
// picture of the window. `Norvalix --road DIR` runs them (see RoadDriver.hpp); `scripts/run`
// passes it a folder of its own.
//
// A step is
//   - `name`: the picture's file name without ".png" ("01-first-screen"): letters, digits, '-',
//     '_' and '.', not starting with '.'; unique on the road;
//   - `order`: where it runs; steps run by ascending order, equal orders in registration order;
//   - `act`: what a person does on the screen, through the UI kit's own objects (push or present
//     a screen, type into a field, tap a control); empty for "just look";
//   - `settled`: true once the screen has come to rest (its page answered, its reply arrived).
//     The driver pumps the main queue until it holds or the step's time runs out (a failure);
//     empty means settled at once.
//   - `blankPictureExpected`, `unchangedPictureExpected`: the step's picture may be of one colour,
//     or the same as the step before's; otherwise such a picture fails the step, as it shows
//     that nothing was drawn or nothing happened.
//
// A feature adds its steps from its own source file, in a function `addXxxRoadSteps()` that
// calls `registerRoadStep` once a step, and adds one call of it to `registerRoadSteps()` in
// app/Road/RoadSteps.cpp (the one list: registration by static objects would be dropped by
// the linker from the app's static library). Nothing else changes for a new step.
//
//   void addSettingsRoadSteps() {
//       norvalix::registerRoadStep({"40-settings", 40,
//           [](norvalix::RoadContext& road) { road.openTab(norvalix::MainScreen::accountTab); },
//           [](norvalix::RoadContext& road) { return road.topViewControllerIs<MainSettingsViewController>(); }});
//   }
//
// Thread: main queue only.
#include "platform/ui/Button.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include <functional>
#include <string>
#include <vector>

namespace norvalix {

class AppDelegate;
class MainScreen;
class MainSplitScreenViewController;

// What a step sees of the running app. Every finder searches the key window's view tree
// (presented screens included), depth first, skipping nothing; null when nothing matches.
class RoadContext {
public:
    explicit RoadContext(AppDelegate& delegate) : delegate_(delegate) {}

    AppDelegate& delegate() const { return delegate_; }
    // The key window; null before the launch made one.
    platform::Window* window() const;
    // The screen on top: from the window's root, the topmost presented controller, then the
    // main container's split screen, a navigation controller's top, a tab bar controller's
    // selected tab (the account tab's settings menu for its wrapper), a split controller's
    // primary column while it is collapsed and its last column while it is not, down to a plain
    // screen.
    platform::ViewController* topViewController() const;
    template <class T>
    T* topViewControllerAs() const {
        return dynamic_cast<T*>(topViewController());
    }
    template <class T>
    bool topViewControllerIs() const {
        return topViewControllerAs<T>() != nullptr;
    }
    // The navigation controller that shows the top screen (or is it), else the root's.
    platform::NavigationController* navigationController() const;
    // The app's split screen (the main container's child) and the main screen at the root of its
    // primary column; null before the launch made them.
    MainSplitScreenViewController* splitScreen() const;
    MainScreen* mainScreen() const;
    // Back to the main screen with tab `tab` selected (MainScreen::Tab), whatever an earlier step
    // left on top of it: every presented screen (an alert, a sheet, the camera) is dismissed, the
    // primary column pops to the main screen, without animation, and the tab is selected as a
    // person's tap selects it. Each step that opens a screen of a tab begins with it.
    void openTab(std::size_t tab) const;

    platform::View* findView(const std::function<bool(platform::View&)>& predicate) const;
    template <class T>
    T* findViewOfClass() const {
        return dynamic_cast<T*>(findView([](platform::View& view) { return dynamic_cast<T*>(&view) != nullptr; }));
    }
    platform::View* findViewWithAccessibilityLabel(const std::string& label) const;
    platform::View* findViewWithAccessibilityIdentifier(const std::string& identifier) const;
    // A visible button whose normal title is `title`.
    platform::Button* findButton(const std::string& title) const;

    // A person's tap: touch down and up inside. False (nothing sent) when the control is
    // disabled, hidden, out of the window or takes no touches.
    bool tap(platform::Control& control) const;
    // Taps the control found by its title, or else by its accessibility label; false when none.
    bool tapButton(const std::string& titleOrLabel) const;
    // Makes the field first responder and types `text` through its delegate, as the keyboard
    // does. False when the field does not take the keyboard.
    bool type(platform::TextField& field, const std::string& text) const;

private:
    AppDelegate& delegate_;
};

struct RoadStep {
    std::string name;
    int order = 0;
    std::function<void(RoadContext&)> act;
    std::function<bool(RoadContext&)> settled;
    bool blankPictureExpected = false;
    bool unchangedPictureExpected = false;
};

// Adds a step to the road.
void registerRoadStep(RoadStep step);
// The road: every registered step, by order (stable).
std::vector<RoadStep> roadSteps();
// Registers the app's steps (the list in RoadSteps.cpp), once; later calls do nothing.
void registerRoadSteps();
// Forgets every step, so that `registerRoadSteps` registers them again; tests only.
void resetRoadStepsForTesting();

}  // namespace norvalix
