#pragma once
// Gesture recognisers as state: tap (taps and touches required), pan (translation, velocity and
// states) and long press. Nothing produces touches here; a test, a driver or the desktop window
// fires a gesture with the `simulate...` members, which go through `enabled`, the delegate's
// should-begin and the recogniser's requirements before its actions run.
//
// Thread: main queue only. Ownership: a view owns the recognisers added to it; a recogniser's
// targets are held weakly, with the action name.
//
//   auto tap = std::make_shared<platform::TapGestureRecognizer>();
//   tap->addTarget(screen, "dismissKeyboard");
//   view->addGestureRecognizer(tap);
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Responder.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;
class GestureRecognizer;

enum class GestureRecognizerState { possible, began, changed, ended, cancelled, failed };

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizer(GestureRecognizer&, GestureRecognizer& /*other*/) { return false; }
};

struct GestureTarget {
    WeakResponder target;
    std::string action;
};

class GestureRecognizer {
public:
    using Handler = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // The action runs with the recogniser's view as sender.
    void addTarget(Responder* target, std::string action);
    void removeTarget(Responder* target, const std::string& action);
    const std::vector<GestureTarget>& targets() const { return targets_; }
    // A closure action, for code that has no named action.
    void addHandler(Handler handler) { handlers_.push_back(std::move(handler)); }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    GestureRecognizerDelegate* delegate() const { return delegate_; }
    void setDelegate(GestureRecognizerDelegate* delegate) { delegate_ = delegate; }
    GestureRecognizerState state() const { return state_; }
    View* view() const { return view_; }
    // The gesture's point in `view`'s coordinates (the recogniser's view when null).
    Point locationInView(const View* view) const;
    std::string name;

protected:
    // Whether the recogniser may start now: enabled, on a view, and its delegate agrees.
    bool mayBegin();
    void setState(GestureRecognizerState state) { state_ = state; }
    void setLocation(Point pointInView) { location_ = pointInView; }
    void sendActions();

private:
    friend class View;
    View* view_ = nullptr;
    std::vector<GestureTarget> targets_;
    std::vector<Handler> handlers_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    GestureRecognizerDelegate* delegate_ = nullptr;
    GestureRecognizerState state_ = GestureRecognizerState::possible;
    Point location_{};
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int taps) { taps_ = taps; }
    int numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(int touches) { touches_ = touches; }
    // Fires a tap of `taps` taps with `touches` fingers at a point of the recogniser's view.
    // Returns whether it was recognised (and its actions ran).
    bool simulateTap(Point location, int taps = 1, int touches = 1);

private:
    int taps_ = 1;
    int touches_ = 1;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    // The translation since the pan began (or since the last setTranslation), and the velocity in
    // points per second, in the coordinates of `view` (the recogniser's view when null).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    Point velocityInView(const View* view) const;
    int minimumNumberOfTouches() const { return minimumTouches_; }
    void setMinimumNumberOfTouches(int touches) { minimumTouches_ = touches; }

    // A whole pan from `start` through each point of `path` (translations from the start, in the
    // recogniser's view): began, changed for each step, ended. `stepDuration` gives the velocity.
    // Returns whether it began.
    bool simulatePan(Point start, const std::vector<Point>& path,
                     std::chrono::milliseconds stepDuration = std::chrono::milliseconds(16));

    // The same pan one step at a time, as a live pointer drives it (the desktop window): began
    // at `start` (false when refused: the recogniser then stays possible), changed with the
    // finger's translation from the start and its velocity (points per second), then ended.
    // Steps of a pan that did not begin are ignored.
    bool simulatePanBegan(Point start);
    void simulatePanChanged(Point translationFromStart, Point velocity);
    void simulatePanEnded(Point velocity);

private:
    bool panning() const {
        return state() == GestureRecognizerState::began || state() == GestureRecognizerState::changed;
    }

    Point translation_{};
    Point velocity_{};
    Point start_{};
    Point lastStep_{};
    int minimumTouches_ = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    // A press held for `seconds` at `location`: began and ended when long enough; false when too
    // short or refused.
    bool simulateLongPress(Point location, double seconds);

private:
    double minimumPressDuration_ = 0.5;
};

}  // namespace platform
