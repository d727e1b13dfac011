/*
 * Sends control events to responders and closures, and derives the control's state from three
 * flags. `addTarget` and `removeTarget` edit a list in which each entry carries a mask of events;
 * `sendActionsForControlEvents` walks a copy of that list and then the handlers, calling those
 * whose mask shares a bit with the events sent. The state is computed on each request, so it
 * cannot drift from the flags.
 */
#include "platform/ui/Control.hpp"

#include "platform/ui/UIThread.hpp"

#include <algorithm>

namespace platform {

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void Control::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    changed();
}

void Control::setSelected(bool selected) {
    selected_ = selected;
    changed();
}

// The flags add up as bits: disabled and selected give 2 | 4 = 6, and no flag gives 0, which is
// normal.
ControlState Control::state() const {
    unsigned s = 0;
    if (!enabled_) s |= unsigned(ControlState::disabled);
    if (highlighted_) s |= unsigned(ControlState::highlighted);
    if (selected_) s |= unsigned(ControlState::selected);
    return static_cast<ControlState>(s);
}

void Control::addTarget(Responder* target, std::string action, ControlEvents events) {
    // `targeted` is compared as well as the pointer, because a target that is gone reads as null,
    // just like no target. Without it, a new untargeted action could be merged into a dead entry
    // and never be sent.
    for (auto& t : targets_) {
        // The same target and action again only adds the events.
        if (t.action == action && t.targeted == (target != nullptr) && t.target.get() == target) {
            t.events = t.events | events;
            return;
        }
    }
    targets_.push_back(ControlTarget{target ? target->weak() : WeakResponder(), target != nullptr, std::move(action), events});
}

void Control::removeTarget(Responder* target, const std::string& action, ControlEvents events) {
    for (auto& t : targets_) {
        if (target && t.target.get() != target) continue;
        if (!action.empty() && t.action != action) continue;
        // Only the given events are cleared: an entry for touch-down and touch-up-inside that
        // loses the second still sends the first. Entries left with no events are erased after the
        // loop.
        t.events = static_cast<ControlEvents>(unsigned(t.events) & ~unsigned(events));
    }
    std::erase_if(targets_, [](const ControlTarget& t) { return t.events == ControlEvents::none; });
}

std::vector<std::string> Control::actionsForTarget(const Responder* target, ControlEvents events) const {
    std::vector<std::string> result;
    for (auto& t : targets_) {
        // An entry whose target is gone matches neither a live target nor the null query.
        bool same = target ? (t.targeted && t.target.get() == target) : !t.targeted;
        if (same && intersects(t.events, events)) result.push_back(t.action);
    }
    return result;
}

std::vector<Responder*> Control::allTargets() const {
    std::vector<Responder*> result;
    for (auto& t : targets_) {
        Responder* r = t.target.get();
        if (r && std::find(result.begin(), result.end(), r) == result.end()) result.push_back(r);
    }
    return result;
}

ControlEvents Control::allControlEvents() const {
    unsigned all = 0;
    for (auto& t : targets_) all |= unsigned(t.events);
    for (auto& h : handlers_) all |= unsigned(h.first);
    return static_cast<ControlEvents>(all);
}

void Control::addHandler(ControlEvents events, Handler handler) { handlers_.emplace_back(events, std::move(handler)); }

void Control::sendActionsForControlEvents(ControlEvents events) {
    requireMainThread("Control::sendActionsForControlEvents");
    // Copies: an action may change the targets or remove the control.
    auto targets = targets_;
    auto handlers = handlers_;
    auto keep = sharedFromSuperview();
    for (auto& t : targets) {
        if (!intersects(t.events, events)) continue;
        if (t.targeted) {
            // When the target is gone the action is dropped; only entries added without a target
            // go up the chain.
            if (Responder* r = t.target.get()) r->perform(t.action, this);
        } else if (Responder* r = targetFor(t.action)) {
            r->perform(t.action, this);
        }
    }
    for (auto& [e, h] : handlers) {
        if (intersects(e, events)) h(*this);
    }
}

bool Control::simulateTouchUpInside() {
    if (!enabled_ || isHidden()) return false;
    // Taken before the first send, since the touch-down action may remove the control while the
    // steps below still use it.
    auto keep = sharedFromSuperview();
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvents::touchDown);
    setHighlighted(false);
    // Both events go in one call, so an entry registered for both runs once per tap.
    sendActionsForControlEvents(ControlEvents::touchUpInside | ControlEvents::primaryActionTriggered);
    return true;
}

}  // namespace platform
