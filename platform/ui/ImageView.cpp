/*
 * Holds a normal and a highlighted image and picks between them on request. Sizing looks at the
 * normal image alone, so swapping the highlighted one redraws without a new layout size.
 */
#include "platform/ui/ImageView.hpp"

namespace platform {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<const Image> image) : ImageView(Rect{}) {
    // Measured before the move on the next line, which leaves `image` null.
    Size s = imageSizeInPoints(image.get());
    image_ = std::move(image);
    setFrame(Rect{0, 0, s.width, s.height});
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
    image_ = std::move(image);
    invalidateIntrinsicContentSize();
    changed();
}

void ImageView::setHighlightedImage(std::shared_ptr<const Image> image) {
    highlightedImage_ = std::move(image);
    changed();
}

std::shared_ptr<const Image> ImageView::currentImage() const {
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

Size ImageView::intrinsicContentSize() const {
    // Without an image there is no natural size, whereas `sizeThatFits` answers zero.
    if (!image_) return {noIntrinsicMetric, noIntrinsicMetric};
    return imageSizeInPoints(image_.get());
}

Size ImageView::sizeThatFits(Size) const { return image_ ? imageSizeInPoints(image_.get()) : Size{0, 0}; }

}  // namespace platform
