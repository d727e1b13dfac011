/*
 * Draws a corner mark as one stroke per arm, each running from the view's centre along the unit
 * vector of its direction.
 */
#include "Camera Overlay/CropControlCorner.hpp"

#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/Path.hpp"

namespace norvalix {

platform::Point unitVector(LineDirection direction) {
    switch (direction) {
        case LineDirection::up: return {0, -1};
        case LineDirection::down: return {0, 1};
        case LineDirection::left: return {-1, 0};
        case LineDirection::right: return {1, 0};
    }
    // Reached only by a value outside the four enumerators; the zero vector then gives an arm of
    // no length.
    return {0, 0};
}

CropControlCorner::CropControlCorner(std::vector<LineDirection> lineDirections)
    : lineDirections_(std::move(lineDirections)) {}

void CropControlCorner::draw(platform::Canvas& canvas, const platform::Rect&) const {
    const platform::Rect b = bounds();
    const platform::Point centre{b.width() / 2, b.height() / 2};
    // In an 80-point handle the centre is (40, 40) and an arm is about 26.7 long, so the right arm
    // ends near x = 66.7.
    const double length = b.width() / 3;
    canvas.save();
    canvas.setStrokeColor(platform::Color::rgba(1, 1, 1, 1));
    canvas.setLineWidth(10);
    for (LineDirection direction : lineDirections_) {
        const platform::Point v = unitVector(direction);
        platform::Path line;
        line.moveTo(centre).lineTo({centre.x + v.x * length, centre.y + v.y * length});
        canvas.strokePath(line);
    }
    canvas.restore();
}

}  // namespace norvalix
