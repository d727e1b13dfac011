#pragma once
// Two columns, primary and secondary (the detail). The split view is collapsed while its
// horizontal size class is compact: the secondary is collapsed onto the primary (the delegate may
// take that over; by default, when the primary is a navigation controller, the secondary is pushed
// onto it, and otherwise dropped), and `showDetailViewController` then pushes onto the primary's
// navigation stack. When it expands again the delegate may give the secondary back; by default
// the top of the primary's stack above its root becomes the secondary.
//
// Thread: main queue only. Ownership: the columns are owned; the delegate is not.
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <vector>

namespace platform {

class SplitViewController;

// Raw values are the platform's.
enum class SplitViewControllerDisplayMode { automatic = 0, primaryHidden = 1, allVisible = 2, primaryOverlay = 3 };

class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    // True when the delegate dealt with the secondary itself (then it is dropped).
    virtual bool splitViewControllerCollapseSecondary(SplitViewController&, ViewController& /*secondary*/,
                                                      ViewController& /*primary*/) {
        return false;
    }
    // The secondary to show on expanding, or null for the default.
    virtual std::shared_ptr<ViewController> splitViewControllerSeparateSecondary(SplitViewController&,
                                                                                 ViewController& /*primary*/) {
        return nullptr;
    }
    virtual void splitViewControllerWillChangeDisplayMode(SplitViewController&, SplitViewControllerDisplayMode) {}
};

class SplitViewController : public ViewController {
public:
    SplitViewController();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return columns_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    bool isCollapsed() const { return collapsed_; }
    SplitViewControllerDisplayMode displayMode() const;
    SplitViewControllerDisplayMode preferredDisplayMode() const { return preferredDisplayMode_; }
    void setPreferredDisplayMode(SplitViewControllerDisplayMode mode);
    double preferredPrimaryColumnWidthFraction() const { return primaryFraction_; }
    void setPreferredPrimaryColumnWidthFraction(double fraction);
    double primaryColumnWidth() const;
    SplitViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(SplitViewControllerDelegate* delegate) { delegate_ = delegate; }

    void showDetailViewController(std::shared_ptr<ViewController> controller, Responder* sender) override;
    void showViewController(std::shared_ptr<ViewController> controller, Responder* sender) override;

    void loadView() override;

protected:
    std::vector<ViewController*> childrenForAppearance() const override;
    void containerTraitsWillChange(const TraitCollection& traits) override;

private:
    void replaceColumns(std::vector<std::shared_ptr<ViewController>> next);
    void collapse();
    void expand();
    void layoutColumns();
    void relayout();

    std::vector<std::shared_ptr<ViewController>> columns_;
    bool collapsed_ = false;
    SplitViewControllerDisplayMode preferredDisplayMode_ = SplitViewControllerDisplayMode::automatic;
    SplitViewControllerDisplayMode lastDisplayMode_ = SplitViewControllerDisplayMode::allVisible;
    double primaryFraction_ = 0.4;
    SplitViewControllerDelegate* delegate_ = nullptr;
};

}  // namespace platform
