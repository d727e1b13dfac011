#pragma once
// A colour: red, green, blue and alpha from 0 to 1, not premultiplied. Plain value; any thread.
//
//   auto accent = platform::Color::fromHex("#1E88E5");   // std::optional<Color>
//   std::string text = accent->hexString();               // "#1E88E5"
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color white(double level, double alpha = 1) { return {level, level, level, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }

    // "#RGB", "#RRGGBB" or "#RRGGBBAA", with or without the "#", either case. Nothing for any
    // other text.
    static std::optional<Color> fromHex(std::string_view text);
    // "#RRGGBB", or "#RRGGBBAA" when the colour is not opaque; upper-case digits.
    std::string hexString() const;

    Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0; }
    // Equal to within one step of eight bits in every component, as tests compare colours.
    bool isClose(const Color& other) const;

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform
