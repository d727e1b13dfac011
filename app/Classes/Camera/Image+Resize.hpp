#pragma once
// Image operations of the camera's recognition flow: crop by a rectangle, redraw upright, resize
// honouring the orientation, and resize into bounds by aspect fit or fill. They work on the
// graphics layer's images (cairo underneath) with the drawing conventions of a bitmap context
// whose y axis points up: a transform given here is in those coordinates, and an image drawn
// into a rectangle has its top row at the rectangle's upper edge.
//
// Sizes and rectangles are in points; pixel sizes follow from the image's scale. A null result
// is "no image". Pure functions of their arguments: any thread (the camera calls them on its
// image queue).
//
//   auto upright = norvalix::fixOrientation(frame);             // the same object when already up
//   auto cut = norvalix::croppedImage(upright, {0, 96, 800, 400});
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/View.hpp"

#include <memory>

namespace norvalix {

using ImageRef = std::shared_ptr<const platform::Image>;

// The stored pixels inside `bounds` x scale (scale at least 1), the rectangle moved out to whole
// pixels and cut to the image; nothing when it does not meet the image. The result has the
// receiver's scale and orientation up, whatever the receiver's orientation.
ImageRef croppedImage(const ImageRef& image, const platform::Rect& bounds);

// The image redrawn upright at its size in points (truncated to whole pixels), scale 1; the
// receiver itself when it is already up.
ImageRef fixOrientation(const ImageRef& image);

// The image drawn upright at `newSize` points: (newSize x scale) pixels, the receiver's scale,
// orientation up. Nothing for a size without pixels.
ImageRef resizedImage(const ImageRef& image, platform::Size newSize, platform::InterpolationQuality quality);

// The stored pixels drawn through `transform` into a bitmap of CGRectIntegral(newSize x scale)
// pixels, into (0, 0, height, width) when `drawTransposed`, else the whole bitmap. The receiver's
// scale, orientation up. Nothing for a size without pixels.
ImageRef resizedImage(const ImageRef& image, platform::Size newSize, const platform::AffineTransform& transform,
                      bool drawTransposed, platform::InterpolationQuality quality);

// The transform that turns the stored pixels upright within `newSize`.
platform::AffineTransform transformForOrientation(const platform::Image& image, platform::Size newSize);

// The image scaled to fit (scaleAspectFit) or to fill (scaleAspectFill) `bounds`; any other mode
// throws std::invalid_argument("Unsupported content mode: <n>"), which nothing catches.
ImageRef resizedImageWithContentMode(const ImageRef& image, platform::ContentMode contentMode,
                                     platform::Size bounds, platform::InterpolationQuality quality);

}  // namespace norvalix
