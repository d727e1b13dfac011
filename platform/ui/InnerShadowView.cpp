/*
 * Paints an inner shadow as thin translucent strips laid parallel to each chosen edge, fainter
 * with depth and clipped to the rounded outline. The setters only store values and flag a change;
 * `draw` clamps or replaces odd ones when it reads them.
 */
#include "platform/ui/InnerShadowView.hpp"

#include "platform/graphics/Canvas.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

InnerShadowView::InnerShadowView() : InnerShadowView(Rect{}) {}

InnerShadowView::InnerShadowView(Rect frame) : View(frame) {
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
}

void InnerShadowView::draw(Canvas& canvas, const Rect& rect) const {
    double opacity = std::clamp(shadowOpacity_, 0.0, 1.0) * std::clamp(shadowColor_.alpha, 0.0, 1.0);
    unsigned edges = static_cast<unsigned>(edges_);
    // Negated so that a NaN opacity, which passes through the clamps, also stops here.
    if (!(opacity > 0) || edges == 0 || rect.isEmpty()) return;
    // Half the radius is the spread, at least 0.25 so the division below never meets zero. The
    // default radius 3 gives sigma 1.5 and reach 4.5, hence nine bands; at depth 1.5 the falloff
    // is about 0.61.
    double sigma = std::max(0.25, std::isfinite(shadowRadius_) ? shadowRadius_ / 2 : 0.25);
    double reach = std::min(3 * sigma, std::max(rect.width(), rect.height()));
    canvas.save();
    canvas.clip(cornerRadius_ > 0 ? Path::roundedRect(rect, cornerRadius_) : Path::rect(rect));
    // Bands half a point deep, each as dark as a gaussian falloff at its depth.
    constexpr double band = 0.5;
    for (double depth = 0; depth < reach; depth += band) {
        double a = opacity * std::exp(-(depth * depth) / (2 * sigma * sigma));
        canvas.setFillColor(shadowColor_.withAlpha(a));
        if (edges & static_cast<unsigned>(ShadowEdges::top)) canvas.fillRect(Rect{rect.minX(), rect.minY() + depth, rect.width(), band});
        if (edges & static_cast<unsigned>(ShadowEdges::bottom)) {
            canvas.fillRect(Rect{rect.minX(), rect.maxY() - depth - band, rect.width(), band});
        }
        if (edges & static_cast<unsigned>(ShadowEdges::left)) canvas.fillRect(Rect{rect.minX() + depth, rect.minY(), band, rect.height()});
        if (edges & static_cast<unsigned>(ShadowEdges::right)) {
            canvas.fillRect(Rect{rect.maxX() - depth - band, rect.minY(), band, rect.height()});
        }
    }
    canvas.restore();
}

}  // namespace platform
