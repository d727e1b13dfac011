/*
 * Runs screens without a display for tests, in three parts that share the environment's window.
 * The environment resets process-wide UI state at both ends of its life and puts the class, nib
 * and storyboard registries back from snapshots. Drivers forward to the user-level entry points of
 * controls, recognisers and controllers, mostly returning whether the action was taken. Observers
 * walk the view tree or the chain of presented controllers and report what they find.
 */
#include "platform/ui/testing/UITesting.hpp"

#include "platform/foundation/Device.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/UIFault.hpp"

namespace platform::uitest {
namespace {
// Runs at the start and at the end of an environment. The first responder resigns before anything
// else, so whatever its resignation touches in the state below is reset afterwards.
void resetShared() {
    if (Responder* first = Responder::currentFirstResponder()) first->forceResignFirstResponder();
    Application::resetForTesting();
    Screen::resetForTesting();
    Window::resetForTesting();
    ToastCenter::shared().resetForTesting();
    Keyboard::resetForTesting();
    NavigationBar::resetAppearanceForTesting();
    View::resetAnimationLogForTesting();
    MailComposeViewController::setCanSendMailForTesting(false);
    resetDeviceInfoForTesting();
}
}  // namespace

UITestEnvironment::UITestEnvironment()
    : clock_(std::make_shared<ManualClock>()),
      faults_(std::make_shared<std::vector<std::string>>()),
      classes_(ClassRegistry::snapshotForTesting()),
      nibs_(Nib::snapshotForTesting()),
      storyboards_(Storyboard::snapshotForTesting()) {
    // Work left by an earlier test runs before this one starts.
    drainMain();
    // Must follow the drain, so that traces of the leftover work are wiped too, and precede the
    // window, which takes its size from the reset screen.
    resetShared();
    setDispatchClockForTesting(clock_);
    // The handler shares ownership of the list rather than capturing the environment, so the list
    // stays valid for as long as the handler exists.
    setUIFaultHandler([faults = faults_](const std::string& message) { faults->push_back(message); });
    window_ = std::make_shared<Window>(Screen::main().bounds());
    window_->makeKeyAndVisible();
}

UITestEnvironment::~UITestEnvironment() {
    // The window goes first, without appearance calls, so that layout still queued finds nothing.
    window_.reset();
    // Runs while the manual clock and the fault handler are still installed, so remaining work
    // sees the test's time and its faults do not reach another handler.
    drainMain();
    setDispatchClockForTesting(nullptr);
    setUIFaultHandler({});
    resetShared();
    // The registries are restored after the drain, so entries registered by that last work are
    // dropped as well.
    ClassRegistry::restoreForTesting(std::move(classes_));
    Nib::restoreForTesting(std::move(nibs_));
    Storyboard::restoreForTesting(std::move(storyboards_));
}

void UITestEnvironment::show(std::shared_ptr<ViewController> root) {
    window_->setRootViewController(std::move(root));
    // Setting the root already lays out, but the end of the appearance transition and the trait
    // update come after that; this pass picks up changes they made.
    window_->layoutIfNeeded();
}

void UITestEnvironment::advance(std::chrono::nanoseconds by) {
    // The clock moves first, so work that becomes due is run by the pump in the same call.
    clock_->advance(by);
    pump();
}

void UITestEnvironment::pump() {
    drainMain();
    // Layout follows the queue because the work just run may have changed the tree.
    if (window_) window_->layoutIfNeeded();
}

// --- Drivers

bool tap(Control& control) {
    // This driver skips hit testing, so the interaction flag has to be checked here. A control
    // covered by another view still receives the tap; use tapAt or tapCenter to have covering
    // views count.
    if (!control.isUserInteractionEnabled()) return false;
    return control.simulateTouchUpInside();
}

bool tap(BarButtonItem& item) {
    if (auto custom = item.customView()) {
        // A custom view that is not itself a control falls through to the item's own action.
        if (auto* control = dynamic_cast<Control*>(custom.get())) return tap(*control);
    }
    return item.sendAction();
}

bool tapAt(Window& window, Point point) { return window.deliverTap(point); }

bool tapCenter(View& view) {
    Window* w = view.window();
    if (!w) return false;
    Rect b = view.bounds();
    // The centre is converted to window coordinates: for bounds of 100 by 40 placed at (10, 200)
    // in the window, (50, 20) becomes (60, 220). Whatever view lies on top at that point gets the
    // tap, which need not be `view`.
    return tapAt(*w, view.convertPointTo(b.center(), nullptr));
}

bool tapBack(NavigationController& navigation) { return navigation.tapBackButton(); }

bool tapTab(TabBarController& tabs, std::size_t index) { return tabs.selectTabAsUser(index); }

bool type(TextField& field, const std::string& text) {
    // A user types only into a field that took the keyboard.
    if (!field.isFirstResponder() && !field.becomeFirstResponder()) return false;
    field.userType(text);
    return true;
}

bool type(TextView& view, const std::string& text) {
    if (!view.isFirstResponder() && !view.becomeFirstResponder()) return false;
    view.userType(text);
    return true;
}

void deleteBackward(TextField& field, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) field.userDeleteBackward();
}

