/*
 * Builds the crop rectangle with its four handles and turns drags into a new size. The handles'
 * pan recognisers all lead to cornerMoved, which derives the width and height from the handle's
 * distance to the centre, writes them to the two constraints and reports the result through the
 * callbacks. The upper limits come from the superview's size, which layoutSubviews records in
 * maxEdges_; until a height above 0 is recorded, no position is reported and a dragged distance is
 * not applied.
 */
#include "Camera Overlay/CropControl.hpp"

#include <cmath>

namespace norvalix {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

CropControl::CropControl() {
    setFrame({});
    setBackgroundColor(platform::Color::clear());
    setBorderColor(platform::Color::rgba(1, 1, 1, 1));
    setBorderWidth(1.0);
    // Cuts each handle to the quarter that lies inside the rectangle. The inward arms start on the
    // corner itself, so half of their thickness shows along the border.
    setClipsToBounds(true);
    setTranslatesAutoresizingMaskIntoConstraints(false);

    struct CornerSpec {
        LayoutAttribute vertical;
        LayoutAttribute horizontal;
        std::vector<LineDirection> arms;
    };
    const CornerSpec specs[] = {
        {LayoutAttribute::top, LayoutAttribute::left, {LineDirection::down, LineDirection::right}},
        {LayoutAttribute::top, LayoutAttribute::right, {LineDirection::down, LineDirection::left}},
        {LayoutAttribute::bottom, LayoutAttribute::left, {LineDirection::up, LineDirection::right}},
        {LayoutAttribute::bottom, LayoutAttribute::right, {LineDirection::up, LineDirection::left}},
    };
    std::vector<std::shared_ptr<LayoutConstraint>> pins;
    for (const auto& spec : specs) {
        auto corner = std::make_shared<CropControlCorner>(spec.arms);
        corner->setBackgroundColor(platform::Color::clear());
        corner->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(corner);
        // The handle reaches cornerLength beyond each of its two edges: its centre is the corner.
        const double vertical = spec.vertical == LayoutAttribute::top ? -cornerLength : cornerLength;
        const double horizontal = spec.horizontal == LayoutAttribute::left ? -cornerLength : cornerLength;
        pins.push_back(LayoutConstraint::make(corner.get(), spec.vertical, LayoutRelation::equal, this, spec.vertical,
                                              1, vertical));
        pins.push_back(LayoutConstraint::make(corner.get(), spec.horizontal, LayoutRelation::equal, this,
                                              spec.horizontal, 1, horizontal));
        // With a side of 80 and an offset of 40 the handle is centred on the corner: the top-left
        // one runs from -40 to 40 on both axes, and the bottom-right one ends 40 past the right
        // and bottom edges.
        pins.push_back(LayoutConstraint::make(corner.get(), LayoutAttribute::width, LayoutRelation::equal,
                                              2 * cornerLength));
        pins.push_back(LayoutConstraint::make(corner.get(), LayoutAttribute::height, LayoutRelation::equal,
                                              2 * cornerLength));
        auto pan = std::make_shared<platform::PanGestureRecognizer>();
        pan->setDelegate(this);
        // The control owns the handle and the handle its recogniser, so a strong reference back to
        // the control would close an ownership cycle. Once the control is gone, the handler does
        // nothing.
        platform::WeakResponder weakSelf = weak();
        pan->addHandler([weakSelf](platform::GestureRecognizer& recognizer) {
            if (auto* self = dynamic_cast<CropControl*>(weakSelf.get())) self->cornerMoved(recognizer);
        });
        corner->addGestureRecognizer(pan);
        corners_.push_back(corner);
    }
    // Activated together after the loop, when every handle is already a subview and so shares a
    // view tree with the control it is pinned to.
    LayoutConstraint::activate(pins);

    widthConstraint_ = LayoutConstraint::make(this, LayoutAttribute::width, LayoutRelation::equal, 7 * cornerLength);
    // Below required priority, so that a required constraint can win over the chosen size instead
    // of conflicting with it. The same holds for the height.
    widthConstraint_->setPriority(platform::LayoutPriority::defaultHigh);
    heightConstraint_ =
        LayoutConstraint::make(this, LayoutAttribute::height, LayoutRelation::equal, 3.5 * cornerLength);
    heightConstraint_->setPriority(platform::LayoutPriority::defaultHigh);
    LayoutConstraint::activate({widthConstraint_, heightConstraint_});
}

void CropControl::resetCropFrame() {
    widthConstraint_->setConstant(7 * cornerLength);
    heightConstraint_->setConstant(3.5 * cornerLength);
    if (superview()) superview()->setNeedsLayout();
    notifyCropFrameChanged();
}

// The bottom edge is worked out from the height constant, not from the frame, which may not have
// been laid out yet. It relies on the control being centred in its superview: with a superview 700
// high and a constant of 140, the rectangle runs from 280 to 420, and (700 + 140) / 2 = 420.
void CropControl::notifyCropFrameChanged() {
    if (maxEdges_.height <= 0) return;
    if (cropFrameDidChangedCallback) {
        cropFrameDidChangedCallback({center().x, (maxEdges_.height + heightConstraint_->constant()) / 2});
    }
}

void CropControl::cornerMoved(platform::GestureRecognizer& recognizer) {
    auto* corner = dynamic_cast<CropControlCorner*>(recognizer.view());
    if (corner == nullptr) return;
    const auto state = recognizer.state();
    // One handle leads at a time. A drag that begins on another handle takes over, and from then
    // on the earlier recogniser's events, its end included, are dropped here.
    if (currentGestureRecognizer_ != nullptr && currentGestureRecognizer_ != &recognizer &&
        state != platform::GestureRecognizerState::began) {
        return;
    }
    const double w = frame().size.width;
    const double h = frame().size.height;
    const platform::Point p = recognizer.locationInView(this);
    switch (state) {
        case platform::GestureRecognizerState::began:
            currentGestureRecognizer_ = &recognizer;
            // The distance from the finger to the handle's centre. Adding it to later touch
            // positions makes the size follow the handle's centre, so grabbing a handle off its
            // middle does not distort the result.
            initialTouchOffset_ = {corner->center().x - p.x, corner->center().y - p.y};
            resetCropFrame();
            break;
        case platform::GestureRecognizerState::changed: break;
        case platform::GestureRecognizerState::ended:
        case platform::GestureRecognizerState::cancelled:
        case platform::GestureRecognizerState::failed:
        // No return here: the last position still sets the size below, and panStateCallback still
        // gets the closing state.
        case platform::GestureRecognizerState::possible: currentGestureRecognizer_ = nullptr; break;
    }
    if (maxEdges_.height > 0) {
        const double minimum = 1.5 * cornerLength;
        const auto border = cornersBorderMovement();
        // The distance from the centre is doubled because both sides move, and its absolute value
        // lets left and right handles share the formula. With a width of 280 and the handle's
        // centre dragged to x = 300, 2 * |300 - 140| gives 320, which stands if the superview is
        // at least that wide. The minimum is applied last, so 60 wins even over a smaller upper
        // limit.
        widthConstraint_->setConstant(
            std::max(std::min(maxEdges_.width, 2 * std::abs(p.x - w / 2 + initialTouchOffset_.x)), minimum));
        heightConstraint_->setConstant(std::max(
            std::min(maxEdges_.height - (border.top + border.bottom), 2 * std::abs(p.y - h / 2 + initialTouchOffset_.y)),
            minimum));
        if (superview()) superview()->setNeedsLayout();
        notifyCropFrameChanged();
        if (panStateCallback) panStateCallback(state);
    }
}

bool CropControl::gestureRecognizerShouldBegin(platform::GestureRecognizer&) { return isUserInteractionEnabled(); }

// The handles are asked directly, without testing the control's own bounds first, because three
// quarters of each handle lie outside them and must still take touches. A point inside the
// rectangle but on no handle gives null.
platform::View* CropControl::hitTest(platform::Point point) {
    for (const auto& subview : subviews()) {
        const platform::Point local = subview->convertPointFrom(point, this);
        if (subview->pointInside(local) && subview->isUserInteractionEnabled()) return subview->hitTest(local);
    }
    return nullptr;
}

void CropControl::layoutSubviews() {
    platform::View* parent = superview();
    if (parent == nullptr) return;
    const platform::Size size = parent->bounds().size;
    // Dragging causes many layout passes with the superview's size unchanged; returning here keeps
    // them from repeating the callback. A recorded height of 0 counts as not yet measured, so the
    // size is then taken again.
    if (maxEdges_.height != 0 && maxEdges_ == size) return;
    maxEdges_ = size;
    notifyCropFrameChanged();
}

}  // namespace norvalix
