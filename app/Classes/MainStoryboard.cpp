/*
 * Describes the storyboard "Main" as scenes, each with a function that makes its controller, and
 * registers the finished definition under that name. The application object is looked up inside
 * those functions, so it must exist when a container or split screen is made, and its absence
 * stops the process.
 */
#include "Classes/MainStoryboard.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Main/BlankSolutionViewController.hpp"
#include "Classes/Main/MainContainerViewController.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"

namespace norvalix {

namespace {

AppDelegate& storyboardApplication() {
    AppDelegate* app = AppDelegate::sharedDelegate();
    if (!app) platform::fatalError("The storyboard \"Main\" needs the application object");
    return *app;
}

}  // namespace

void registerMainStoryboardIfNeeded() {
    // Makes repeated calls harmless: a definition already registered under this name stays in
    // force.
    if (platform::Storyboard::isRegistered("Main")) return;
    platform::StoryboardDefinition main;
    main.initialScene = "container";
    // The container embeds the split screen itself (in its prepare-for-segue), as the segue asks.
    main.scene("container", [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
            return std::make_shared<MainContainerViewController>(storyboardApplication());
        })
        .segue(MainContainerViewController::splitSegueIdentifier, "split", platform::SegueKind::embed);
    main.scene("split", [](platform::Storyboard& board) -> std::shared_ptr<platform::ViewController> {
        auto split = std::make_shared<MainSplitScreenViewController>(storyboardApplication());
        // The order sets the columns: primary first, then detail. The placeholder is made through
        // the board by its identifier, so it comes from the scene added below, which must keep
        // that same identifier.
        split->setViewControllers({std::make_shared<platform::NavigationController>(),
                                   board.instantiateViewController(MainSplitScreenViewController::blankSolutionIdentifier)});
        return split;
    });
    main.scene(MainSplitScreenViewController::blankSolutionIdentifier,
               [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
                   return std::make_shared<BlankSolutionViewController>();
               });
    platform::Storyboard::registerStoryboard("Main", std::move(main));
}

}  // namespace norvalix
