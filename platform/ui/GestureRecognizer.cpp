/*
 * Plays taps, pans and long presses on recognisers and delivers their actions. Each simulation
 * first asks `mayBegin`, then sets the location and state before it calls `sendActions`, so that
 * targets and handlers can read the values of that moment. A finished or refused gesture returns
 * to possible, ready for the next one. A pan can be played whole with `simulatePan`, or by its
 * began, changed and ended steps, which share the start point and the last offset.
 */
#include "platform/ui/GestureRecognizer.hpp"

#include "platform/ui/UIThread.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>

namespace platform {

void GestureRecognizer::addTarget(Responder* target, std::string action) {
    targets_.push_back(GestureTarget{target ? target->weak() : WeakResponder(), std::move(action)});
}

void GestureRecognizer::removeTarget(Responder* target, const std::string& action) {
    // A null target and an empty action each match everything, so passing both clears the list.
    // Closures in `handlers_` stay.
    std::erase_if(targets_, [&](const GestureTarget& t) {
        return (!target || t.target.get() == target) && (action.empty() || t.action == action);
    });
}

Point GestureRecognizer::locationInView(const View* view) const {
    // Without both views there is nothing to convert between, so the location is returned as it
    // was stored.
    if (!view_ || !view || view == view_) return location_;
    return view_->convertPointTo(location_, view);
}

bool GestureRecognizer::mayBegin() {
    requireMainThread("GestureRecognizer");
    if (!enabled_ || !view_) return false;
    // Asked last, so the delegate hears only of gestures on an enabled recogniser that has a view.
    if (delegate_ && !delegate_->gestureRecognizerShouldBegin(*this)) return false;
    return true;
}

void GestureRecognizer::sendActions() {
    // Copies: an action may remove targets or the recogniser itself from its view.
    auto targets = targets_;
    auto handlers = handlers_;
    // Read once, so that each target gets the same sender even if an earlier action changes
    // `view_`.
    View* sender = view_;
    for (auto& t : targets) {
        // There is no responder chain here: an entry without a live target sends nothing.
        if (Responder* r = t.target.get()) r->perform(t.action, sender);
    }
    for (auto& h : handlers) h(*this);
}

bool TapGestureRecognizer::simulateTap(Point location, int taps, int touches) {
    // The counts must match exactly: a recogniser set to two taps fails on one and on three.
    if (!mayBegin() || taps != taps_ || touches != touches_) {
        setState(GestureRecognizerState::failed);
        setState(GestureRecognizerState::possible);
        return false;
    }
    setLocation(location);
    setState(GestureRecognizerState::ended);
    sendActions();
    setState(GestureRecognizerState::possible);
    return true;
}

Point PanGestureRecognizer::translationInView(const View*) const { return translation_; }

void PanGestureRecognizer::setTranslation(Point translation, const View*) { translation_ = translation; }

Point PanGestureRecognizer::velocityInView(const View*) const { return velocity_; }

bool PanGestureRecognizer::simulatePan(Point start, const std::vector<Point>& path, std::chrono::milliseconds stepDuration) {
    if (!simulatePanBegan(start)) return false;
    // At least one millisecond, so a duration of zero does not divide by zero below.
    double seconds = std::max<double>(1, double(stepDuration.count())) / 1000.0;
    Point last{};
    for (Point step : path) {
        // Path points are offsets from the start, not single steps, so the velocity comes from
        // their difference. At 100 ms a step, offsets of 10 and then 30 give 100 and then 200
        // points per second.
        simulatePanChanged(step, Point{(step.x - last.x) / seconds, (step.y - last.y) / seconds});
        last = step;
    }
    // Ends with the velocity of the last step, or with zero for an empty path, as the began step
    // cleared it.
    simulatePanEnded(velocity_);
    return true;
}

bool PanGestureRecognizer::simulatePanBegan(Point start) {
    if (!mayBegin()) {
        setState(GestureRecognizerState::failed);
        setState(GestureRecognizerState::possible);
        return false;
    }
    translation_ = {};
    velocity_ = {};
    start_ = start;
    lastStep_ = {};
    setLocation(start);
    setState(GestureRecognizerState::began);
    sendActions();
    return true;
}

void PanGestureRecognizer::simulatePanChanged(Point translationFromStart, Point velocity) {
    if (!panning()) return;
    // The translation is kept relative to where the handler last reset it (setTranslation).
    Point delta{translationFromStart.x - lastStep_.x, translationFromStart.y - lastStep_.y};
    lastStep_ = translationFromStart;
    // If a handler resets the translation to zero at offset 10, the next offset of 30 adds only
    // 20, so the handler reads 20 and not 30.
    translation_ = {translation_.x + delta.x, translation_.y + delta.y};
    velocity_ = velocity;
    // The location uses the full offset, so a reset of the translation does not shift it.
    setLocation(Point{start_.x + translationFromStart.x, start_.y + translationFromStart.y});
    setState(GestureRecognizerState::changed);
    sendActions();
}

void PanGestureRecognizer::simulatePanEnded(Point velocity) {
    if (!panning()) return;
    velocity_ = velocity;
    setState(GestureRecognizerState::ended);
    sendActions();
    setState(GestureRecognizerState::possible);
}

bool LongPressGestureRecognizer::simulateLongPress(Point location, double seconds) {
    // A press of exactly the minimum duration counts. A shorter one fails before the delegate is
    // asked.
    if (seconds < minimumPressDuration_ || !mayBegin()) {
        setState(GestureRecognizerState::failed);
        setState(GestureRecognizerState::possible);
        return false;
    }
    setLocation(location);
    // Actions run twice for one press, at began and at ended, so a handler meant to act once has
    // to check the state.
    setState(GestureRecognizerState::began);
    sendActions();
    setState(GestureRecognizerState::ended);
    sendActions();
    setState(GestureRecognizerState::possible);
    return true;
}

}  // namespace platform
