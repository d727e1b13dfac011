#pragma once
// Text operations on UTF-8 std::string values: validation, counting and cutting by user-perceived
// characters (grapheme clusters, so "e" + combining accent or an emoji with its modifier is one
// character and is never split), ASCII case folding, split/join/replace and the canonical order
// used to sort tag texts. Pure functions; any thread.
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);
// `text` with each run of bytes that is no UTF-8 replaced by one U+FFFD, as a browser decodes
// it (a lone byte, or a lead byte with the continuation bytes that fit it, is one run).
std::string replacingInvalidUtf8(std::string_view text);

// The number of grapheme clusters. Bytes that are not valid UTF-8 count as replacement characters.
std::size_t characterCount(std::string_view text);
// The first `count` grapheme clusters of `text` (all of it when it has fewer). The cut never
// falls inside a UTF-8 sequence or a cluster.
std::string prefixCharacters(std::string_view text, std::size_t count);

// "A"-"Z" become "a"-"z"; every other byte stays as it is.
std::string asciiLowercased(std::string_view text);

// The pieces between occurrences of `separator`, empty pieces included: "a,,b" gives
// {"a", "", "b"} and "" gives {""}. An empty separator gives the whole text as the one piece.
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);
// Every non-overlapping occurrence of `target`, left to right, replaced; an empty target changes
// nothing.
std::string replacingAll(std::string_view text, std::string_view target, std::string_view replacement);
// `text` without the Unicode white space (spaces, tabs, line breaks, no-break spaces ...) at
// either end.
std::string trimmingWhitespace(std::string_view text);

// Three-way comparison of the NFC forms of `a` and `b`, byte by byte; so a precomposed "é" and
// "e" + combining acute compare equal. Invalid UTF-8 is read with replacement characters.
std::strong_ordering compareCanonical(std::string_view a, std::string_view b);

}  // namespace platform
