/*
 * Converts between UTF-16 ranges and UTF-8 bytes by walking the string from lead byte to lead
 * byte. The lead byte alone gives both the step in bytes and the width in UTF-16 units, so the
 * functions count alike; continuation bytes aren't validated.
 */
#include "platform/ui/TextRange.hpp"

#include <algorithm>

namespace platform {
namespace {
// The byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    // Stray continuation bytes land here; a step of at least 1 keeps the loops moving.
    return 1;
}
}  // namespace

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = sequenceLength(static_cast<unsigned char>(text[i]));
        // Four-byte sequences lie beyond the basic plane and take a surrogate pair.
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

std::size_t utf8OffsetOfUtf16(std::string_view text, std::size_t offset) {
    std::size_t units = 0;
    std::size_t i = 0;
    // An offset inside a pair moves past the whole character: in "a😀b", offsets 2 and 3 both give
    // byte 5.
    while (i < text.size() && units < offset) {
        std::size_t n = sequenceLength(static_cast<unsigned char>(text[i]));
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return std::min(i, text.size());
}

std::string replacingRange(std::string_view text, TextRange range, std::string_view replacement) {
    std::size_t start = utf8OffsetOfUtf16(text, range.location);
    std::size_t end = utf8OffsetOfUtf16(text, range.location + range.length);
    std::string result(text.substr(0, start));
    result += replacement;
    result += text.substr(end);
    return result;
}

TextRange lastCharacterRange(std::string_view text) {
    if (text.empty()) return {0, 0};
    // Steps back over continuation bytes to the lead byte; "a😀" yields {1, 2}.
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    std::size_t total = utf16Length(text);
    std::size_t last = utf16Length(text.substr(i));
    return {total - last, last};
}

std::vector<std::string> splitCharacters(std::string_view text) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < text.size();) {
        // Trims a sequence cut off by the end of the text.
        std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        result.emplace_back(text.substr(i, n));
        i += n;
    }
    return result;
}

}  // namespace platform
