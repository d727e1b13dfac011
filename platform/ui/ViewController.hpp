#pragma once
// A view controller: one screen or one part of a screen. Its view is made on first use (from the
// nib named by `nibName`, else by `loadView`), and it goes through the platform's appearance life
// cycle as containers, presentations and the window show and hide it:
//   viewWillAppear, viewWillLayoutSubviews, viewDidLayoutSubviews, viewDidAppear;
//   viewWillDisappear, viewDidDisappear.
// Transitions finish before the call that starts them returns, animated or not, completion
// included, so a test sees the end state at once. Full-screen presentations take the presenter
// off the screen (and drive its appearance); over-full-screen, form and page sheets, popovers
// and alerts leave it where it is.
//
// Thread: main queue only. Ownership: a controller owns its view, its children and the
// controller it presents; parent and presenter links are plain and cleared when the owner lets
// go. Make controllers with std::make_shared (containers hold them by shared_ptr).
//
//   auto screen = std::make_shared<AccountDetailsViewController>(app);
//   nav->pushViewController(screen, true);   // viewDidLoad, then the appearance calls
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Responder.hpp"
#include "platform/ui/TraitCollection.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;
class Window;
class NavigationController;
class TabBarController;
class SplitViewController;
class Storyboard;
class ViewController;

// Raw values are the platform's.
enum class ModalPresentationStyle {
    fullScreen = 0, pageSheet = 1, formSheet = 2, currentContext = 3, custom = 4, overFullScreen = 5,
    overCurrentContext = 6, popover = 7, none = -1, automatic = -2,
};
enum class ModalTransitionStyle { coverVertical = 0, flipHorizontal = 1, crossDissolve = 2, partialCurl = 3 };
enum class StatusBarStyle { defaultStyle = 0, lightContent = 1 };

enum class AppearanceState { disappeared, appearing, appeared, disappearing };

// Arrow directions a popover may use (the platform's bits).
enum class PopoverArrowDirection : unsigned { up = 1, down = 2, left = 4, right = 8, any = 15, unknown = ~0u };

// Where a popover (or a pad's action sheet and share sheet) points from.
class PopoverPresentationController {
public:
    View* sourceView() const;
    void setSourceView(View* view);
    Rect sourceRect() const { return sourceRect_; }
    void setSourceRect(Rect rect) { sourceRect_ = rect; }
    std::shared_ptr<BarButtonItem> barButtonItem() const { return barButtonItem_.lock(); }
    void setBarButtonItem(const std::shared_ptr<BarButtonItem>& item) { barButtonItem_ = item; }
    PopoverArrowDirection permittedArrowDirections() const { return arrows_; }
    void setPermittedArrowDirections(PopoverArrowDirection arrows) { arrows_ = arrows; }
    // Whether something to point from was given (a source view or a bar item).
    bool hasAnchor() const { return sourceView() || barButtonItem(); }

private:
    WeakResponder sourceView_;
    Rect sourceRect_{};
    std::weak_ptr<BarButtonItem> barButtonItem_;
    PopoverArrowDirection arrows_ = PopoverArrowDirection::any;
};

// Hands a transition's size change to the controllers; the alongside animations run at once and
// the completions on the main queue.
class TransitionCoordinator {
public:
    void animateAlongsideTransition(std::function<void()> animation, std::function<void()> completion);
};

// A segue being performed: prepare-for-segue reads it on the source.
struct StoryboardSegue {
    std::string identifier;
    ViewController* source = nullptr;
    std::shared_ptr<ViewController> destination;
};

class ViewController : public Responder {
public:
    ViewController();
    // A controller whose view comes from the nib registered under `nibName`.
    explicit ViewController(std::string nibName);
    ~ViewController() override;

    // --- The view
    // Loads the view when needed (then viewDidLoad runs once).
    View* view();
    std::shared_ptr<View> viewShared();
    View* viewIfLoaded() const { return view_.get(); }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    void setView(std::shared_ptr<View> view);
    const std::string& nibName() const { return nibName_; }
    void setNibName(std::string name) { nibName_ = std::move(name); }
    // Makes the view: the default loads the nib when one is named, else a plain view of the
    // screen's size. An override calls setView.
    virtual void loadView();

