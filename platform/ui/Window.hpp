#pragma once
// A window: the root of a view tree, with the controller it shows. The key window is the one that
// takes taps and typing; the desktop window shows it and a test reads it. A window keeps a change
// counter that every visible change in its tree bumps, so whoever shows it knows when to redraw,
// and it lays its tree out once per turn of the main queue after a change (drivers lay out at
// once before they look).
//
// Thread: main queue only. Ownership: the window owns its root controller; the app (or the test)
// owns the window. The key-window slot is cleared when its window goes.
//
//   auto window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
//   window->setRootViewController(nav);
//   window->makeKeyAndVisible();   // the root appears
#include "platform/ui/Screen.hpp"
#include "platform/ui/TraitCollection.hpp"
#include "platform/ui/View.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class ViewController;

class Window : public View {
public:
    explicit Window(Rect frame = Screen::main().bounds());
    ~Window() override;

    ViewController* rootViewController() const { return root_.get(); }
    std::shared_ptr<ViewController> rootViewControllerShared() const { return root_; }
    // Replaces the root; while the window is visible the old root disappears and the new appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const { return keyWindow() == this; }
    // Shown with makeKeyAndVisible (and not hidden).
    bool isShown() const { return shown_ && !isHidden(); }
    static Window* keyWindow();

    // The controller on top: the root, followed through presented controllers, navigation
    // stacks, selected tabs and the detail of split screens.
    ViewController* topViewController() const;
    // The first responder if it lives in this window.
    Responder* firstResponder() const;

    // A finger's tap at `point` (window coordinates), as the desktop window and the test
    // drivers deliver it: hit testing finds the view; a field or text view under the finger
    // becomes first responder; the first control from there up takes it
    // (touch-up-inside), else the first enabled one-tap recogniser, else the table row of a cell.
    // False when nothing took it.
    bool deliverTap(Point point);

    // The screen's safe-area insets (the window covers the screen).
    EdgeInsets windowSafeAreaInsets() const { return Screen::main().safeAreaInsets(); }
    TraitCollection traitCollection() const;
    // Turns the window to `size` (a rotation or a split of the screen): viewWillTransitionToSize
    // on the root, then the new frame, layout, and traitCollectionDidChange where traits differ.
    void transitionToSize(Size size);

    // Bumped by every visible change in the tree.
    std::uint64_t changeCount() const { return changes_; }
    void noteDisplayChange() { ++changes_; }
    // Lays the tree out on the next turn of the main queue (once, however many ask).
    void scheduleLayout();

    // Forgets the key window (the test environment calls it between tests).
    static void resetForTesting();

private:
    friend class ViewController;
    void installRootView();

    std::shared_ptr<ViewController> root_;
    bool shown_ = false;
    bool layoutScheduled_ = false;
    std::uint64_t changes_ = 0;
};

}  // namespace platform
