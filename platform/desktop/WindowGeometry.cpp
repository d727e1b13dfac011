/*
 * Answers geometry questions from its arguments and the view tree alone, and keeps nothing between
 * calls. The sizing functions are plain arithmetic. The placement walks from a view up through its
 * superviews, narrowing one visible rectangle and multiplying one opacity, all in window
 * coordinates.
 */
#include "platform/desktop/WindowGeometry.hpp"

#include "platform/ui/ScrollView.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>

namespace platform::desktop {

Size windowSizeForIdiom(UserInterfaceIdiom idiom) {
    if (idiom == UserInterfaceIdiom::pad) return {1024, 1366};
    return {390, 844};
}

double scaleToFit(Size content, Size available) {
    if (content.width <= 0 || content.height <= 0 || available.width <= 0 || available.height <= 0) return 1;
    // Content of 390 x 844 in 1920 x 633 gives min(1, 4.92, 0.75) = 0.75.
    return std::min({1.0, available.width / content.width, available.height / content.height});
}

std::optional<ViewPlacement> placementInWindow(const View& view, const Window& window) {
    if (view.window() != &window) return std::nullopt;
    ViewPlacement placement;
    placement.frame = view.convertRectTo(view.bounds(), nullptr);
    Rect visible = placement.frame.intersection(window.bounds());
    bool shown = true;
    double alpha = 1;
    for (const View* v = &view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) shown = false;
        alpha *= v->alpha();
        // A view's own clipping cuts its children, not itself, and the window's bounds were
        // already applied before the loop.
        if (v == &view || v == &window) continue;
        if (dynamic_cast<const ScrollView*>(v) || v->clipsToBounds()) {
            visible = visible.intersection(v->convertRectTo(v->bounds(), nullptr));
        }
    }
    placement.visible = visible;
    placement.alpha = alpha;
    placement.shown = shown && !visible.isEmpty();
    return placement;
}

}  // namespace platform::desktop
