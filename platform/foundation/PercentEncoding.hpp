#pragma once
// Percent-encoding of UTF-8 text for URLs and page calls, with the set of characters that may
// stay as they are, and the decoding of percent-encoded query values. Plain values and pure
// functions; any thread.
//
//   auto forQuery = platform::CharacterSet::urlQueryAllowed().removing("'&/=+");
//   std::optional<std::string> encoded = platform::percentEncode(text, forQuery);
#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Which characters percent-encoding leaves alone: any subset of ASCII, and either all non-ASCII
// characters or none of them.
class CharacterSet {
public:
    // Exactly the ASCII characters of `characters` (non-ASCII bytes in it are ignored).
    static CharacterSet of(std::string_view characters);
    // Every character, ASCII or not, except the ASCII characters of `characters`.
    static CharacterSet allExcept(std::string_view characters);

    // RFC 3986 "unreserved": ASCII letters, digits and - . _ ~
    static CharacterSet urlUnreserved();
    // The characters a URL fragment may hold: unreserved, the sub-delimiters ! $ & ' ( ) * + , ; =
    // and : @ / ?
    static CharacterSet urlFragmentAllowed();
    // The characters a URL query may hold; the same set as the fragment's.
    static CharacterSet urlQueryAllowed();
    // The characters a URL path may hold: unreserved, the sub-delimiters, : @ and /
    static CharacterSet urlPathAllowed();

    CharacterSet adding(std::string_view asciiCharacters) const;
    CharacterSet removing(std::string_view asciiCharacters) const;

    bool containsAscii(char character) const;
    bool containsNonAscii() const { return nonAscii_; }

    bool operator==(const CharacterSet&) const = default;

private:
    std::bitset<128> ascii_;
    bool nonAscii_ = false;
};

// Every byte of a character outside `allowed` becomes "%XX" (upper-case hex); "%" itself is
// encoded unless the set allows it. Nothing when `text` is not valid UTF-8.
std::optional<std::string> percentEncode(std::string_view text, const CharacterSet& allowed);

// "%XX" escapes (either case) become their bytes; everything else, "+" included, stays. Nothing
// when an escape is malformed ("%", "%4", "%G0") or the result is not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace platform
