#pragma once
// What a person does with a pointer and a keyboard, turned into what the UI kit knows of a
// finger and of typing:
// - `PointerTouches`: a press and a release at one place is a tap (`Window::deliverTap`); a
//   press that moves further than `tapSlop` drives the pan recogniser of the view under the
//   press or of the first view above it that has one (a scroll view's): began, changed with the
//   translation and the velocity, ended; a press held still for a long-press recogniser's
//   minimum duration fires it, and its release is no tap.
// - Typing reaches the key window's first responder: text through the field's delegate and its
//   editing events, as the test driver types; backspace deletes backward; return is the field's
//   return key (a new line in a text view).
//
// Thread: main queue only. The long press is timed on the main queue's clock (asyncAfter), so a
// test drives it with a manual clock. Views and recognisers are held weakly: one that goes
// while the pointer is down is simply dropped.
//
//   touches.press(window, {20, 30}, 0.0);
//   touches.release(window, {20, 30}, 0.05);   // Window::deliverTap({20, 30})
#include "platform/graphics/Geometry.hpp"

#include <memory>
#include <string>

namespace platform {
class Window;
class PanGestureRecognizer;
class LongPressGestureRecognizer;
}  // namespace platform

namespace platform::desktop {

class PointerTouches {
public:
    // How far (points) a press may wander and still be a tap.
    static constexpr double tapSlop = 6;

    PointerTouches();
    ~PointerTouches();
    PointerTouches(const PointerTouches&) = delete;
    PointerTouches& operator=(const PointerTouches&) = delete;

    // Points are in window coordinates; `seconds` is any steadily increasing time of the event.
    void press(Window& window, Point point, double seconds);
    void move(Window& window, Point point, double seconds);
    void release(Window& window, Point point, double seconds);
    // The pointer was taken away (a grab elsewhere): a pan under way ends, nothing is tapped.
    void cancel();
    bool isPressed() const;
    bool isPanning() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Each returns whether the first responder of `window` took the key.
bool insertText(Window& window, const std::string& text);
bool deleteBackward(Window& window);
bool pressReturn(Window& window);

}  // namespace platform::desktop
