#pragma once
// A stack of controllers under a navigation bar: push, pop, pop to root or to one, replace the
// stack. While the navigation controller is on screen the top controller that leaves disappears
// and the one that arrives appears, in the platform's order (leaving will-disappear, arriving
// will-appear, layout, leaving did-disappear, arriving did-appear). The bar shows the top
// controller's navigation item and a back button to the one below unless the item hides it or
// has a left item of its own; the interactive pop recogniser pops when a pan from the edge ends.
//
// Thread: main queue only. Ownership: the stack is owned; the delegate is not.
//
//   auto nav = std::make_shared<platform::NavigationController>(home);
//   nav->pushViewController(details, true);
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShow(NavigationController&, ViewController&, bool /*animated*/) {}
    virtual void navigationControllerDidShow(NavigationController&, ViewController&, bool /*animated*/) {}
};

// The title's text attributes of a navigation bar.
struct TitleTextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<Font> font;
};

// What every new navigation bar starts with (the platform's appearance proxy).
struct NavigationBarAppearance {
    std::optional<TitleTextAttributes> titleTextAttributes;
    std::optional<Color> barTintColor;
    std::optional<Color> tintColor;
};

class NavigationBar : public View {
public:
    static NavigationBarAppearance& appearance();
    static void resetAppearanceForTesting();

    NavigationBar();
    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color) { barTintColor_ = color; changed(); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    const TitleTextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(TitleTextAttributes attributes) { titleTextAttributes_ = std::move(attributes); changed(); }
    std::shared_ptr<const class Image> backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<const class Image> image) { backgroundImage_ = std::move(image); changed(); }
    std::shared_ptr<const class Image> shadowImage() const { return shadowImage_; }
    void setShadowImage(std::shared_ptr<const class Image> image) { shadowImage_ = std::move(image); changed(); }

    // The items of the stack, bottom first.
    NavigationItem* topItem() const;
    NavigationItem* backItem() const;
    const std::vector<NavigationItem*>& items() const { return items_; }
    // What the bar shows on its leading side when the top item has no left item: the back
    // button's title (the item below's back item title, else its title, else "Back"), or none.
    std::optional<std::string> backButtonTitle() const;

    // Shows the title view and the items' custom views as subviews, left items at the leading edge.
    void layoutSubviews() override;
    // A finger lifted at `point` (the bar's coordinates) on what the bar draws itself: a button
    // item performs its action, the back button pops the top screen. False when nothing there
    // takes a tap (the items' custom views are subviews and take their own).
    bool userTap(Point point);

private:
    void syncItemViews();
    std::vector<std::shared_ptr<View>> itemViews_;
    friend class NavigationController;
    NavigationController* controller_ = nullptr;
    std::vector<NavigationItem*> items_;
    std::optional<Color> barTintColor_;
    bool translucent_ = true;
    TitleTextAttributes titleTextAttributes_;
    std::shared_ptr<const class Image> backgroundImage_;
    std::shared_ptr<const class Image> shadowImage_;
};

class NavigationController : public ViewController {
public:
    static constexpr double barHeight = 44;

    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The top controller, or the one it presents.
    ViewController* visibleViewController() const;
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Null when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller, bool animated);

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);
    NavigationControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(NavigationControllerDelegate* delegate) { delegate_ = delegate; }
    PanGestureRecognizer* interactivePopGestureRecognizer() const { return popRecognizer_.get(); }

    // What a tap on the bar's back button does: pops when a back button is shown. Returns whether
    // it popped.
    bool tapBackButton();
    // The bars follow the stack and the items (called when an item changes).
    void refreshBars();

    void loadView() override;
    InterfaceOrientationMask supportedInterfaceOrientations() const override;

protected:
    std::vector<ViewController*> childrenForAppearance() const override;

private:
    void changeStack(std::vector<std::shared_ptr<ViewController>> next, bool animated);
    void layoutContent();
    Rect contentFrame() const;

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
    NavigationControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<PanGestureRecognizer> popRecognizer_;
};

}  // namespace platform
