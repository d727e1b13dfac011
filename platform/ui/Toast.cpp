/*
 * Keeps the toasts and activity indicators on show as records in one shared centre, each pairing a
 * weak view reference with a detached box of subviews built up front. A toast goes from
 * `makeToast` through `add`, which sizes its box and schedules its removal; expiry, a tap and
 * `hideAllToasts` end in `remove`, where the record goes before its completion runs. Places are
 * not stored: `placed` works them out from the view's current bounds for each draw or frame query,
 * so a toast follows its view when that is resized, though its box keeps the size it was given at
 * first.
 */
#include "platform/ui/Toast.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Renderer+Kinds.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {

constexpr Size toastImageSize{80, 80};

// Measures the text against `fitting` and cuts the result to it on both axes, since `sizeThatFits`
// may report more than it was offered. Zero lines means no line limit, so a long text wraps and
// grows in height first. The origin is left at 0 because `makeToastBox` places the label later.
std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, const Color& color, Size fitting) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(0);
    label->setTextAlignment(TextAlignment::center);
    const Size fitted = label->sizeThatFits(fitting);
    label->setFrame({0, 0, std::min(fitting.width, fitted.width), std::min(fitting.height, fitted.height)});
    return label;
}

// The box of a toast: the image on the leading side, the title over the message beside it, the
// paddings of the style around them; as wide as its texts need, at most the style's share of
// the view's size.
std::shared_ptr<View> makeToastBox(const Toast& toast, Size viewSize) {
    const ToastStyle& style = toast.style;
    auto box = std::make_shared<View>();
    box->setBackgroundColor(style.backgroundColor);
    box->layer().setCornerRadius(style.cornerRadius);
    box->setUserInteractionEnabled(false);
    if (style.displayShadow) {
        box->layer().setShadowColor(Color::white(0));
        box->layer().setShadowOpacity(0.8);
        box->layer().setShadowRadius(6);
        box->layer().setShadowOffset({4, 4});
    }
    const double hp = style.horizontalPadding, vp = style.verticalPadding;
    // `x` is where the texts start: 10 with the default padding and no image, 100 with one (10 +
    // 80 + 10).
    double x = hp;
    double imageHeight = 0;
    if (toast.image) {
        auto image = std::make_shared<ImageView>(toast.image);
        image->setContentMode(ContentMode::scaleAspectFit);
        image->setFrame({hp, vp, toastImageSize.width, toastImageSize.height});
        box->addSubview(image);
        x += toastImageSize.width + hp;
        imageHeight = toastImageSize.height;
    }
    // The room left for texts once paddings and image are taken off the allowed share. With the
    // default style, a 320 by 480 view and no image this is 0.8 * 320 - 10 - 10 = 236 wide and 0.8
    // * 480 - 20 = 364 high. The floor of 1 keeps a tiny or zero-sized view from giving a negative
    // size to the labels.
    const Size fitting{std::max(1.0, viewSize.width * style.maxWidthPercentage - x - hp),
                       std::max(1.0, viewSize.height * style.maxHeightPercentage - 2 * vp)};
    std::shared_ptr<Label> title, message;
    if (toast.title) title = makeLabel(*toast.title, style.titleFont, style.titleColor, fitting);
    if (!toast.message.empty()) {
        // The title is measured first and the message gets only the height that remains, so the
        // two together stay within the limit unless the floor of 1 applies.
        const double left = title ? std::max(1.0, fitting.height - title->frame().height()) : fitting.height;
        message = makeLabel(toast.message, style.messageFont, style.messageColor, {fitting.width, left});
    }
    const double textWidth = std::max(title ? title->frame().width() : 0.0, message ? message->frame().width() : 0.0);
    const double textHeight = (title ? title->frame().height() : 0.0) + (message ? message->frame().height() : 0.0);
    double y = vp;
    // Title before message gives the order from top to bottom. Both labels are widened to the
    // wider of the two, so their centred texts share one middle line.
    for (const auto& label : {title, message}) {
        if (!label) continue;
        label->setFrame({x, y, textWidth, label->frame().height()});
        y += label->frame().height();
        box->addSubview(label);
    }
    // Without texts, the gap that was added after the image is taken back: an image alone gives
    // 100 - 10 + 10 = 100, which is the image with one padding on either side. With a text 120
    // wide beside an image the box is 100 + 120 + 10 = 230.
    const double width = (textWidth > 0 ? x + textWidth : x - (toast.image ? hp : 0)) + hp;
    box->setFrame({0, 0, width, std::max(imageHeight, textHeight) + 2 * vp});
    return box;
}