bool clear(TextField& field) { return field.userClear(); }

bool pressReturn(TextField& field) { return field.userReturn(); }

void endEditing(Window& window) { window.endEditing(true); }

bool answerAlert(AlertController& alert, const std::string& actionTitle) { return alert.userTapAction(actionTitle); }

bool answerAlert(Window& window, const std::string& actionTitle) {
    AlertController* alert = currentAlert(window);
    // Without an alert the result is false and nothing is tapped.
    return alert && answerAlert(*alert, actionTitle);
}

bool pickRow(TableView& table, IndexPath indexPath) {
    // Layout and an unanimated scroll come first, so that the table has settled on the row before
    // it is selected.
    table.layoutIfNeeded();
    table.scrollToRowAt(indexPath, TableViewScrollPosition::none, false);
    return table.userSelectRow(indexPath);
}

bool pan(View& view, Point start, const std::vector<Point>& path) {
    for (auto& g : view.gestureRecognizers()) {
        auto* p = dynamic_cast<PanGestureRecognizer*>(g.get());
        // Only the first enabled recogniser is tried and its answer is final. Returning at once
        // also means the loop does not go on over a list that the action may have changed.
        if (p && p->isEnabled()) return p->simulatePan(start, path);
    }
    return false;
}

bool longPress(View& view, Point location, double seconds) {
    for (auto& g : view.gestureRecognizers()) {
        auto* p = dynamic_cast<LongPressGestureRecognizer*>(g.get());
        if (p && p->isEnabled()) return p->simulateLongPress(location, seconds);
    }
    return false;
}

bool tapRecognizer(View& view, Point location, int taps, int touches) {
    for (auto& g : view.gestureRecognizers()) {
        auto* t = dynamic_cast<TapGestureRecognizer*>(g.get());
        // Both counts must match exactly, so a double-tap recogniser is passed over when `taps` is
        // 1.
        if (t && t->isEnabled() && t->numberOfTapsRequired() == taps && t->numberOfTouchesRequired() == touches) {
            return t->simulateTap(location, taps, touches);
        }
    }
    return false;
}

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return runMainUntil(condition, timeout);
}

// --- Observers

