#pragma once
// One corner handle of the crop rectangle: an 80-point square centred on the rectangle's corner
// that draws a thick white L (one arm per line direction) and carries the corner's pan gesture.
//
// Thread: main queue only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/View.hpp"

#include <vector>

namespace norvalix {

// The direction of one arm of a corner mark, in screen coordinates (y grows downwards).
enum class LineDirection { up, down, left, right };
platform::Point unitVector(LineDirection direction);

class CropControlCorner : public platform::View {
public:
    explicit CropControlCorner(std::vector<LineDirection> lineDirections);

    const std::vector<LineDirection>& lineDirections() const { return lineDirections_; }

    // For each direction, a 10-point white line from the centre a third of the width along it.
    void draw(platform::Canvas& canvas, const platform::Rect& rect) const override;

private:
    std::vector<LineDirection> lineDirections_;
};

}  // namespace norvalix