// Unlike a toast's box, this one has a fixed size from the style and does not depend on the view.
// The spinner keeps its intrinsic size and is centred: one 20 wide in a box 100 wide starts at 40.
std::shared_ptr<View> makeActivityBox(const ToastStyle& style) {
    auto box = std::make_shared<View>(Rect{0, 0, style.activitySize.width, style.activitySize.height});
    box->setBackgroundColor(style.activityBackgroundColor);
    box->layer().setCornerRadius(style.cornerRadius);
    box->setUserInteractionEnabled(false);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::whiteLarge);
    spinner->setColor(style.activityIndicatorColor);
    const Size size = spinner->intrinsicContentSize();
    spinner->setFrame({(style.activitySize.width - size.width) / 2, (style.activitySize.height - size.height) / 2,
                       size.width, size.height});
    spinner->startAnimating();
    box->addSubview(spinner);
    return box;
}

// The box's frame in the view's bounds coordinates: centred on the point, or at the named
// position (top and bottom inside the safe area, the style's vertical padding from the edge).
Rect placed(Size box, const View& view, ToastPosition position, const std::optional<Point>& center, double padding) {
    // A given point overrides `position`. Otherwise the bounds' centre is the start and only `y`
    // is changed, so `ToastPosition::center` needs no branch. For a box 60 high at the top, with a
    // safe area of 20, padding 10 and bounds starting at 0, the centre is at 20 + 10 + 30 = 60 and
    // the box starts at 30.
    const Rect bounds = view.bounds();
    Point c = bounds.center();
    if (center) {
        c = *center;
    } else if (position == ToastPosition::top) {
        c.y = bounds.minY() + view.safeAreaInsets().top + padding + box.height / 2;
    } else if (position == ToastPosition::bottom) {
        c.y = bounds.maxY() - view.safeAreaInsets().bottom - padding - box.height / 2;
    }
    return {c.x - box.width / 2, c.y - box.height / 2, box.width, box.height};
}

}  // namespace

ToastCenter& ToastCenter::shared() {
    static ToastCenter* center = new ToastCenter();  // never destroyed: delayed removals may still arrive
    return *center;
}

std::uint64_t ToastCenter::makeToast(View& view, std::string message, double duration, ToastPosition position,
                                     std::optional<std::string> title, std::shared_ptr<const Image> image,
                                     std::optional<ToastStyle> style, Completion completion) {
    requireMainThread("ToastCenter::makeToast");
    // The identifier 0 is a placeholder that `add` replaces. The style is settled here, so a later
    // `setDefaultStyle` does not alter a toast already made.
    Toast toast{0, std::move(message), std::move(title), std::move(image), duration, position, std::nullopt,
                style.value_or(defaultStyle_)};
    return add(view, std::move(toast), std::move(completion));
}

std::uint64_t ToastCenter::makeToast(View& view, std::string message, double duration, Point center,
                                     std::optional<std::string> title, std::shared_ptr<const Image> image,
                                     std::optional<ToastStyle> style, Completion completion) {
    requireMainThread("ToastCenter::makeToast");
    // `position` is filled in only to complete the record; `placed` ignores it once a centre is
    // set.
    Toast toast{0, std::move(message), std::move(title), std::move(image), duration, ToastPosition::center, center,
                style.value_or(defaultStyle_)};
    return add(view, std::move(toast), std::move(completion));
}

std::uint64_t ToastCenter::add(View& view, Toast toast, Completion completion) {
    // Identifiers start at 1 and are not reused, even after `resetForTesting`. A removal still
    // waiting in the queue therefore cannot hit a newer toast.
    const std::uint64_t id = ++lastIdentifier_;
    toast.identifier = id;
    // The box and the duration are taken before `toast` is moved into the record on the next
    // lines.
    auto box = makeToastBox(toast, view.bounds().size);
    const double duration = toast.duration;
    entries_.push_back(Entry{view.weak(), std::move(toast), std::move(completion), std::move(box)});
    view.setNeedsDisplay();
    // A negative duration counts as 0. Even then the removal goes through the main queue rather
    // than being made here. A duration of 2.5 becomes 2,500,000,000 nanoseconds.
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(0.0, duration)));
    // Only the identifier is captured, so the task keeps neither the view nor the record alive. If
    // the toast was tapped away earlier, `remove` finds nothing and returns.
    DispatchQueue::main().asyncAfter(delay, [id] { ToastCenter::shared().remove(id, false); });
    return id;
}

void ToastCenter::remove(std::uint64_t identifier, bool tapped) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [identifier](auto& e) { return e.toast.identifier == identifier; });
    if (found == entries_.end()) return;
    // The record is moved out and erased before the completion is called. The completion may then
    // show or hide toasts, which changes `entries_`, without disturbing this call, and it can run
    // only once.
    Entry entry = std::move(*found);
    entries_.erase(found);
    if (auto* v = static_cast<View*>(entry.view.get())) v->setNeedsDisplay();
    if (entry.completion) entry.completion(tapped);
}

