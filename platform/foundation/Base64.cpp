/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time. Both encoding
 * overloads feed one template that packs bytes into a 24-bit chunk and cuts it into 6-bit indexes.
 * Decoding rebuilds the same chunk from character values and gives up with nothing at the first
 * character it cannot map.
 */
#include "platform/foundation/Base64.hpp"

namespace platform {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// A template so that char and uint8_t input share the code. The casts through uint8_t matter for
// char: a negative value would otherwise sign-extend and set bits belonging to its neighbours.
template <typename Byte>
std::string encode(const Byte* bytes, std::size_t size) {
    std::string result;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    result.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::uint32_t chunk = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                              (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        result.push_back(alphabet[(chunk >> 18) & 0x3F]);
        result.push_back(alphabet[(chunk >> 12) & 0x3F]);
        result.push_back(alphabet[(chunk >> 6) & 0x3F]);
        result.push_back(alphabet[chunk & 0x3F]);
    }
    std::size_t rest = size - i;
    if (rest > 0) {
        // One or two bytes remain, with zero bits filling the gap. The single byte 0x4D becomes
        // 0x4D0000, indexes 19 and 16, so "TQ==".
        std::uint32_t chunk = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) chunk |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        result.push_back(alphabet[(chunk >> 18) & 0x3F]);
        result.push_back(alphabet[(chunk >> 12) & 0x3F]);
        result.push_back(rest == 2 ? alphabet[(chunk >> 6) & 0x3F] : '=');
        result.push_back('=');
    }
    return result;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    return encode(bytes.data(), bytes.size());
}

std::string base64Encode(std::string_view bytes) {
    return encode(bytes.data(), bytes.size());
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> result;
    result.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::size_t padding = 0;
        // Padding counts only at the end of the last group. An "=" elsewhere reaches sextet, gets
        // -1 and makes the whole text fail.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t chunk = 0;
        for (std::size_t j = 0; j < 4 - padding; ++j) {
            int value = sextet(text[i + j]);
            if (value < 0) return std::nullopt;
            chunk |= std::uint32_t(value) << (18 - 6 * j);
        }
        result.push_back(std::uint8_t(chunk >> 16));
        if (padding < 2) result.push_back(std::uint8_t(chunk >> 8));
        if (padding < 1) result.push_back(std::uint8_t(chunk));
    }
    return result;
}

}  // namespace platform
