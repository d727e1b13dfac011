#include "platform/ui/Toast.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <chrono>

namespace platform {

ToastCenter& ToastCenter::shared() {
    static ToastCenter* center = new ToastCenter();  // never destroyed: delayed removals may still arrive
    return *center;
}

std::uint64_t ToastCenter::makeToast(View& view, std::string message, double duration, ToastPosition position,
                                     std::optional<std::string> title, std::shared_ptr<const Image> image,
                                     std::optional<ToastStyle> style, Completion completion) {
    requireMainThread("ToastCenter::makeToast");
    std::uint64_t id = ++lastIdentifier_;
    Toast toast{id, std::move(message), std::move(title), std::move(image), duration, position, style.value_or(defaultStyle_)};
    entries_.push_back(Entry{view.weak(), std::move(toast), std::move(completion)});
    view.setNeedsDisplay();
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(0.0, duration)));
    DispatchQueue::main().asyncAfter(delay, [id] { ToastCenter::shared().remove(id, false); });
    return id;
}

void ToastCenter::remove(std::uint64_t identifier, bool tapped) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [identifier](auto& e) { return e.toast.identifier == identifier; });
    if (found == entries_.end()) return;
    Entry entry = std::move(*found);
    entries_.erase(found);
    if (auto* v = static_cast<View*>(entry.view.get())) v->setNeedsDisplay();
    if (entry.completion) entry.completion(tapped);
}

std::vector<Toast> ToastCenter::toastsOn(const View* view) const {
    std::vector<Toast> result;
    for (auto& e : entries_) {
        if (e.view.get() == view) result.push_back(e.toast);
    }
    return result;
}

std::vector<std::pair<View*, Toast>> ToastCenter::allToasts() const {
    std::vector<std::pair<View*, Toast>> result;
    for (auto& e : entries_) result.emplace_back(static_cast<View*>(e.view.get()), e.toast);
    return result;
}

bool ToastCenter::tapToast(std::uint64_t identifier) {
    if (!tapToDismiss_) return false;
    bool present = std::any_of(entries_.begin(), entries_.end(), [identifier](auto& e) { return e.toast.identifier == identifier; });
    if (present) remove(identifier, true);
    return present;
}

void ToastCenter::hideAllToasts(const View* view) {
    std::vector<std::uint64_t> ids;
    for (auto& e : entries_) {
        if (e.view.get() == view) ids.push_back(e.toast.identifier);
    }
    for (auto id : ids) remove(id, false);
}

void ToastCenter::resetForTesting() {
    entries_.clear();
    defaultStyle_ = ToastStyle();
    tapToDismiss_ = true;
}

}  // namespace platform
