/*
 * Puts short messages and a spinner box on a view as ordinary subviews and takes them off again.
 * The view tree is the only record: what is on show is found by looking through the view's direct
 * subviews for the two private types below. A message leaves either when its timer fires or when
 * hideAllToasts comes first, and the two may happen in either order. The shared object itself
 * holds only the style and the last identifier.
 */
#include "Classes/Camera/CameraToasts.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/Toast.hpp"

#include <algorithm>
#include <chrono>

namespace norvalix {

namespace {

constexpr double activitySide = 100;

// Carries its own text, identifier and duration so that toastsOn can report them from the view
// tree without a separate list.
class ToastMessageView final : public platform::View {
public:
    ToastMessageView(std::uint64_t identifier, std::string message, double duration)
        : identifier(identifier), message(std::move(message)), duration(duration) {}
    const std::uint64_t identifier;
    const std::string message;
    const double duration;
};

// Adds nothing to View; the type itself is the mark by which the activity box is found.
class ToastActivityView final : public platform::View {};

// Collects first so that callers can remove what was found without changing the list they walk.
// The pointers do not own: the parent view keeps the subviews alive, so do not use one after its
// removal.
template <class T>
std::vector<T*> subviewsOf(const platform::View& view) {
    std::vector<T*> found;
    for (const auto& subview : view.subviews()) {
        if (auto* typed = dynamic_cast<T*>(subview.get())) found.push_back(typed);
    }
    return found;
}

}  // namespace

CameraToasts& CameraToasts::shared() {
    static CameraToasts* toasts = new CameraToasts();  // never destroyed: delayed removals may still arrive
    return *toasts;
}

void CameraToasts::makeToastActivity(platform::View& view) {
    if (toastActivity(view) != nullptr) return;
    auto box = std::make_shared<ToastActivityView>();
    const platform::Rect bounds = view.bounds();
    // Centred by hand once: in a 320 by 480 view the box starts at (110, 190). The flexible
    // margins set next keep it in the middle when the view is resized.
    box->setFrame({bounds.midX() - activitySide / 2, bounds.midY() - activitySide / 2, activitySide, activitySide});
    box->setAutoresizingMask(platform::AutoresizingMask::flexibleLeftMargin | platform::AutoresizingMask::flexibleRightMargin |
                             platform::AutoresizingMask::flexibleTopMargin | platform::AutoresizingMask::flexibleBottomMargin);
    box->setBackgroundColor(style_.activityBackgroundColor);
    box->layer().setCornerRadius(style_.cornerRadius);
    auto spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::whiteLarge);
    spinner->setColor(style_.activityIndicatorColor);
    const platform::Size size = spinner->intrinsicContentSize();
    // In the box's own coordinates, so no offset of the view enters here.
    spinner->setFrame({(activitySide - size.width) / 2, (activitySide - size.height) / 2, size.width, size.height});
    spinner->startAnimating();
    box->addSubview(spinner);
    view.addSubview(box);
}

void CameraToasts::hideToastActivity(platform::View& view) {
    for (auto* activity : subviewsOf<ToastActivityView>(view)) activity->removeFromSuperview();
}

platform::View* CameraToasts::toastActivity(const platform::View& view) const {
    auto found = subviewsOf<ToastActivityView>(view);
    return found.empty() ? nullptr : found.front();
}

std::uint64_t CameraToasts::makeToast(platform::View& view, const std::string& message, double duration,
                                      platform::Point center) {
    // Counts up before use, so the first message gets 1 and never the 0 that an empty Shown
    // carries.
    const std::uint64_t identifier = ++lastIdentifier_;
    auto box = std::make_shared<ToastMessageView>(identifier, message, duration);
    auto label = std::make_shared<platform::Label>();
    label->setText(message);
    label->setNumberOfLines(0);
    label->setTextColor(style_.messageColor);
    label->setFont(platform::Font::systemFont(16));
    label->setTextAlignment(platform::TextAlignment::center);
    // The share of the width is meant for the whole box, so the padding comes off: 320 x 0.8 - 20
    // = 236 for the text. The floor of 1 covers a view with no width yet.
    const double maxWidth = std::max(1.0, view.bounds().width() * style_.maxWidthPercentage - 2 * style_.padding);
    const platform::Size fitted = label->sizeThatFits({maxWidth, 10000});
    const platform::Size text{std::min(maxWidth, fitted.width), fitted.height};
    label->setFrame({style_.padding, style_.padding, text.width, text.height});
    const platform::Size boxSize{text.width + 2 * style_.padding, text.height + 2 * style_.padding};
    // Turns the centre into an origin: a 120 by 40 box at (160, 300) starts at (100, 280).
    box->setFrame({center.x - boxSize.width / 2, center.y - boxSize.height / 2, boxSize.width, boxSize.height});
    box->setBackgroundColor(style_.backgroundColor);
    box->layer().setCornerRadius(style_.cornerRadius);
    box->setUserInteractionEnabled(false);
    box->addSubview(label);
    view.addSubview(box);

    // A negative duration counts as 0. Even then the removal is a later main-queue task, so the
    // message is still on the view when this call returns.
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(0.0, duration)));
    // Weak, so the timer does not keep a message alive that was hidden early or whose parent view
    // has gone.
    std::weak_ptr<platform::View> weakBox = box;
    platform::DispatchQueue::main().asyncAfter(delay, [weakBox] {
        if (auto shown = weakBox.lock()) shown->removeFromSuperview();
    });
    return identifier;
}

std::vector<CameraToasts::Shown> CameraToasts::toastsOn(const platform::View& view) const {
    std::vector<Shown> shown;
    for (auto* toast : subviewsOf<ToastMessageView>(view)) {
        // The centre is read from the view now, so a message that was moved reports its present
        // place.
        shown.push_back({toast->identifier, toast->message, toast->center(), toast->duration});
    }
    return shown;
}

void CameraToasts::hideAllToasts(platform::View& view, bool keepActivity) {
    // The removal timers are not cancelled; each one checks its weak reference when it fires.
    for (auto* toast : subviewsOf<ToastMessageView>(view)) toast->removeFromSuperview();
    platform::ToastCenter::shared().hideAllToasts(&view);
    if (!keepActivity) hideToastActivity(view);
}

}  // namespace norvalix
