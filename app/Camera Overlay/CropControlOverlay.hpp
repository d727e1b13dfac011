#pragma once
// What the camera screen lays over the camera view: the crop rectangle centred in it and a hint
// label below the rectangle. Touches that miss the rectangle's corner handles pass through to
// the views beneath (the camera view's tap to focus). `cropImage` maps the rectangle onto a frame
// shown in a view: the frame is taken as filling the view with its width (portrait frames) or
// its height (otherwise), centred along the other axis.
//
// Thread: main queue, except `cropImage`, which the camera calls on its image queue: it reads a
// copy of the rectangle's geometry that the main queue keeps up to date at every layout.
//
//   auto overlay = std::make_shared<norvalix::CropControlOverlay>();
//   container->addSubview(overlay);              // pinned to the container's edges
//   auto cut = overlay->cropImage(frame, container.get());
#include "Camera Overlay/CropControl.hpp"
#include "Classes/Camera/Image+Resize.hpp"

#include "platform/ui/Label.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace norvalix {

class CropControlOverlay : public platform::View {
public:
    CropControlOverlay();

    const std::shared_ptr<CropControl>& cropControl() const { return cropControl_; }
    const std::shared_ptr<platform::Label>& statusLabel() const { return statusLabel_; }

    // Hooks for a host; the camera screen installs none.
    std::function<bool()> regionSelectedCallback;
    std::function<void()> draggingBeganCallback;
    std::function<void(std::optional<platform::Point>)> draggingCallback;

    // The part of `image` under the rectangle, `view` being where the image is shown (the
    // overlay's superview or the overlay itself off the main queue; any view on it). Nothing when
    // the rectangle misses the image.
    ImageRef cropImage(const ImageRef& image, const platform::View* view) const;

    platform::View* hitTest(platform::Point point) override;
    void layoutSubviews() override;

private:
    void dragStateChanged(platform::GestureRecognizerState state);
    void keepGeometry();

    std::shared_ptr<CropControl> cropControl_;
    std::shared_ptr<platform::Label> statusLabel_;

    // The rectangle in the overlay's and in its superview's coordinates, with their sizes.
    struct Geometry {
        const platform::View* container = nullptr;
        platform::Size containerSize;
        platform::Rect inContainer;
        platform::Size overlaySize;
        platform::Rect inOverlay;
    };
    mutable std::mutex geometryMutex_;
    Geometry geometry_;
};

}  // namespace norvalix
