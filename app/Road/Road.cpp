/*
 * Lets scripted steps look at the running app and act on it much as a person would, and keeps the
 * list of those steps. Screen lookups start at the window's root and go down through presented
 * screens and containers; view lookups walk the same window's view tree. No result is kept between
 * calls, so a lookup shows the app as it is at that moment. Steps gather in one registry and are
 * handed out sorted by `order`.
 */
#include "Road/Road.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Main/MainContainerViewController.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"
#include "Classes/Main/SettingsViewWrapper.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "platform/ui/SplitViewController.hpp"
#include "platform/ui/TabBarController.hpp"

#include <algorithm>
#include <utility>

namespace norvalix {

namespace {

struct Registry {
    std::vector<RoadStep> steps;
    bool appStepsRegistered = false;
};

Registry& registry() {
    // Made on first use, so steps can be registered from static initialisers whatever order those
    // run in.
    static Registry instance;
    return instance;
}

platform::View* search(platform::View& view, const std::function<bool(platform::View&)>& predicate) {
    // The view is tested before its subviews, so of two nested matches the outer one is returned.
    if (predicate(view)) return &view;
    for (const auto& subview : view.subviews()) {
        if (auto* found = search(*subview, predicate)) return found;
    }
    return nullptr;
}

// Whether a person could reach the view: it and its ancestors are shown and take touches.
bool reachable(platform::View& view) {
    if (!view.window()) return false;
    for (platform::View* v = &view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01 || !v->isUserInteractionEnabled()) return false;
    }
    return true;
}

}  // namespace

platform::Window* RoadContext::window() const {
    if (auto* window = delegate_.window()) return window;
    return platform::Window::keyWindow();
}

platform::ViewController* RoadContext::topViewController() const {
    platform::Window* keyWindow = window();
    platform::ViewController* controller = keyWindow ? keyWindow->rootViewController() : nullptr;
    while (controller) {
        // Tested before the container types, because a presented screen covers the container that
        // presents it.
        if (auto* presented = controller->presentedViewController()) {
            controller = presented;
        } else if (auto* container = dynamic_cast<MainContainerViewController*>(controller)) {
            // An empty container is itself the answer, here and in the branches below, so the
            // caller still gets a controller to work with.
            if (!container->viewController()) return controller;
            controller = container->viewController();
        } else if (auto* wrapper = dynamic_cast<SettingsViewWrapper*>(controller)) {
            return &wrapper->settings();
        } else if (auto* navigation = dynamic_cast<platform::NavigationController*>(controller)) {
            if (!navigation->topViewController()) return controller;
            controller = navigation->topViewController();
        } else if (auto* tabs = dynamic_cast<platform::TabBarController*>(controller)) {
            if (!tabs->selectedViewController()) return controller;
            controller = tabs->selectedViewController();
        } else if (auto* split = dynamic_cast<platform::SplitViewController*>(controller)) {
            if (split->viewControllers().empty()) return controller;
            // Of two columns, a collapsed split view is followed into index 0 and an expanded one
            // into index 1.
            controller = split->isCollapsed() ? split->viewControllers().front().get()
                                              : split->viewControllers().back().get();
        } else {
            return controller;
        }
    }
    return nullptr;
}

platform::NavigationController* RoadContext::navigationController() const {
    if (platform::ViewController* top = topViewController()) {
        if (auto* navigation = dynamic_cast<platform::NavigationController*>(top)) return navigation;
        if (auto* navigation = top->navigationController()) return navigation;
    }
    MainSplitScreenViewController* split = splitScreen();
    return split ? split->primaryNavigationController() : nullptr;
}

MainSplitScreenViewController* RoadContext::splitScreen() const {
    platform::Window* keyWindow = window();
    // Looks at the window's root and not at the top screen, so the split screen is found beneath a
    // presented one too. The result is null while the root is another controller.
    auto* container = keyWindow ? dynamic_cast<MainContainerViewController*>(keyWindow->rootViewController()) : nullptr;
    return container ? container->viewController() : nullptr;
}

