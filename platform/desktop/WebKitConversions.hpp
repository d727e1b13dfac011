#pragma once
// What comes back from WebKit, in the layer's own values: a script's JavaScriptCore value as
// JSON, and a snapshot texture as an Image. Main thread (they touch WebKit objects).
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

#include <nlohmann/json.hpp>

#include <optional>

typedef struct _JSCValue JSCValue;
typedef struct _GVariant GVariant;
typedef struct _GdkTexture GdkTexture;

namespace platform::desktop::conversions {

// undefined and null become null; booleans, numbers (whole numbers as integers), texts, arrays
// and plain objects become their JSON. Nothing for a value JSON cannot hold (a function, a
// cycle, a number that is not finite).
std::optional<nlohmann::json> toJSON(JSCValue* value);

// A JSON text, number or object of them as the GVariant that WebKit hands a page function as the
// same JavaScript value: a text as "s", a whole number as "x" ("t" beyond its range), another
// number as "d", an object as "a{sv}" (WebKit takes no other kind). Texts (keys included) must be
// UTF-8 without NUL (web::invalidFunctionArguments tells); a text's bytes are not copied into its
// variant (an object's variant copies them once, when it is first read). A floating reference.
GVariant* toVariant(nlohmann::json value);

// `rect` (points of a view `viewWidth` points wide) of `texture`, at `scale` pixels per point
// (the texture's own when `scale` is not positive). Nothing when the rectangle misses the texture.
std::optional<Image> imageOfTexture(GdkTexture* texture, int viewWidth, Rect rect, double scale);

}  // namespace platform::desktop::conversions
