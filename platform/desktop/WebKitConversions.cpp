/*
 * Carries values across the WebKit boundary in both directions: script results and page messages
 * come in as JSON, function arguments go out as GVariants, and a snapshot texture is cut down to
 * an Image of one rectangle. The three conversions share no state and can be called in any order.
 * The two inward ones answer nothing when a value cannot be represented, while the outward one
 * ends in a fatal error, so its arguments have to be validated beforehand.
 */
#include "platform/desktop/WebKitConversions.hpp"

#include "platform/foundation/Console.hpp"

#include <gtk/gtk.h>
#include <jsc/jsc.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::desktop::conversions {

// Borrows `value`; the caller keeps its reference and releases it. A JSON null is a successful
// result, distinct from the empty optional that means the value has no JSON form.
std::optional<nlohmann::json> toJSON(JSCValue* value) {
    if (value == nullptr || ::jsc_value_is_undefined(value) || ::jsc_value_is_null(value)) return nlohmann::json(nullptr);
    if (::jsc_value_is_boolean(value)) return nlohmann::json(static_cast<bool>(::jsc_value_to_boolean(value)));
    if (::jsc_value_is_number(value)) {
        const double number = ::jsc_value_to_double(value);
        if (!std::isfinite(number)) return std::nullopt;
        // Whole numbers read back as integers, as the page wrote them (2^53: exact in a double).
        constexpr double exactLimit = 9007199254740992.0;
        // 3.0 becomes the integer 3 and 2.5 stays a double. 1e300 is whole too, but the limit
        // keeps it a double, since casting it to int64_t would be undefined.
        if (number == std::trunc(number) && std::fabs(number) <= exactLimit) {
            return nlohmann::json(static_cast<std::int64_t>(number));
        }
        return nlohmann::json(number);
    }
    if (::jsc_value_is_string(value)) {
        gchar* text = ::jsc_value_to_string(value);
        std::unique_ptr<gchar, decltype(&::g_free)> owned(text, ::g_free);
        return nlohmann::json(std::string(text != nullptr ? text : ""));
    }
    // Tested before the serialisation because a function also counts as an object in JavaScript.
    if (::jsc_value_is_function(value)) return std::nullopt;
    // Arrays and objects: JavaScriptCore's own serialisation, read back.
    char* text = ::jsc_value_to_json(value, 0);
    if (text == nullptr) {
        // A cycle throws inside the serialisation; the exception is ours to clear.
        if (JSCContext* context = ::jsc_value_get_context(value)) ::jsc_context_clear_exception(context);
        return std::nullopt;
    }
    std::unique_ptr<char, decltype(&::g_free)> owned(text, ::g_free);
    // Without exceptions a parse failure yields a discarded value, which the next line turns into
    // the same empty answer as a cycle.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

GVariant* toVariant(nlohmann::json value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string: {
            // The variant's bytes are the text's own, its closing NUL included.
            auto* text = new std::string(std::move(value.get_ref<std::string&>()));
            // The GBytes owns the moved string and deletes it when its last reference goes. The
            // variant holds its own reference, so dropping ours below leaves the text alive.
            const auto release = [](gpointer held) { delete static_cast<std::string*>(held); };
            GBytes* bytes = ::g_bytes_new_with_free_func(text->c_str(), text->size() + 1, release, text);
            // TRUE makes GLib skip validating the bytes, which is why the text must already be
            // UTF-8 without an inner NUL.
            GVariant* variant = ::g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
            ::g_bytes_unref(bytes);
            return variant;
        }
        case nlohmann::json::value_t::number_integer: return ::g_variant_new_int64(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            // The JSON parser stores a plain 5 as unsigned, so it arrives here and still leaves as
            // int64; only values above INT64_MAX stay unsigned.
            if (number > static_cast<std::uint64_t>(INT64_MAX)) return ::g_variant_new_uint64(number);
            return ::g_variant_new_int64(static_cast<std::int64_t>(number));
        }
        case nlohmann::json::value_t::number_float: return ::g_variant_new_double(value.get<double>());
        case nlohmann::json::value_t::object: {
            GVariantBuilder builder;
            ::g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
            // `value` is this call's own copy, so members can be moved out. The builder takes over
            // the floating reference that each nested call returns.
            for (auto& [key, member] : value.items()) {
                ::g_variant_builder_add(&builder, "{sv}", key.c_str(), toVariant(std::move(member)));
            }
            return ::g_variant_builder_end(&builder);
        }
        // Null, booleans and arrays end up here, at any depth of an object.
        default: fatalError("conversions::toVariant: WebKit takes no " + std::string(value.type_name()));
    }
}

std::optional<Image> imageOfTexture(GdkTexture* texture, int viewWidth, Rect rect, double scale) {
    const int width = ::gdk_texture_get_width(texture);
    const int height = ::gdk_texture_get_height(texture);
    if (width <= 0 || height <= 0) return std::nullopt;
    // GDK_MEMORY_DEFAULT is cairo's premultiplied ARGB32 in native byte order, as Image keeps it.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    ::gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(width) * 4);
    // Texture pixels per view point: an 800 pixel texture of a 400 point view gives 2. A view
    // without a width counts as 1.
    const double textureScale = viewWidth > 0 ? static_cast<double>(width) / viewWidth : 1.0;
    std::optional<Image> whole = Image::fromPixels(width, height, std::move(pixels), textureScale);
    if (!whole) return std::nullopt;

    // From points to texture pixels: at 2, a 100 by 50 rectangle at (10, 20) becomes 200 by 100 at
    // (20, 40).
    const Rect pixelRect{rect.minX() * textureScale, rect.minY() * textureScale, std::fabs(rect.size.width) * textureScale,
                         std::fabs(rect.size.height) * textureScale};
    std::optional<Image> cut = whole->cropped(pixelRect);
    if (!cut) return std::nullopt;
    if (scale <= 0) scale = textureScale;
    const int targetWidth = pixelExtent(std::fabs(rect.size.width), scale);
    const int targetHeight = pixelExtent(std::fabs(rect.size.height), scale);
    if (targetWidth <= 0 || targetHeight <= 0) return std::nullopt;
    // When the cut already has the requested pixel size, only its scale is set and no resampling
    // blurs it. Asking for scale 1 from a texture at 2 takes the resizing path below instead.
    if (targetWidth == cut->pixelWidth() && targetHeight == cut->pixelHeight()) return cut->withScale(scale);
    std::optional<Image> scaled = cut->scaledTo(targetWidth, targetHeight);
    if (!scaled) return std::nullopt;
    return scaled->withScale(scale);
}

}  // namespace platform::desktop::conversions