MainScreen* RoadContext::mainScreen() const {
    MainSplitScreenViewController* split = splitScreen();
    return split ? split->mainScreen() : nullptr;
}

void RoadContext::openTab(std::size_t tab) const {
    platform::Window* keyWindow = window();
    platform::ViewController* root = keyWindow ? keyWindow->rootViewController() : nullptr;
    if (!root) return;
    // A presented screen would cover the tab, and pushed screens would stay on the primary stack,
    // so both go before the tab is chosen. A tab that is selected already is not tapped again.
    if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
    MainSplitScreenViewController* split = splitScreen();
    if (!split) return;
    if (auto* primary = split->primaryNavigationController()) primary->popToRootViewControllerAnimated(false);
    if (MainScreen* main = split->mainScreen(); main && main->selectedIndex() != tab) main->selectTabAsUser(tab);
}

platform::View* RoadContext::findView(const std::function<bool(platform::View&)>& predicate) const {
    platform::Window* keyWindow = window();
    return keyWindow ? search(*keyWindow, predicate) : nullptr;
}

platform::View* RoadContext::findViewWithAccessibilityLabel(const std::string& label) const {
    // Unlike `findButton`, this does not ask whether the view can be reached, so a hidden view can
    // be returned.
    return findView([&](platform::View& view) { return view.accessibilityLabel() == label; });
}

platform::View* RoadContext::findViewWithAccessibilityIdentifier(const std::string& identifier) const {
    return findView([&](platform::View& view) { return view.accessibilityIdentifier() == identifier; });
}

platform::Button* RoadContext::findButton(const std::string& title) const {
    return dynamic_cast<platform::Button*>(findView([&](platform::View& view) {
        auto* button = dynamic_cast<platform::Button*>(&view);
        return button && reachable(*button) && button->titleForState(platform::ControlState::normal) == title;
    }));
}

bool RoadContext::tap(platform::Control& control) const {
    if (!control.isEnabled() || !reachable(control)) return false;
    return control.simulateTouchUpInside();
}

bool RoadContext::tapButton(const std::string& titleOrLabel) const {
    // The label is tried only when no title matches. A disabled button with the right title
    // therefore makes the result false, even if another control carries that label.
    platform::Control* control = findButton(titleOrLabel);
    if (!control) {
        control = dynamic_cast<platform::Control*>(findView([&](platform::View& view) {
            return dynamic_cast<platform::Control*>(&view) && reachable(view) && view.accessibilityLabel() == titleOrLabel;
        }));
    }
    return control && tap(*control);
}

bool RoadContext::type(platform::TextField& field, const std::string& text) const {
    // The text is typed only into a field that has the focus; true does not tell whether the field
    // took the text.
    if (!field.isFirstResponder() && !field.becomeFirstResponder()) return false;
    field.userType(text);
    return true;
}

void registerRoadStep(RoadStep step) { registry().steps.push_back(std::move(step)); }

std::vector<RoadStep> roadSteps() {
    std::vector<RoadStep> steps = registry().steps;
    // A copy is sorted, and stably: steps registered with the orders 25, 10, 25 come out as 10 and
    // then the two 25s in the order they were registered.
    std::stable_sort(steps.begin(), steps.end(), [](const RoadStep& a, const RoadStep& b) { return a.order < b.order; });
    return steps;
}

void resetRoadStepsForTesting() {
    registry().steps.clear();
    // With the steps cleared but the flag still set, the next `registerRoadSteps` would return
    // early and leave the list empty.
    registry().appStepsRegistered = false;
}

// Declared in RoadSteps.cpp, which holds the list.
void registerAppRoadSteps();

void registerRoadSteps() {
    if (registry().appStepsRegistered) return;
    // `registerRoadStep` does not look for duplicates, so a second pass would add the steps again.
    // Setting the flag before the call stops a nested call as well.
    registry().appStepsRegistered = true;
    registerAppRoadSteps();
}

}  // namespace norvalix
