#pragma once
// How a camera frame becomes the image that the camera screen uploads for recognition: turned
// upright for the interface orientation, cut to the crop rectangle, scaled down to the largest
// width allowed (when it is wider) and passed through the tonal filter, in that order. The
// camera screen prepares every frame with `prepareFrame` and then encodes the result as JPEG;
// the frame-preparation benchmark runs the same function.
//
// Pure functions: they keep no state and change nothing they are given. Any thread: the crop
// overlay's `cropImage` reads, off the main queue, the copy of its rectangle that the main
// queue keeps (CropControlOverlay.hpp).
//
//   const norvalix::PreparedFrame prepared =
//       norvalix::prepareFrame(frame, orientation, {overlay.get(), container.get()}, filter);
//   if (prepared.image) upload(prepared.image->jpegData(0.6));
#include "Classes/Camera/Image+Resize.hpp"
#include "Classes/Camera/TonalFilter.hpp"

#include "platform/ui/View.hpp"

#include <optional>

namespace norvalix {

class CropControlOverlay;

// The crop rectangle of a frame: the overlay's rectangle, and the view in which the frame is
// shown (the camera screen's crop container), whose coordinates the rectangle is mapped from.
struct FrameCrop {
    const CropControlOverlay* overlay = nullptr;
    const platform::View* shownIn = nullptr;
};

struct FrameLimits {
    // The widest upload, in points: a wider cut is scaled down to it, keeping its aspect.
    double maximumWidth = 800.0;
};

struct PreparedFrame {
    enum class Outcome {
        prepared,
        // The frame could not be turned (it has no pixels): nothing to upload.
        notRotated,
        // The crop rectangle gave nothing of the turned frame: nothing to upload.
        notCropped,
    };
    Outcome outcome = Outcome::prepared;
    // The image to upload (prepared only): upright, cut, scaled, filtered. It is the cut
    // unscaled when the scaling gave nothing, unfiltered when the filter did.
    ImageRef image;
    // Set when the cut was wider than the limit: by how much it was scaled, in percent
    // (limit / width × 100).
    std::optional<double> rescalingPercentage;
    // The scaling gave nothing: the cut went on at its own size.
    bool scalingFailed = false;
};

// One frame prepared for upload. `interfaceOrientation` is the status-bar orientation's raw
// value (rotationDegrees); the cut keeps the frame's pixels as they are (no resampling) for
// the quarter turns that every orientation gives.
PreparedFrame prepareFrame(const ImageRef& frame, int interfaceOrientation, const FrameCrop& crop,
                           const TonalFilter& filter, const FrameLimits& limits = {});

// The degrees a frame is turned by for a status-bar orientation (raw value): 90 for portrait
// and for an orientation not known yet, -90 upside down, 0 for 3 and 180 for 4.
double rotationDegrees(int interfaceOrientation);

// The image drawn turned by `degrees` (clockwise as shown), on a canvas of its rotated bounding
// box, scale 1, orientation up; quarter turns move whole pixels without resampling. Nothing
// without pixels.
ImageRef rotatedImage(const ImageRef& image, double degrees);

}  // namespace norvalix
