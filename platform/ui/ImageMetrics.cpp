#include "platform/ui/ImageView.hpp"

namespace platform {

// Images come with the graphics area's image type; until it is there, an image has no size.
Size imageSizeInPoints(const Image*) { return {0, 0}; }

}  // namespace platform
