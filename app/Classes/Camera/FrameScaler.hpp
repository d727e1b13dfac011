#pragma once
// The high-quality downscale of a camera frame before recognition: a separable resampling of
// the premultiplied pixels with a tent (linear) filter whose width follows the reduction, so that
// every source pixel counts towards the result (no aliasing when the frame shrinks) and a
// reduction close to 1 stays sharp. It does in a few milliseconds what the graphics layer's
// best filter does in several times that, at one frame a second on the image queue.
//
// Edges are padded (the border pixels keep their colour). The result is upright, at the
// receiver's scale, `size` points large (whole pixels, a fraction rounded up).
// Pure function; any thread.
//
//   auto upload = norvalix::scaledFrame(cut, {800, 400});
#include "Classes/Camera/Image+Resize.hpp"
#include "Classes/Camera/TonalFilter.hpp"

namespace norvalix {

// Nothing for a size without pixels or an image without pixels.
ImageRef scaledFrame(const ImageRef& image, platform::Size size);

// The same scaling with `filter` applied to each pixel as it is made: exactly
// filter.apply(scaledFrame(image, size)) (scale 1, orientation up), without a second pass over
// the pixels. The camera screen prepares its frames so.
ImageRef scaledFrame(const ImageRef& image, platform::Size size, const TonalFilter& filter);

}  // namespace norvalix
