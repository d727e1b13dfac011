/*
 * Holds what a bar shows for an item and turns a tap into an action. The setters defined here
 * return early on an equal value and otherwise end in `changed()`, which marks the bar last given
 * to `setDisplayingBar` for redrawing. A tap runs through `sendAction`, which picks a receiver and
 * passes it the action name with the item as sender.
 */
#include "platform/ui/BarButtonItem.hpp"

#include "platform/ui/UIThread.hpp"
#include "platform/ui/View.hpp"

namespace platform {

void BarItem::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    changed();
}

void BarItem::setImage(std::shared_ptr<const Image> image) {
    // Compared by pointer: another object with the same pixels still counts as a change.
    if (image == image_) return;
    image_ = std::move(image);
    changed();
}

void BarItem::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    changed();
}

void BarItem::setDisplayingBar(View* bar) { bar_ = bar ? bar->weak() : WeakResponder(); }

void BarItem::changed() const {
    // The cast of a null pointer is null, so an item that no bar shows, as during construction,
    // only stores its value.
    if (auto* bar = dynamic_cast<View*>(bar_.get())) bar->setNeedsDisplay();
}

void TabBarItem::setBadgeValue(std::optional<std::string> badge) {
    if (badge == badgeValue_) return;
    badgeValue_ = std::move(badge);
    changed();
}

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Responder* target, std::string action)
    : style_(style), action_(std::move(action)) {
    setTitle(std::move(title));
    setTarget(target);
}

BarButtonItem::BarButtonItem(std::shared_ptr<const Image> image, BarButtonItemStyle style, Responder* target,
                             std::string action)
    : style_(style), action_(std::move(action)) {
    setImage(std::move(image));
    setTarget(target);
}

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Responder* target, std::string action)
    : systemItem_(systemItem), action_(std::move(action)) {
    setTarget(target);
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

bool BarButtonItem::sendAction() {
    requireMainThread("BarButtonItem::sendAction");
    if (!isEnabled() || action_.empty()) return false;
    Responder* receiver = target();
    // A target that was never set and one that is gone both read as null; either way the search
    // starts at the first responder.
    if (!receiver) {
        Responder* first = Responder::currentFirstResponder();
        receiver = first ? first->targetFor(action_) : nullptr;
    }
    return receiver && receiver->perform(action_, this);
}

TabBarItem::TabBarItem(std::string title, std::shared_ptr<const Image> image, int tag) {
    setTitle(std::move(title));
    setImage(std::move(image));
    setTag(tag);
}

}  // namespace platform
