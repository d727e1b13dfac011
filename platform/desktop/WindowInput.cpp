/*
 * Turns pointer events into a tap, a pan or a long press, and key events into edits of the first
 * responder. A press starts afresh, finds its recognisers by walking up from the hit view and may
 * arm a timer; moves can make it a pan; the release ends the pan or delivers the tap. This state
 * sits in a shared block that the timer holds only weakly, so a timer may outlive its owner.
 */
#include "platform/desktop/WindowInput.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

#include <chrono>
#include <cmath>

namespace platform::desktop {
namespace {

// The first enabled recogniser of type T from `hit` up to the window.
template <class T>
std::shared_ptr<T> recognizerAbove(View* hit) {
    // The nearest match wins, so an inner scroll view pans before an outer one; a disabled
    // recogniser is passed over.
    for (View* v = hit; v; v = v->superview()) {
        for (auto& g : v->gestureRecognizers()) {
            auto typed = std::dynamic_pointer_cast<T>(g);
            if (typed && typed->isEnabled()) return typed;
        }
    }
    return nullptr;
}

// Hands the window's first responder to `onField` or `onView` when it is a text field or a text
// view; false when it is neither.
template <class OnField, class OnView>
bool toTextInput(Window& window, OnField onField, OnView onView) {
    Responder* first = window.firstResponder();
    if (auto* field = dynamic_cast<TextField*>(first)) {
        onField(*field);
        return true;
    }
    if (auto* view = dynamic_cast<TextView*>(first)) {
        onView(*view);
        return true;
    }
    return false;
}

}  // namespace

struct PointerTouches::State {
    bool pressed = false;
    bool panning = false;
    bool consumed = false;  // a long press took the press: its release is no tap
    Point start{};
    Point last{};
    double lastTime = 0;
    Point velocity{};
    WeakResponder window;
    std::weak_ptr<PanGestureRecognizer> pan;
    std::weak_ptr<LongPressGestureRecognizer> longPress;
    unsigned generation = 0;  // tells a due long press whether its press is still the current one
};

PointerTouches::PointerTouches() : state_(std::make_shared<State>()) {}

PointerTouches::~PointerTouches() { cancel(); }

bool PointerTouches::isPressed() const { return state_->pressed; }
bool PointerTouches::isPanning() const { return state_->panning; }

void PointerTouches::press(Window& window, Point point, double seconds) {
    cancel();
    State& s = *state_;
    ++s.generation;
    s.pressed = true;
    s.panning = false;
    s.consumed = false;
    s.start = s.last = point;
    s.lastTime = seconds;
    s.velocity = {};
    s.window = window.weak();
    window.layoutIfNeeded();
    View* hit = window.hitTest(point);
    s.pan = recognizerAbove<PanGestureRecognizer>(hit);
    auto longPress = recognizerAbove<LongPressGestureRecognizer>(hit);
    s.longPress = longPress;
    if (!longPress) return;
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(longPress->minimumPressDuration()));
    // On a new object cancel makes the generation 1 and this press 2; a release makes it 3, so a
    // timer that captured 2 then does nothing.
    DispatchQueue::main().asyncAfter(delay, [weakState = std::weak_ptr<State>(state_), generation = s.generation] {
        auto state = weakState.lock();
        if (!state || state->generation != generation || !state->pressed || state->panning) return;
        auto recognizer = state->longPress.lock();
        if (!recognizer || !recognizer->view() || !state->window) return;
        View* view = recognizer->view();
        // Set before the recogniser fires, so a move or release made from its action already finds
        // the press taken.
        state->consumed = true;
        recognizer->simulateLongPress(view->convertPointFrom(state->start, nullptr), recognizer->minimumPressDuration());
    });
}

void PointerTouches::move(Window&, Point point, double seconds) {
    State& s = *state_;
    if (!s.pressed || s.consumed) return;
    double dt = seconds - s.lastTime;
    // Moving 10 points in 0.02 s gives 500 points a second. Events with the same time keep the
    // previous velocity, which avoids a division by zero.
    if (dt > 0) s.velocity = {(point.x - s.last.x) / dt, (point.y - s.last.y) / dt};
    s.last = point;
    s.lastTime = seconds;
    Point translation{point.x - s.start.x, point.y - s.start.y};
    if (!s.panning) {
        // Measured straight from the start, not along the path: (3, 4) is 5 away and still a tap,
        // (6, 3) is 6.7 and a pan.
        if (std::hypot(translation.x, translation.y) <= tapSlop) return;
        // Set even when no recogniser takes the pan, so a press that wandered ends as neither a
        // tap nor a long press.
        s.panning = true;
        auto pan = s.pan.lock();
        if (!pan || !pan->view() || !pan->simulatePanBegan(pan->view()->convertPointFrom(s.start, nullptr))) {
            s.pan.reset();
            return;
        }
    }
    if (auto pan = s.pan.lock()) pan->simulatePanChanged(translation, s.velocity);
}

void PointerTouches::release(Window& window, Point point, double seconds) {
    State& s = *state_;
    if (!s.pressed) return;
    // A release far from the last point counts as a move first, so a quick drag without move
    // events still pans. This must precede clearing `pressed`, since move ignores a pointer that
    // is up.
    if (point != s.last) move(window, point, seconds);
    s.pressed = false;
    ++s.generation;
    if (s.panning) {
        // Cleared before the recogniser hears of the end, so a cancel from its handler cannot end
        // the pan twice.
        s.panning = false;
        if (auto pan = s.pan.lock()) pan->simulatePanEnded(s.velocity);
        s.pan.reset();
        return;
    }
    s.pan.reset();
    if (s.consumed) return;
    // The tap lands where the press began, and only in the window that was pressed.
    if (s.window.get() == &window) window.deliverTap(s.start);
}

void PointerTouches::cancel() {
    State& s = *state_;
    ++s.generation;
    if (s.panning) {
        if (auto pan = s.pan.lock()) pan->simulatePanEnded({});
    }
    s.pressed = false;
    s.panning = false;
    s.consumed = false;
    s.pan.reset();
    s.longPress.reset();
}

bool insertText(Window& window, const std::string& text) {
    // Empty text edits nothing, so any first responder counts here, whatever its kind.
    if (text.empty()) return window.firstResponder() != nullptr;
    return toTextInput(window, [&](TextField& field) { field.userType(text); },
                       [&](TextView& view) { view.userType(text); });
}

bool deleteBackward(Window& window) {
    return toTextInput(window, [](TextField& field) { field.userDeleteBackward(); },
                       [](TextView& view) { view.userDeleteBackward(); });
}

bool pressReturn(Window& window) {
    return toTextInput(window, [](TextField& field) { field.userReturn(); },
                       [](TextView& view) { view.userType("\n"); });
}

}  // namespace platform::desktop
