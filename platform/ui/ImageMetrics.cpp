/*
 * Measures an image and mirrors it for right-to-left layouts; both functions accept null, and
 * mirroring returns a new image, leaving the one passed in alone.
 */
#include "platform/graphics/Image.hpp"
#include "platform/ui/ImageView.hpp"

namespace platform {

Size imageSizeInPoints(const Image* image) { return image ? image->size() : Size{0, 0}; }

std::shared_ptr<const Image> imageFlippedForLayoutDirection(std::shared_ptr<const Image> image, LayoutDirection direction) {
    if (!image || direction != LayoutDirection::rightToLeft) return image;
    return std::make_shared<const Image>(image->withOrientation(ImageOrientation::upMirrored));
}

}  // namespace platform
