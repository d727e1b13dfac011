#include "platform/graphics/Image.hpp"
#include "platform/ui/ImageView.hpp"

namespace platform {

Size imageSizeInPoints(const Image* image) { return image ? image->size() : Size{0, 0}; }

}  // namespace platform
