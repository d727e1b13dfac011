/*
 * Centres the crop rectangle over the camera view, passes its drag events on to the host's hooks,
 * and cuts the matching part out of a frame. Every layout pass and every change the rectangle
 * reports goes through keepGeometry, which stores a copy of the rectangle's position under a lock.
 * cropImage converts coordinates live on the main thread and uses that copy elsewhere; both ways
 * then share the same scaling from view to image.
 */
#include "Camera Overlay/CropControlOverlay.hpp"

#include "platform/dispatch/Dispatch.hpp"

namespace norvalix {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

CropControlOverlay::CropControlOverlay() : cropControl_(std::make_shared<CropControl>()) {
    setFrame({});
    setBackgroundColor(platform::Color::clear());
    addSubview(cropControl_);
    LayoutConstraint::activate({
        LayoutConstraint::make(cropControl_.get(), LayoutAttribute::centerX, LayoutRelation::equal, this,
                               LayoutAttribute::centerX),
        LayoutConstraint::make(cropControl_.get(), LayoutAttribute::centerY, LayoutRelation::equal, this,
                               LayoutAttribute::centerY),
    });

    // cropControl() shares the control out, so it may outlive this view; its callbacks then find
    // no overlay and do nothing. A strong pointer would also make the two keep each other alive.
    platform::WeakResponder weakSelf = weak();
    cropControl_->panStateCallback = [weakSelf](platform::GestureRecognizerState state) {
        if (auto* self = dynamic_cast<CropControlOverlay*>(weakSelf.get())) self->dragStateChanged(state);
    };
    cropControl_->cropFrameDidChangedCallback = [weakSelf](platform::Point point) {
        auto* self = dynamic_cast<CropControlOverlay*>(weakSelf.get());
        if (self == nullptr) return;
        self->keepGeometry();
        if (self->draggingCallback) self->draggingCallback(point);
    };

    statusLabel_ = std::make_shared<platform::Label>();
    statusLabel_->setMinimumScaleFactor(0.5);
    statusLabel_->setAdjustsFontSizeToFitWidth(true);
    statusLabel_->setTextColor(platform::Color::rgba(1, 1, 1, 1));
    statusLabel_->setFont(platform::Font::systemFont(14));
    statusLabel_->setTextAlignment(platform::TextAlignment::center);
    statusLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(statusLabel_);
    // Its leading and trailing edges are pinned here; its top (5 below the rectangle) is placed
    // in layoutSubviews, since it hangs on a sibling.
    LayoutConstraint::activate({
        LayoutConstraint::make(statusLabel_.get(), LayoutAttribute::leading, LayoutRelation::equal, this,
                               LayoutAttribute::leading, 1, 20),
        LayoutConstraint::make(statusLabel_.get(), LayoutAttribute::trailing, LayoutRelation::equal, this,
                               LayoutAttribute::trailing, 1, -20),
    });

    // The control has not yet recorded a superview height, so this sets the size without calling
    // back.
    cropControl_->resetCropFrame();
}

void CropControlOverlay::layoutSubviews() {
    const platform::Rect control = cropControl_->frame();
    // Clamped so that a negative intrinsic height cannot give the label a negative frame.
    const double height = std::max(statusLabel_->intrinsicContentSize().height, 0.0);
    platform::Rect label = statusLabel_->frame();
    statusLabel_->setFrame({label.origin.x, control.maxY() + 5, label.size.width, height});
    keepGeometry();
}

// The copy is built before the lock is taken, so no view is called while the mutex is held and a
// crop on another thread waits only for an assignment. Without a superview `container` stays null,
// which cropImage never matches because it turns a null view away first.
void CropControlOverlay::keepGeometry() {
    Geometry g;
    g.overlaySize = bounds().size;
    g.inOverlay = cropControl_->convertRectTo(cropControl_->bounds(), this);
    if (platform::View* container = superview()) {
        g.container = container;
        g.containerSize = container->bounds().size;
        g.inContainer = cropControl_->convertRectTo(cropControl_->bounds(), container);
    }
    std::lock_guard lock(geometryMutex_);
    geometry_ = g;
}

void CropControlOverlay::dragStateChanged(platform::GestureRecognizerState state) {
    // Only a completed drag selects a region; a cancelled or failed one calls no hook here. The
    // label's text changes only when the hook is set and returns true.
    if (state == platform::GestureRecognizerState::ended) {
        if (regionSelectedCallback && regionSelectedCallback()) statusLabel_->setText("Shake to cancel!");
    } else if (state == platform::GestureRecognizerState::began) {
        if (draggingBeganCallback) draggingBeganCallback();
    }
}

platform::View* CropControlOverlay::hitTest(platform::Point point) {
    return cropControl_->hitTest(cropControl_->convertPointFrom(point, this));
}

ImageRef CropControlOverlay::cropImage(const ImageRef& image, const platform::View* view) const {
    if (!image || view == nullptr) return nullptr;
    platform::Rect r;
    platform::Size viewSize;
    // Views may be asked for their geometry only on the main thread. Elsewhere just the two views
    // held in the stored copy can be served, and another view gives nothing.
    if (platform::isMainThread()) {
        r = cropControl_->convertRectTo(cropControl_->bounds(), view);
        viewSize = view->bounds().size;
    } else {
        std::lock_guard lock(geometryMutex_);
        if (view == geometry_.container) {
            r = geometry_.inContainer;
            viewSize = geometry_.containerSize;
        } else if (view == this) {
            r = geometry_.inOverlay;
            viewSize = geometry_.overlaySize;
        } else {
            return nullptr;
        }
    }
    // Both sizes are divisors below; before the first layout they can still be 0.
    if (viewSize.width <= 0 || viewSize.height <= 0) return nullptr;
    const double W = image->size().width;
    const double H = image->size().height;
    const bool portrait = W < H;
    // Image units per view point. A 1000 x 2000 frame in a 400 x 700 view gives s = 2.5; 1750 of
    // its height is visible, so (2000 - 1750) / 2 = 125 is hidden above. A 280 x 140 rectangle at
    // (60, 280) then maps to x = 150, y = 125 + 700 = 825, size 700 x 350. A square frame takes
    // the height branch.
    const double s = portrait ? W / viewSize.width : H / viewSize.height;
    const double x = (portrait ? 0 : (W - H * viewSize.width / viewSize.height) / 2) + s * r.origin.x;
    const double y = (portrait ? (H - W * viewSize.height / viewSize.width) / 2 : 0) + s * r.origin.y;
    return croppedImage(fixOrientation(image), {x, y, s * r.size.width, s * r.size.height});
}

}  // namespace norvalix