namespace {
void addText(std::vector<std::string>& out, const std::string& text) {
    // Empty strings are dropped here for every caller, so a list of texts never contains a blank
    // entry.
    if (!text.empty()) out.push_back(text);
}

void addItem(std::vector<std::string>& out, const BarButtonItem& item) {
    if (item.customView()) return;  // a custom view is walked as a view
    addText(out, item.title());
}

void collect(View& v, std::vector<std::string>& out) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    if (auto* label = dynamic_cast<Label*>(&v)) {
        addText(out, label->text());
    } else if (auto* field = dynamic_cast<TextField*>(&v)) {
        if (!field->text().empty()) {
            // The raw text decides between content and placeholder, but what is reported is the
            // form the field displays.
            addText(out, field->displayedText());
        } else if (field->placeholder()) {
            addText(out, *field->placeholder());
        }
    } else if (auto* textView = dynamic_cast<TextView*>(&v)) {
        if (!textView->text().empty()) {
            addText(out, textView->text());
        } else if (textView->placeholder()) {
            addText(out, *textView->placeholder());
        }
    } else if (auto* bar = dynamic_cast<NavigationBar*>(&v)) {
        if (NavigationItem* top = bar->topItem()) {
            // Texts follow the bar from its leading side: back title, left items, title, right
            // items. The title is left out when a title view takes its place.
            if (auto back = bar->backButtonTitle()) addText(out, *back);
            for (auto& item : top->leftBarButtonItems()) addItem(out, *item);
            if (!top->titleView() && top->title()) addText(out, *top->title());
            for (auto& item : top->rightBarButtonItems()) addItem(out, *item);
        }
    } else if (auto* toolbar = dynamic_cast<Toolbar*>(&v)) {
        for (auto& item : toolbar->items()) addItem(out, *item);
    } else if (auto* tabBar = dynamic_cast<TabBar*>(&v)) {
        for (TabBarItem* item : tabBar->items()) addText(out, item->title());
    } else if (auto* segments = dynamic_cast<SegmentedControl*>(&v)) {
        for (std::size_t i = 0; i < segments->numberOfSegments(); ++i) addText(out, segments->titleForSegment(i).value_or(""));
    }
    for (auto& sub : v.subviews()) collect(*sub, out);
    for (const Toast& toast : ToastCenter::shared().toastsOn(&v)) {
        if (toast.title) addText(out, *toast.title);
        addText(out, toast.message);
    }
}
}  // namespace

std::vector<std::string> visibleTexts(View& root) {
    std::vector<std::string> out;
    collect(root, out);
    return out;
}

std::vector<std::string> visibleTexts(Window& window) {
    window.layoutIfNeeded();
    // The cast selects the View overload; without it this function would call itself without end.
    return visibleTexts(static_cast<View&>(window));
}

// Follows presentation links from the root only and does not step into navigation stacks or tabs
// as Window::topViewController does. The root itself is never the result: with nothing presented
// the answer is null.
ViewController* presentedController(Window& window) {
    ViewController* top = window.rootViewController();
    if (!top) return nullptr;
    ViewController* presented = nullptr;
    while (ViewController* next = top->presentedViewController()) {
        presented = next;
        top = next;
    }
    return presented;
}

// Only the topmost controller is examined, so an alert with something else presented over it gives
// null.
AlertController* currentAlert(Window& window) { return dynamic_cast<AlertController*>(presentedController(window)); }

std::vector<Toast> currentToasts(Window& window) {
    std::vector<Toast> result;
    for (auto& [view, toast] : ToastCenter::shared().allToasts()) {
        // An entry's view can be null, so it is tested before its window is compared.
        if (view && view->window() == &window) result.push_back(toast);
    }
    return result;
}

// A parent is tested before its children and siblings in subview order, so the first match wins.
// Hidden views are searched too, unlike in visibleTexts. The pointer returned does not own the
// view.
View* findView(View& root, const std::function<bool(View&)>& predicate) {
    if (predicate(root)) return &root;
    for (auto& sub : root.subviews()) {
        if (View* found = findView(*sub, predicate)) return found;
    }
    return nullptr;
}

View* findViewWithAccessibilityIdentifier(View& root, const std::string& identifier) {
    return findView(root, [&](View& v) { return v.accessibilityIdentifier() == identifier; });
}

Label* findLabel(View& root, const std::string& text) {
    // The static cast relies on the predicate, which accepts labels only; a null result stays
    // null. findButton works the same way.
    return static_cast<Label*>(findView(root, [&](View& v) {
        auto* label = dynamic_cast<Label*>(&v);
        return label && label->text() == text;
    }));
}

Button* findButton(View& root, const std::string& title) {
    return static_cast<Button*>(findView(root, [&](View& v) {
        auto* button = dynamic_cast<Button*>(&v);
        return button && button->currentTitle() == title;
    }));
}

}  // namespace platform::uitest
