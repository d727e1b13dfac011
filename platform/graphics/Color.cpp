/*
 * Converts colours between components in the unit range and hexadecimal text, and compares them at
 * eight-bit precision. Formatting and comparison share one rounding helper, so two colours that
 * print the same text also compare as close. Parsing divides whole bytes by 255, and that rounding
 * brings the same bytes back.
 */
#include "platform/graphics/Color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Clamping first keeps out-of-range components within two hex digits, which the ten-byte buffer in
// hexString depends on. 0.5 gives 127.5, which rounds to 128.
int toByte(double component) {
    return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    if (text.size() != 3 && text.size() != 6 && text.size() != 8) {
        return std::nullopt;
    }
    int digits[8] = {};
    for (size_t i = 0; i < text.size(); ++i) {
        digits[i] = hexDigit(text[i]);
        if (digits[i] < 0) {
            return std::nullopt;
        }
    }
    auto pair = [&](size_t i) { return (digits[i] * 16 + digits[i + 1]) / 255.0; };
    if (text.size() == 3) {
        // A short digit stands for itself doubled: 8 * 17 = 136, which is 0x88.
        return Color{digits[0] * 17 / 255.0, digits[1] * 17 / 255.0, digits[2] * 17 / 255.0, 1};
    }
    return Color{pair(0), pair(2), pair(4), text.size() == 8 ? pair(6) : 1.0};
}

std::string Color::hexString() const {
    char buffer[10];
    // Opacity is judged after rounding, so an alpha of 0.999 (254.7, hence 255) is written without
    // its pair.
    if (toByte(alpha) == 255) {
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", toByte(red), toByte(green),
                      toByte(blue));
    } else {
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", toByte(red), toByte(green),
                      toByte(blue), toByte(alpha));
    }
    return buffer;
}

bool Color::isClose(const Color& other) const {
    return std::abs(toByte(red) - toByte(other.red)) <= 1 &&
           std::abs(toByte(green) - toByte(other.green)) <= 1 &&
           std::abs(toByte(blue) - toByte(other.blue)) <= 1 &&
           std::abs(toByte(alpha) - toByte(other.alpha)) <= 1;
}

}  // namespace platform
