#pragma once
// The drawing properties of a view that live on its layer: corners, border, shadow, clipping,
// anchor point and transform. Plain state that a renderer reads; the view owns its layer and
// marks itself for redrawing when a property changes through the view.
//
// Thread: main queue only.
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"

#include <functional>
#include <optional>

namespace platform {

class Layer {
public:
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; changed(); }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; changed(); }
    // None when the layer has no border colour.
    std::optional<Color> borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> color) { borderColor_ = color; changed(); }
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; changed(); }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; changed(); }

    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color) { shadowColor_ = color; changed(); }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; changed(); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; changed(); }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) { shadowRadius_ = radius; changed(); }

    // The point of the bounds (unit coordinates) that the view's center sits on and that the
    // transform turns around. (0.5, 0.5) by default.
    Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Point anchor) { anchorPoint_ = anchor; geometryChanged(); }
    AffineTransform affineTransform() const { return transform_; }
    void setAffineTransform(AffineTransform transform) { transform_ = transform; geometryChanged(); }

    // Wired by the owning view.
    void setChangeHandlers(std::function<void()> onChange, std::function<void()> onGeometry) {
        onChange_ = std::move(onChange);
        onGeometry_ = std::move(onGeometry);
    }

private:
    void changed() { if (onChange_) onChange_(); }
    void geometryChanged() { if (onGeometry_) onGeometry_(); }

    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_;
    std::optional<Color> backgroundColor_;
    bool masksToBounds_ = false;
    std::optional<Color> shadowColor_ = Color::black();
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    Point anchorPoint_{0.5, 0.5};
    AffineTransform transform_{};
    std::function<void()> onChange_;
    std::function<void()> onGeometry_;
};

}  // namespace platform