    // --- Life cycle (overrides call nothing: the base versions are empty)
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The application received a memory warning (see Application::simulateMemoryWarning): every
    // controller of a window's hierarchy hears it once. Free what can be made again.
    virtual void didReceiveMemoryWarning() {}
    AppearanceState appearanceState() const { return appearance_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // --- Containment
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Adds `child` (calls its willMoveToParentViewController(this)); the caller adds the child's
    // view and then calls the child's didMoveToParentViewController(this).
    void addChildViewController(std::shared_ptr<ViewController> child);
    // Removes this controller from its parent (the caller has called
    // willMoveToParentViewController(nullptr) first); didMoveToParentViewController(nullptr) follows.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
    // Whether a child's appearance follows this controller's on its own.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // Drives this controller's appearance by hand (containers and presentations use these).
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    std::shared_ptr<ViewController> sharedFromOwner() const;

    // --- Traits
    // The window's traits with the overrides of every parent on the way down.
    TraitCollection traitCollection() const;
    virtual void traitCollectionDidChange(std::optional<TraitCollection> /*previous*/) {}
    void setOverrideTraitCollection(std::optional<TraitCollection> traits, ViewController* child);
    // The override that this controller gives `child` (by default the one set above).
    virtual std::optional<TraitCollection> overrideTraitCollectionForChildViewController(const ViewController* child) const;
    // Calls traitCollectionDidChange here and below where the traits differ from the last ones
    // seen. Containers and the window call it after a change.
    void updateTraitsIfNeeded();
    // The window is about to change size: the base forwards to the children.
    virtual void viewWillTransitionToSize(Size size, TransitionCoordinator* coordinator);

    // --- Presentation
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {}) {
        presentViewController(std::move(controller), animated, std::move(completion));
    }
    void dismiss(bool animated, std::function<void()> completion = {}) {
        dismissViewControllerAnimated(animated, std::move(completion));
    }
    // The controller presented by this one (or by the container it sits in).
    ViewController* presentedViewController() const;
    ViewController* presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }
    // Present while the presentation style is a popover (and for a pad's sheets).
    PopoverPresentationController* popoverPresentationController();

    // --- Bars and containers
    NavigationItem& navigationItem() { return navigationItem_; }
    const NavigationItem& navigationItem() const { return navigationItem_; }
    TabBarItem& tabBarItem();
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    SplitViewController* splitViewController() const;
    const std::optional<std::string>& title() const { return title_; }
    // Also the navigation item's title.
    void setTitle(std::optional<std::string> title);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    virtual InterfaceOrientationMask supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::defaultStyle; }
    virtual bool prefersStatusBarHidden() const { return false; }
    void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
    int statusBarAppearanceUpdates() const { return statusBarUpdates_; }
    Size preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(Size size) { preferredContentSize_ = size; }
    bool definesPresentationContext() const { return definesPresentationContext_; }
    void setDefinesPresentationContext(bool defines) { definesPresentationContext_ = defines; }

    // --- Showing other controllers
    // Pushes onto the navigation controller this one is in, else presents.
    virtual void showViewController(std::shared_ptr<ViewController> controller, Responder* sender);
    // Asks the split view controller this one is in, else shows.
    virtual void showDetailViewController(std::shared_ptr<ViewController> controller, Responder* sender);

    // --- Storyboards
    Storyboard* storyboard() const { return storyboard_.get(); }
    const std::string& storyboardIdentifier() const { return storyboardIdentifier_; }
    // Runs the segue of this controller's scene: prepare, then the segue's kind.
    // A segue that the scene does not have is a packaging fault.
    void performSegueWithIdentifier(const std::string& identifier, Responder* sender);
    virtual bool shouldPerformSegueWithIdentifier(const std::string& /*identifier*/, Responder* /*sender*/) { return true; }
    virtual void prepareForSegue(StoryboardSegue& /*segue*/, Responder* /*sender*/) {}

    Window* window() const;
    Responder* nextResponder() const override;

protected:
    // The children whose appearance follows this controller's (by default those whose views are
    // in this controller's view).
    virtual std::vector<ViewController*> childrenForAppearance() const;
    // Containers adapt to new traits here, before traitCollectionDidChange is called.
    virtual void containerTraitsWillChange(const TraitCollection& /*traits*/) {}

private:
    friend class Application;
    friend class Storyboard;
    friend class Window;
    friend class NavigationController;
    friend class TabBarController;
    friend class SplitViewController;

    ViewController* presentationHost();
    // A child's view that enters or leaves the window of a parent on screen appears or
    // disappears with it (containers drive their own children before moving the views).
    void viewDidMoveToWindow(bool inWindow);
    friend class View;
    bool drivesPresenterAppearance() const;
    void adoptView(std::shared_ptr<View> view);
    // Appends `controller` and everything below it (its children, the controller it presents, and
    // theirs, depth first) to `into`, each once: what a memory warning reaches.
    static void collectHierarchy(const std::shared_ptr<ViewController>& controller,
                                 std::vector<std::shared_ptr<ViewController>>& into);

    std::shared_ptr<View> view_;
    std::string nibName_;
    bool loadingView_ = false;
    bool lastAnimated_ = false;
    AppearanceState appearance_ = AppearanceState::disappeared;
    std::vector<WeakResponder> appearanceForwarded_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;

    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::vector<std::pair<WeakResponder, TraitCollection>> childOverrides_;
    std::optional<TraitCollection> lastTraits_;

    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::fullScreen;
    ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::coverVertical;
    std::unique_ptr<PopoverPresentationController> popover_;

    NavigationItem navigationItem_;
    std::unique_ptr<TabBarItem> tabBarItem_;
    std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
    std::optional<std::string> title_;
    bool hidesBottomBarWhenPushed_ = false;
    int statusBarUpdates_ = 0;
    Size preferredContentSize_{};
    bool definesPresentationContext_ = false;

    std::shared_ptr<Storyboard> storyboard_;
    std::string storyboardIdentifier_;
    Window* rootOfWindow_ = nullptr;
};

}  // namespace platform
