/*
 * Opens saved notes by way of a navigation controller that is held weakly and looked up again on
 * each call. Solutions go to the controller's first screen, graphs open from its top one.
 * setNavigationController has to run first; until then both view methods return without doing
 * anything.
 */
#include "Classes/Notebook/StartPageNoteHandler.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Utils/GraphLinker.hpp"

namespace norvalix {

StartPageNoteHandler& StartPageNoteHandler::shared() {
    static StartPageNoteHandler handler;
    return handler;
}

void StartPageNoteHandler::setNavigationController(platform::NavigationController* navigation) {
    // Passing null clears the earlier controller, so later calls do nothing.
    navigation_ = navigation != nullptr ? navigation->weak() : platform::WeakResponder();
}

platform::NavigationController* StartPageNoteHandler::navigation() const {
    // The downcast holds because the setter, the one writer of this field, takes nothing but a
    // NavigationController.
    return static_cast<platform::NavigationController*>(navigation_.get());
}

void StartPageNoteHandler::viewSolutionNote(const std::string& problem) {
    auto* navigation = this->navigation();
    if (navigation == nullptr || navigation->viewControllers().empty()) return;
    // The first screen must also implement the split-screen interface; with any other screen the
    // cast gives null and the note is not opened.
    auto* splitScreen = dynamic_cast<MainSplitViewControllerDetailDelegate*>(navigation->viewControllers().front().get());
    if (splitScreen == nullptr) return;
    splitScreen->showSolutionWith(problem, static_cast<int>(SolutionOrigin::notebook), false, false);
}

void StartPageNoteHandler::viewGraphNote(const std::string& graphName, const std::string& graphingInfo) {
    auto* navigation = this->navigation();
    AppDelegate* app = AppDelegate::sharedDelegate();
    if (navigation == nullptr || app == nullptr || navigation->topViewController() == nullptr) return;
    GraphLinker::openGraphNote(*app, *navigation->topViewController(), graphName, graphingInfo);
}

}  // namespace norvalix
