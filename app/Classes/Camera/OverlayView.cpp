/*
 * Shows a new set of boxes by fading out the views kept in boxViews_, emptying that list, then
 * building one bordered subview per box and springing them in by rising right edge.
 * addBoxWithFrame both adds the subview and records it, so the next displayBoxes call can find it;
 * removeBox only animates and detaches, and leaves the list to its caller. The frame is read
 * during the call, so the view needs its size beforehand.
 */
#include "Classes/Camera/OverlayView.hpp"

#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norvalix {

namespace {
// A missing key counts as 0, so a box without "xmax" sorts first.
double value(const OverlayView::Box& box, const char* key) {
    auto it = box.find(key);
    return it == box.end() ? 0 : it->second;
}
}  // namespace

OverlayView::OverlayView() { setTranslatesAutoresizingMaskIntoConstraints(false); }

void OverlayView::displayBoxes(std::vector<Box> boxes, std::function<void()> completionCallback) {
    for (const auto& box : boxViews_) removeBox(box);
    boxViews_.clear();
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const Box& a, const Box& b) { return value(a, "xmax") < value(b, "xmax"); });
    // Fractions scale the truncated size: at width 320.5, xmin 0.1 and xmax 0.3 give x 32 and
    // width 64.
    const double width = std::trunc(frame().size.width);
    const double height = std::trunc(frame().size.height);
    double totalDelay = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        // One multiplication per box: summing 0.04s would drift.
        totalDelay = static_cast<double>(i + 1) * 0.04;
        const double xmin = value(box, "xmin"), xmax = value(box, "xmax");
        const double ymin = value(box, "ymin"), ymax = value(box, "ymax");
        addBoxWithFrame({xmin * width, ymin * height, (xmax - xmin) * width, (ymax - ymin) * height}, totalDelay);
    }
    // Three boxes give 0.12 + 1.2 = 1.32, cut to 1 s; 25 give 2.2, cut to 2 s.
    const double seconds = boxes.empty() ? 1.0 : std::floor(totalDelay + 0.2 + 1.0);
    if (!completionCallback) return;
    platform::DispatchQueue::main().asyncAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)),
        std::move(completionCallback));
}

void OverlayView::addBoxWithFrame(const platform::Rect& boxFrame, double delay) {
    auto box = std::make_shared<platform::View>(boxFrame);
    box->setBackgroundColor(platform::Color::clear());
    box->setBorderColor(platform::Color::rgba(1, 1, 1, 1));
    box->setBorderWidth(2);
    box->setAlpha(0);
    // The start state, transparent and half as large again, must be set before animate, which runs
    // to the values in its block.
    box->setTransform(platform::AffineTransform::scale(1.5, 1.5));
    addSubview(box);
    boxViews_.push_back(box);
    platform::View::animate(0.2, delay, 0.5, 0.5, platform::AnimationOptions::allowUserInteraction, [box] {
        box->setAlpha(1);
        box->setTransform(platform::AffineTransform::identity());
    });
}

void OverlayView::removeBox(const std::shared_ptr<platform::View>& box) {
    platform::View::animate(
        0.075,
        [box] {
            box->setAlpha(0);
            box->setTransform(platform::AffineTransform::scale(0.1, 0.1));
        },
        [box](bool) { box->removeFromSuperview(); });
}

}  // namespace norvalix
