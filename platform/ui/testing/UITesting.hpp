#pragma once
// What a test uses to work a screen as a user would, and to see what the user sees. Headless:
// nothing here needs a display.
//
// - `UITestEnvironment`: one per test (a fixture member). It installs a manual dispatch clock,
//   puts the application, the screen, the key window, toasts, the keyboard, animations, the
//   first responder, the navigation-bar appearance and the device back to their defaults, keeps
//   the nib, storyboard and class registries as they were, collects UI faults, and gives a key,
//   visible window. Everything goes back when it is destroyed: the window first (no appearance
//   calls), then the main queue's waiting work runs. A test whose queued work captures its
//   locals pumps before it ends.
// - Drivers: tap a control, a bar item or a window point (through hit testing), type into a
//   field through its delegate, clear it, press return, answer an alert, pick a table row, pan,
//   long-press, pump the main queue, advance the clock.
// - Observers: the visible texts of a window, its presented controller, current alert and
//   toasts, and finders for views.
//
// Thread: main queue only (the test's thread).
//
//   platform::uitest::UITestEnvironment ui;
//   ui.show(std::make_shared<platform::NavigationController>(screen));
//   platform::uitest::type(*screen->emailField, "a@b.c");
//   platform::uitest::tap(*screen->sendButton);
//   EXPECT_THAT(platform::uitest::visibleTexts(ui.window()), Contains("SENT"));
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::uitest {

class UITestEnvironment {
public:
    UITestEnvironment();
    ~UITestEnvironment();
    UITestEnvironment(const UITestEnvironment&) = delete;
    UITestEnvironment& operator=(const UITestEnvironment&) = delete;

    ManualClock& clock() { return *clock_; }
    // A key, visible window over the main screen.
    Window& window() { return *window_; }
    std::shared_ptr<Window> windowShared() { return window_; }
    // Makes `root` the window's root controller (it appears) and lays the window out.
    void show(std::shared_ptr<ViewController> root);
    // The UI faults reported since the environment began.
    const std::vector<std::string>& faults() const { return *faults_; }
    // Moves the dispatch clock on, then runs what the main queue has (timed completions, toasts).
    void advance(std::chrono::nanoseconds by);
    // Runs the main queue's waiting work and lays the window out.
    void pump();

private:
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<std::vector<std::string>> faults_;
    ClassRegistry::Entries classes_;
    Nib::Entries nibs_;
    Storyboard::Entries storyboards_;
};

// --- Drivers

// A finger on the control: touch down, touch up inside. False when disabled or hidden.
bool tap(Control& control);
// A tap on a bar item: its custom view's button when it has one, else its action.
bool tap(BarButtonItem& item);
// A tap at a point of the window: hit testing finds the view; a control under the finger takes
// it, else the first tap recogniser (one tap, one finger) from there up, else the table row of a
// cell. False when nothing took it.
bool tapAt(Window& window, Point point);
// A tap at the centre of `view` (through hit testing of its window).
bool tapCenter(View& view);
// The navigation bar's back button.
bool tapBack(NavigationController& navigation);
// A user's tap on tab `index`.
bool tapTab(TabBarController& tabs, std::size_t index);

// Makes the field first responder (if it is not), then types each character through the
// delegate's should-change, each followed by editing-changed. False (nothing typed) when the
// field does not take the keyboard: disabled, outside a window, or refused by its delegate.
bool type(TextField& field, const std::string& text);
bool type(TextView& view, const std::string& text);
// Backspace `count` times.
void deleteBackward(TextField& field, std::size_t count = 1);
// The clear button.
bool clear(TextField& field);
// The return key; the delegate's answer.
bool pressReturn(TextField& field);
// Ends editing in the window (resigns the first responder).
void endEditing(Window& window);

// Taps the action of the alert presented in the window (the top one) by its title.
bool answerAlert(Window& window, const std::string& actionTitle);
bool answerAlert(AlertController& alert, const std::string& actionTitle);
// A user's tap on a row (scrolled into view first).
bool pickRow(TableView& table, IndexPath indexPath);

// Fires the first enabled pan recogniser of `view` along `path` (translations from `start`).
bool pan(View& view, Point start, const std::vector<Point>& path);
// Fires the first enabled long-press recogniser of `view`.
bool longPress(View& view, Point location, double seconds = 1.0);
// Fires the first enabled tap recogniser of `view` that wants `taps` and `touches`.
bool tapRecognizer(View& view, Point location, int taps = 1, int touches = 1);

// Runs the main queue until `condition` holds (bounded, real time); whether it held.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// --- Observers

// The texts the user sees in the window, in drawing order: labels, field texts (or their
// placeholders), text views, navigation and tool bar items, tab items, segments and toasts;
// hidden and fully transparent views (and all inside them) are skipped.
std::vector<std::string> visibleTexts(Window& window);
std::vector<std::string> visibleTexts(View& root);
// The topmost presented controller of the window's root, or null.
ViewController* presentedController(Window& window);
// The topmost presented controller if it is an alert.
AlertController* currentAlert(Window& window);
// The toasts on show on any view of the window.
std::vector<Toast> currentToasts(Window& window);

// Depth-first search from `root` (itself included).
View* findView(View& root, const std::function<bool(View&)>& predicate);
template <class T>
std::vector<T*> findViews(View& root) {
    std::vector<T*> found;
    std::function<void(View&)> walk = [&](View& v) {
        if (auto* t = dynamic_cast<T*>(&v)) found.push_back(t);
        for (auto& sub : v.subviews()) walk(*sub);
    };
    walk(root);
    return found;
}
View* findViewWithAccessibilityIdentifier(View& root, const std::string& identifier);
Label* findLabel(View& root, const std::string& text);
Button* findButton(View& root, const std::string& title);

}  // namespace platform::uitest
