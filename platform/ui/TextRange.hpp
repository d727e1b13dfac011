#pragma once
// Ranges of text as the platform's text delegates see them: in UTF-16 code units. The helpers
// turn them into byte offsets of the UTF-8 strings the layer keeps. Any thread (pure functions).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// The length of `text` in UTF-16 code units.
std::size_t utf16Length(std::string_view text);
// The byte offset in `text` of UTF-16 offset `offset` (clamped to the end).
std::size_t utf8OffsetOfUtf16(std::string_view text, std::size_t offset);
// `text` with `range` replaced by `replacement` (a range past the end is clamped).
std::string replacingRange(std::string_view text, TextRange range, std::string_view replacement);
// The UTF-16 range of the last character of `text` (empty for an empty text).
TextRange lastCharacterRange(std::string_view text);
// The characters (code points) of `text`, each as its UTF-8 bytes.
std::vector<std::string> splitCharacters(std::string_view text);

}  // namespace platform
