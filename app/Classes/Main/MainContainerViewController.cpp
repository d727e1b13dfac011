/*
 * Hosts the split screen as a child and decides, from the size and the device type, whether it
 * must lay out as horizontally compact. Loading the view works out the layout first and then
 * performs the segue, whose preparation embeds the child and hands it the stored traits. Later
 * size changes run the same decision again and pass it to the child, the application object and
 * notification observers.
 */
#include "Classes/Main/MainContainerViewController.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>

namespace norvalix {

MainContainerViewController::MainContainerViewController(AppDelegate& application) : application_(application) {}

MainContainerViewController::~MainContainerViewController() = default;

void MainContainerViewController::setForcedTraitCollection(std::optional<platform::TraitCollection> traits) {
    forcedTraitCollection_ = std::move(traits);
    // With no child yet the traits are only stored; `setViewController` applies them on embedding.
    // The next `applyLayout` overwrites them.
    if (viewController_) setOverrideTraitCollection(forcedTraitCollection_, viewController_.get());
}

void MainContainerViewController::setViewController(std::shared_ptr<MainSplitScreenViewController> controller) {
    // Passing the current controller again skips the removal, and passing null only removes the
    // old one. The override is cleared while the old controller is still a child, and
    // `viewIfLoaded` avoids loading a view just to remove it.
    if (viewController_ && viewController_ != controller) {
        viewController_->willMoveToParentViewController(nullptr);
        setOverrideTraitCollection(std::nullopt, viewController_.get());
        if (platform::View* old = viewController_->viewIfLoaded()) old->removeFromSuperview();
        viewController_->removeFromParentViewController();
    }
    viewController_ = std::move(controller);
    if (!viewController_) return;
    embedChildViewController(*this, viewController_, view());
    // Comes after embedding, because the override is set for a child of this controller.
    setOverrideTraitCollection(forcedTraitCollection_, viewController_.get());
}

void MainContainerViewController::viewDidLoad() {
    applyLayout(view()->bounds().size);
    performSegueWithIdentifier(splitSegueIdentifier, this);
}

void MainContainerViewController::prepareForSegue(platform::StoryboardSegue& segue, platform::Responder*) {
    if (segue.identifier != splitSegueIdentifier) return;
    // A destination of another type leaves the current child in place.
    if (auto split = std::dynamic_pointer_cast<MainSplitScreenViewController>(segue.destination)) {
        setViewController(std::move(split));
    }
}

void MainContainerViewController::viewWillTransitionToSize(platform::Size size,
                                                           platform::TransitionCoordinator* coordinator) {
    // Runs before the base class passes the size change on, so the child already has its new
    // traits by then.
    applyLayout(size);
    platform::ViewController::viewWillTransitionToSize(size, coordinator);
}

void MainContainerViewController::applyLayout(platform::Size size) {
    // A pad at 768 by 1024 is big and gets the compact override; at 1024 by 768 the override is
    // cleared. A square size is not big, nor is a device other than a pad.
    const bool big = size.width < size.height && traitCollection().userInterfaceIdiom == platform::UserInterfaceIdiom::pad;
    if (big) {
        forcedTraitCollection_ = platform::TraitCollection::withHorizontalSizeClass(platform::UserInterfaceSizeClass::compact);
    } else {
        forcedTraitCollection_.reset();
    }
    if (viewController_) {
        setOverrideTraitCollection(forcedTraitCollection_, viewController_.get());
        viewController_->setBig(big);
    }
    // Set before the post, so observers that read the flag see the new value. The notification
    // goes out on each call, even when nothing changed.
    application_.setBig(big);
    platform::NotificationCenter::defaultCenter().post(isBigUpdatedNotification);
}

platform::InterfaceOrientationMask MainContainerViewController::supportedInterfaceOrientations() const {
    if (platform::Application::shared().userInterfaceIdiom() == platform::UserInterfaceIdiom::pad) {
        return platform::InterfaceOrientationMask::all;
    }
    // A view not loaded yet is measured as 0 by 0 rather than being loaded by this query.
    const platform::Rect bounds = viewIfLoaded() ? viewIfLoaded()->bounds() : platform::Rect{};
    // Comparing the longer and shorter sides gives the same answer whichever way the device is
    // currently turned.
    const double longer = std::max(bounds.size.width, bounds.size.height);
    const double shorter = std::min(bounds.size.width, bounds.size.height);
    if (longer >= turnableLongerSide && shorter >= turnableShorterSide) {
        return platform::InterfaceOrientationMask::allButUpsideDown;
    }
    return platform::InterfaceOrientationMask::portrait;
}

}  // namespace norvalix
