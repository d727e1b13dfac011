#pragma once
// The base of buttons, fields, switches and other controls: enabled, highlighted and selected
// states, and target-action per event. A target is held weakly with its action name, so a test
// reads "touch-up-inside sends save to the screen"; a control without a target sends its action
// up the responder chain from itself.
//
// Thread: main queue only.
//
//   button->addTarget(screen.get(), "save", platform::ControlEvents::touchUpInside);
//   button->sendActionsForControlEvents(platform::ControlEvents::touchUpInside);
#include "platform/ui/View.hpp"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Raw values are the platform's bits.
enum class ControlEvents : unsigned {
    none = 0,
    touchDown = 1u << 0, touchDownRepeat = 1u << 1, touchDragInside = 1u << 2, touchDragOutside = 1u << 3,
    touchDragEnter = 1u << 4, touchDragExit = 1u << 5, touchUpInside = 1u << 6, touchUpOutside = 1u << 7,
    touchCancel = 1u << 8, valueChanged = 1u << 12, primaryActionTriggered = 1u << 13,
    editingDidBegin = 1u << 16, editingChanged = 1u << 17, editingDidEnd = 1u << 18, editingDidEndOnExit = 1u << 19,
    allTouchEvents = 0x00000FFFu, allEditingEvents = 0x000F0000u, allEvents = 0xFFFFFFFFu,
};
inline ControlEvents operator|(ControlEvents a, ControlEvents b) {
    return static_cast<ControlEvents>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool intersects(ControlEvents a, ControlEvents b) {
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

enum class ControlState : unsigned { normal = 0, highlighted = 1, disabled = 2, selected = 4 };
inline ControlState operator|(ControlState a, ControlState b) {
    return static_cast<ControlState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

enum class ControlContentHorizontalAlignment { center = 0, left = 1, right = 2, fill = 3, leading = 4, trailing = 5 };
enum class ControlContentVerticalAlignment { center = 0, top = 1, bottom = 2, fill = 3 };

struct ControlTarget {
    WeakResponder target;
    bool targeted = false;  // false: the action travels up the responder chain
    std::string action;
    ControlEvents events = ControlEvents::none;
};

class Control : public View {
public:
    using View::View;
    using Handler = std::function<void(Control&)>;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    // The combined state: disabled, highlighted, selected, or normal.
    ControlState state() const;

    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment a) { horizontalAlignment_ = a; changed(); }
    ControlContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment a) { verticalAlignment_ = a; changed(); }

    // `target` null: the action goes up the responder chain when sent.
    void addTarget(Responder* target, std::string action, ControlEvents events);
    // Null target: every target; empty action: every action of the matching targets.
    void removeTarget(Responder* target, const std::string& action, ControlEvents events);
    // The action names sent to `target` (null: the untargeted ones) for any of `events`.
    std::vector<std::string> actionsForTarget(const Responder* target, ControlEvents events) const;
    std::vector<Responder*> allTargets() const;
    ControlEvents allControlEvents() const;
    const std::vector<ControlTarget>& targets() const { return targets_; }
    // A closure for code that has no named action.
    void addHandler(ControlEvents events, Handler handler);

    // Sends the actions registered for any of `events`, in the order they were added.
    void sendActionsForControlEvents(ControlEvents events);

    // What a finger does on an enabled control: highlighted while down, then touch-up-inside
    // (and primary action triggered). False when the control is disabled or hidden.
    virtual bool simulateTouchUpInside();

private:
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    ControlContentHorizontalAlignment horizontalAlignment_ = ControlContentHorizontalAlignment::center;
    ControlContentVerticalAlignment verticalAlignment_ = ControlContentVerticalAlignment::center;
    std::vector<ControlTarget> targets_;
    std::vector<std::pair<ControlEvents, Handler>> handlers_;
};

}  // namespace platform
