#pragma once
// The root of the app's screens: a plain container that embeds the split screen (through the
// storyboard segue "toSplitVC") as its only child and decides the layout class of the whole app.
// On a tablet held upright it forces a compact width on the split screen, so that it shows one
// column, and turns on the application's large layout ("big"), which the screens in that column
// use; after every decision it posts "isBigUpdatedNotification". It also decides which interface
// orientations the app allows.
//
// Thread: main queue only. Ownership: owns the split screen. Made by the storyboard "Main".
//
//   auto container = platform::Storyboard::named("Main")->instantiateViewController("container");
//   window->setRootViewController(container);   // the split screen is embedded at its view load
#include "platform/graphics/Geometry.hpp"  // TraitCollection.hpp uses Size without including it
#include "platform/ui/TraitCollection.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <optional>

namespace norvalix {

class AppDelegate;
class MainSplitScreenViewController;

class MainContainerViewController final : public platform::ViewController {
public:
    static constexpr const char* splitSegueIdentifier = "toSplitVC";
    static constexpr const char* isBigUpdatedNotification = "isBigUpdatedNotification";
    // Below these sides (points) a phone is held upright only.
    static constexpr double turnableLongerSide = 700.0;
    static constexpr double turnableShorterSide = 400.0;

    explicit MainContainerViewController(AppDelegate& application);
    ~MainContainerViewController() override;

    const std::optional<platform::TraitCollection>& forcedTraitCollection() const { return forcedTraitCollection_; }
    // Re-applies the traits to the embedded child, when there is one.
    void setForcedTraitCollection(std::optional<platform::TraitCollection> traits);
    MainSplitScreenViewController* viewController() const { return viewController_.get(); }
    // Replaces the embedded child.
    void setViewController(std::shared_ptr<MainSplitScreenViewController> controller);

    void viewDidLoad() override;
    void prepareForSegue(platform::StoryboardSegue& segue, platform::Responder* sender) override;
    void viewWillTransitionToSize(platform::Size size, platform::TransitionCoordinator* coordinator) override;
    platform::InterfaceOrientationMask supportedInterfaceOrientations() const override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return true; }
    bool shouldAutomaticallyForwardRotationMethods() const { return true; }

private:
    // The layout decision for a view of `size`.
    void applyLayout(platform::Size size);

    AppDelegate& application_;
    std::optional<platform::TraitCollection> forcedTraitCollection_;
    std::shared_ptr<MainSplitScreenViewController> viewController_;
};

}  // namespace norvalix
