#pragma once
// The crop rectangle: a white-bordered rectangle that clips to its bounds, with a corner handle
// at each corner. Dragging a handle resizes the rectangle symmetrically about its centre (its
// superview keeps it centred); the size lives only in the width and height constraint constants:
// 280 x 140 after building and after each reset, the dragged size afterwards, at least 60 x 60,
// at most the superview's width and its height less 160.
//
// Thread: main queue only.
//
//   auto control = std::make_shared<norvalix::CropControl>();
//   overlay->addSubview(control);
//   control->resetCropFrame();
#include "Camera Overlay/CropControlCorner.hpp"

#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>

namespace norvalix {

class CropControl : public platform::View, public platform::GestureRecognizerDelegate {
public:
    CropControl();

    std::shared_ptr<platform::LayoutConstraint> widthConstraint() const { return widthConstraint_; }
    std::shared_ptr<platform::LayoutConstraint> heightConstraint() const { return heightConstraint_; }
    platform::Point initialTouchOffset() const { return initialTouchOffset_; }
    platform::Size maxEdges() const { return maxEdges_; }
    platform::EdgeInsets cornersBorderMovement() const { return {80, 0, 80, 0}; }
    static constexpr double cornerLength = 40;
    const platform::GestureRecognizer* currentGestureRecognizer() const { return currentGestureRecognizer_; }
    const std::vector<std::shared_ptr<CropControlCorner>>& corners() const { return corners_; }

    // Told the state of each drag event, after the size is set.
    std::function<void(platform::GestureRecognizerState)> panStateCallback;
    // Told the bottom-centre of the centred rectangle whenever its frame may have changed.
    std::function<void(platform::Point)> cropFrameDidChangedCallback;

    // Back to 280 x 140.
    void resetCropFrame();
    void notifyCropFrameChanged();
    // The action of the handles' pan recognisers.
    void cornerMoved(platform::GestureRecognizer& recognizer);

    // A drag begins only while the control takes user interaction.
    bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
    // The first handle (in the order added) that holds the point and takes interaction, else none.
    platform::View* hitTest(platform::Point point) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::LayoutConstraint> widthConstraint_;
    std::shared_ptr<platform::LayoutConstraint> heightConstraint_;
    platform::Point initialTouchOffset_{};
    platform::GestureRecognizer* currentGestureRecognizer_ = nullptr;
    platform::Size maxEdges_{};
    std::vector<std::shared_ptr<CropControlCorner>> corners_;
};

}  // namespace norvalix
