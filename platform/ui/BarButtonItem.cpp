#include "platform/ui/BarButtonItem.hpp"

#include "platform/ui/UIThread.hpp"
#include "platform/ui/View.hpp"

namespace platform {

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
