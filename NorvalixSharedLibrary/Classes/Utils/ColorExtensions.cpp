/*
 * Reads a colour text in two steps: a scanner gathers hexadecimal digits into one 32-bit number,
 * then three of its bytes are scaled to the range 0 to 1. Malformed text is no error and still
 * gives a colour.
 */
#include "Classes/Utils/ColorExtensions.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace norvalix {
namespace {

std::optional<unsigned> hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

bool isScannerSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The scanner's unsigned 32-bit hexadecimal read: 0 when there are no digits.
std::uint32_t scanHexInt(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isScannerSpace(text[at])) ++at;
    // `at` may equal the size here; `substr` then gives an empty view instead of throwing.
    if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X") at += 2;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        auto digit = hexValue(text[at]);
        if (!digit) break;
        // Capping at every digit keeps the 64-bit product from overflowing however long the text
        // is.
        value = std::min<std::uint64_t>(value * 16 + *digit, UINT32_MAX);
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

platform::Color colorFrom(std::string_view hexString) {
    // `substr(1)` throws on an empty text, hence the test; for "#" alone it gives an empty view,
    // which reads as 0.
    std::uint32_t value = hexString.empty() ? 0 : scanHexInt(hexString.substr(1));
    return platform::Color::rgba(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                                 (value & 0xFF) / 255.0, 1.0);
}

}  // namespace norvalix
