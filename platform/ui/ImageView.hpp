#pragma once
// A view that shows an image (and another one while highlighted), placed by its content mode.
// Takes no touches by default.
//
// Thread: main queue only.
#include "platform/ui/View.hpp"

#include <memory>

namespace platform {

class Image;

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(Rect frame);
    // A view of the image's size.
    explicit ImageView(std::shared_ptr<const Image> image);

    std::shared_ptr<const Image> image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    std::shared_ptr<const Image> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<const Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; changed(); }
    // The image on show: the highlighted one while highlighted (when there is one).
    std::shared_ptr<const Image> currentImage() const;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;

private:
    std::shared_ptr<const Image> image_;
    std::shared_ptr<const Image> highlightedImage_;
    bool highlighted_ = false;
};

// The size of an image in points; the ui layer's one look into images (zero for none).
Size imageSizeInPoints(const Image* image);

// `image` as it is shown in a layout of `direction`: flipped left to right for right to left,
// for pictures that point along the reading direction (arrows, chevrons); the same image for
// left to right, and null for null.
//   arrow->setImage(imageFlippedForLayoutDirection(arrowImage, arrow->effectiveUserInterfaceLayoutDirection()));
std::shared_ptr<const Image> imageFlippedForLayoutDirection(std::shared_ptr<const Image> image, LayoutDirection direction);

}  // namespace platform