std::vector<Toast> ToastCenter::toastsOn(const View* view) const {
    std::vector<Toast> result;
    // Records are appended in `add`, so walking the list from the start gives oldest first.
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

// Computed afresh from the view's current bounds and safe area, with the same call that
// `drawToasts` uses, so the answer matches what is drawn.
std::optional<Rect> ToastCenter::frameOfToast(std::uint64_t identifier) const {
    for (auto& e : entries_) {
        if (e.toast.identifier != identifier) continue;
        auto* view = static_cast<View*>(e.view.get());
        if (view == nullptr) return std::nullopt;
        return placed(e.box->frame().size, *view, e.toast.position, e.toast.center, e.toast.style.verticalPadding);
    }
    return std::nullopt;
}

bool ToastCenter::tapToast(std::uint64_t identifier) {
    // With tap-to-dismiss off the toast stays and false is returned, the same answer as for an
    // unknown identifier.
    if (!tapToDismiss_) return false;
    bool present = std::any_of(entries_.begin(), entries_.end(), [identifier](auto& e) { return e.toast.identifier == identifier; });
    if (present) remove(identifier, true);
    return present;
}

void ToastCenter::hideAllToasts(const View* view, IncludeActivity includeActivity) {
    // The identifiers are collected first because `remove` erases from `entries_` and runs
    // completions that may change it too. A toast that a completion adds meanwhile is not in the
    // list and stays.
    std::vector<std::uint64_t> ids;
    for (auto& e : entries_) {
        if (e.view.get() == view) ids.push_back(e.toast.identifier);
    }
    for (auto id : ids) remove(id, false);
    if (includeActivity == IncludeActivity::yes) hideToastActivity(view);
}

void ToastCenter::makeToastActivity(View& view, ToastPosition position) {
    requireMainThread("ToastCenter::makeToastActivity");
    addActivity(view, ToastActivity{position, std::nullopt, defaultStyle_});
}

void ToastCenter::makeToastActivity(View& view, Point center) {
    requireMainThread("ToastCenter::makeToastActivity");
    addActivity(view, ToastActivity{ToastPosition::center, center, defaultStyle_});
}

void ToastCenter::addActivity(View& view, ToastActivity activity) {
    // A second request is ignored, including its position and style; to move an indicator, hide it
    // first.
    if (activityOf(&view) != nullptr) return;
    // A record whose view has gone is dropped here, so the list does not grow with dead views.
    std::erase_if(activities_, [](const ActivityEntry& e) { return !e.view; });
    auto box = makeActivityBox(activity.style);
    activities_.push_back(ActivityEntry{view.weak(), std::move(activity), std::move(box)});
    view.setNeedsDisplay();
}

void ToastCenter::hideToastActivity(const View* view) {
    requireMainThread("ToastCenter::hideToastActivity");
    // The caller's pointer is const, so the view to redraw is taken from the record. It stays null
    // when nothing matched, and then no redraw is asked for.
    View* shownOn = nullptr;
    std::erase_if(activities_, [view, &shownOn](const ActivityEntry& e) {
        if (e.view.get() != view) return false;
        shownOn = static_cast<View*>(e.view.get());
        return true;
    });
    if (shownOn != nullptr) shownOn->setNeedsDisplay();
}

const ToastCenter::ActivityEntry* ToastCenter::activityOf(const View* view) const {
    // A null argument is refused here because records of views that are gone would otherwise match
    // it.
    if (view == nullptr) return nullptr;
    for (auto& e : activities_) {
        if (e.view.get() == view) return &e;
    }
    return nullptr;
}

std::optional<ToastActivity> ToastCenter::toastActivityOn(const View* view) const {
    if (const ActivityEntry* entry = activityOf(view)) return entry->activity;
    return std::nullopt;
}

std::optional<Rect> ToastCenter::frameOfToastActivity(const View* view) const {
    const ActivityEntry* entry = activityOf(view);
    // A record is found only for a non-null view, which is why `view` can be dereferenced below.
    if (entry == nullptr) return std::nullopt;
    return placed(entry->box->frame().size, *view, entry->activity.position, entry->activity.center,
                  entry->activity.style.verticalPadding);
}

void ToastCenter::drawToasts(const View& view, Canvas& canvas) const {
    if (entries_.empty() && activities_.empty()) return;
    if (const ActivityEntry* entry = activityOf(&view)) {
        // The optional can be read directly: `activityOf` has just found a record for this view,
        // so a frame exists.
        rendering::drawDetached(*entry->box, canvas, frameOfToastActivity(&view)->origin);
    }
    for (auto& e : entries_) {
        if (e.view.get() != &view) continue;
        const Rect frame = placed(e.box->frame().size, view, e.toast.position, e.toast.center, e.toast.style.verticalPadding);
        rendering::drawDetached(*e.box, canvas, frame.origin);
    }
}

// `lastIdentifier_` is kept on purpose of uniqueness: delayed removals from before the reset may
// still run and must not match a new toast. Completions of the cleared toasts are not called.
void ToastCenter::resetForTesting() {
    entries_.clear();
    activities_.clear();
    defaultStyle_ = ToastStyle();
    tapToDismiss_ = true;
}

}  // namespace platform
