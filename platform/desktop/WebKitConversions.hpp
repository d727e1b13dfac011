#pragma once
// What comes back from WebKit, in the layer's own values: a script's JavaScriptCore value as
// JSON, and a snapshot texture as an Image. Main thread (they touch WebKit objects).
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

#include <nlohmann/json.hpp>

#include <optional>

typedef struct _JSCValue JSCValue;
typedef struct _GdkTexture GdkTexture;

namespace platform::desktop::conversions {

// undefined and null become null; booleans, numbers (whole numbers as integers), texts, arrays
// and plain objects become their JSON. Nothing for a value JSON cannot hold (a function, a
// cycle, a number that is not finite).
std::optional<nlohmann::json> toJSON(JSCValue* value);

// `rect` (points of a view `viewWidth` points wide) of `texture`, at `scale` pixels per point
// (the texture's own when `scale` is not positive). Nothing when the rectangle misses the texture.
std::optional<Image> imageOfTexture(GdkTexture* texture, int viewWidth, Rect rect, double scale);

}  // namespace platform::desktop::conversions
