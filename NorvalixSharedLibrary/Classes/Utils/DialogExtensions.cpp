/*
 * Puts messages, questions, spinners and an edge shadow on a view controller. Alerts are presented
 * by the controller, while toasts, spinners and the shadow go into its view and are not shown when
 * it has none. Spinner and shadow share one pinning helper, which works only after the view has
 * been added to its superview. Messages and the destructive label are shown as passed in; the
 * failure title, OK and Cancel are localised here.
 */
#include "Classes/Utils/DialogExtensions.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/ui/InnerShadowView.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/View.hpp"

#include <optional>
#include <utility>

namespace norvalix {

namespace {

constexpr double toastDuration = 2.5;

// Pins `view` to its superview's top, left and right edges and to its bottom margin.
void pinToSuperviewAboveBottomMargin(platform::View& view) {
    platform::View* superview = view.superview();
    if (!superview) return;
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    // Otherwise the autoresizing mask would become constraints of its own and conflict with the
    // four below.
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activate({
        LayoutConstraint::make(&view, LayoutAttribute::top, LayoutRelation::equal, superview, LayoutAttribute::top),
        LayoutConstraint::make(&view, LayoutAttribute::left, LayoutRelation::equal, superview, LayoutAttribute::left),
        LayoutConstraint::make(&view, LayoutAttribute::right, LayoutRelation::equal, superview, LayoutAttribute::right),
        LayoutConstraint::make(&view, LayoutAttribute::bottom, LayoutRelation::equal, superview,
                               LayoutAttribute::bottomMargin),
    });
}

// The indicator is returned without being started: the caller starts and stops it. When the
// controller has no view the result is still an object, attached to nothing, so callers need no
// null check.
std::shared_ptr<platform::ActivityIndicatorView> makeActivityIndicator(platform::ViewController& receiver,
                                                                       platform::Color background,
                                                                       std::optional<platform::Color> spinner) {
    auto indicator = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::whiteLarge);
    platform::View* view = receiver.view();
    if (!view) return indicator;
    indicator->setFrame(view->frame());
    indicator->layer().setBackgroundColor(background);
    indicator->setCenter(view->center());
    // Stopping is enough to clear the screen of both spinner and background, without removing the
    // view.
    indicator->setHidesWhenStopped(true);
    indicator->setColor(spinner);
    view->addSubview(indicator);
    // Comes after `addSubview`, since the helper returns early for a view without a superview.
    pinToSuperviewAboveBottomMargin(*indicator);
    return indicator;
}

}  // namespace

// A toast ignores `isFailure` and never calls `completion`, so a caller that has to continue after
// the message needs the alert. There `completion` runs when OK is tapped, not when the alert
// appears.
void showMessage(platform::ViewController& receiver, const std::string& message, bool toast, bool isFailure,
                 std::function<void()> completion) {
    if (toast) {
        platform::View* view = receiver.view();
        if (!view) return;
        auto& toasts = platform::ToastCenter::shared();
        toasts.makeToast(*view, message, toastDuration, platform::ToastPosition::center, std::nullopt, nullptr,
                         toasts.defaultStyle());
        return;
    }
    // Stays empty for an ordinary message, which then shows without a title.
    std::optional<std::string> title;
    if (isFailure) title = localized("COMMON_ALERT");
    auto alert = platform::AlertController::make(title, message, platform::AlertControllerStyle::alert);
    alert->addAction(platform::AlertAction::make(localized("COMMON_OK"), platform::AlertActionStyle::defaultStyle,
                                                 [completion = std::move(completion)](platform::AlertAction&) {
                                                     // Calling an empty `std::function` throws, so a
                                                     // caller may leave the completion out only because
                                                     // of this test.
                                                     if (completion) completion();
                                                 }));
    receiver.presentViewController(alert, true);
}

// Returns once the alert is handed over for presentation; the answer arrives later through one of
// the two callbacks, either of which may be empty. Whatever the callbacks capture has to stay
// valid until then.
void showPrompt(platform::ViewController& receiver, const std::string& message, const std::string& destructiveLabel,
                std::function<void()> onDestructiveClick, std::function<void()> onCancelClick) {
    auto alert = platform::AlertController::make(std::nullopt, message, platform::AlertControllerStyle::alert);
    alert->addAction(platform::AlertAction::make(destructiveLabel, platform::AlertActionStyle::destructive,
                                                 [action = std::move(onDestructiveClick)](platform::AlertAction&) {
                                                     if (action) action();
                                                 }));
    alert->addAction(platform::AlertAction::make(localized("COMMON_CANCEL"), platform::AlertActionStyle::cancel,
                                                 [action = std::move(onCancelClick)](platform::AlertAction&) {
                                                     if (action) action();
                                                 }));
    receiver.presentViewController(alert, true);
}

// White level 0 with alpha 0.3 is a translucent black, which dims the content behind the spinner.
std::shared_ptr<platform::ActivityIndicatorView> createActivityIndicator(platform::ViewController& receiver) {
    // The large white style's own spinner colour.
    return makeActivityIndicator(receiver, platform::Color::white(0, 0.3), std::nullopt);
}

// Leaves the content undimmed, so the spinner brings its own red (220, 63, 89) to stand out.
std::shared_ptr<platform::ActivityIndicatorView> createClearActivityIndicator(platform::ViewController& receiver) {
    return makeActivityIndicator(receiver, platform::Color::clear(), colorFrom("#DC3F59"));
}

void addBottomEdgeShadow(platform::ViewController& receiver) {
    platform::View* view = receiver.view();
    if (!view) return;
    // Makes repeated calls harmless: a second shadow would darken the edge further. Only direct
    // subviews are searched, and an inner shadow view found there counts whoever added it.
    for (const auto& subview : view->subviews()) {
        if (dynamic_cast<const platform::InnerShadowView*>(subview.get())) return;
    }
    auto shadow = std::make_shared<platform::InnerShadowView>(view->frame());
    shadow->setShadowEdges(platform::ShadowEdges::bottom);
    shadow->setShadowCornerRadius(0);
    shadow->setShadowOpacity(0.5);
    view->addSubview(shadow);
    // The constraints take over from the initial frame, so the shadow follows later size changes
    // of the view.
    pinToSuperviewAboveBottomMargin(*shadow);
}

}  // namespace norvalix
