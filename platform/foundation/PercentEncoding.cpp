/*
 * Builds sets of permitted characters and uses them to escape UTF-8 text byte by byte, and turns
 * escaped text back into bytes. adding() and removing() work on a copy and return it, so the URL
 * sets are chained from the unreserved characters without shared state. The encoder checks for
 * valid UTF-8 before its work, the decoder after it.
 */
#include "platform/foundation/PercentEncoding.hpp"

#include "platform/foundation/Text.hpp"

namespace platform {

namespace {

constexpr std::string_view unreservedCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr std::string_view subDelimiters = "!$&'()*+,;=";

// Gives 0 to 15 for a hex digit of either case ('b' - 'a' + 10 = 11) and -1 for anything else.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

}  // namespace

CharacterSet CharacterSet::of(std::string_view characters) {
    return CharacterSet{}.adding(characters);
}

CharacterSet CharacterSet::allExcept(std::string_view characters) {
    CharacterSet set;
    // Starts full and clears bits; removing() touches ASCII alone, so non-ASCII stays allowed
    // whatever the argument holds.
    set.ascii_.set();
    set.nonAscii_ = true;
    return set.removing(characters);
}

CharacterSet CharacterSet::urlUnreserved() {
    return of(unreservedCharacters);
}

CharacterSet CharacterSet::urlFragmentAllowed() {
    return urlUnreserved().adding(subDelimiters).adding(":@/?");
}

CharacterSet CharacterSet::urlQueryAllowed() {
    return urlFragmentAllowed();
}

CharacterSet CharacterSet::urlPathAllowed() {
    return urlUnreserved().adding(subDelimiters).adding(":@/");
}

CharacterSet CharacterSet::adding(std::string_view asciiCharacters) const {
    CharacterSet result = *this;
    for (char c : asciiCharacters) {
        // char may be signed: byte 0xC3 must compare as 195, not -61, to be kept out of the 128
        // bits.
        auto code = static_cast<unsigned char>(c);
        if (code < 0x80) result.ascii_.set(code);
    }
    return result;
}

CharacterSet CharacterSet::removing(std::string_view asciiCharacters) const {
    CharacterSet result = *this;
    for (char c : asciiCharacters) {
        auto code = static_cast<unsigned char>(c);
        if (code < 0x80) result.ascii_.reset(code);
    }
    return result;
}

bool CharacterSet::containsAscii(char character) const {
    auto code = static_cast<unsigned char>(character);
    return code < 0x80 && ascii_.test(code);
}

std::optional<std::string> percentEncode(std::string_view text, const CharacterSet& allowed) {
    if (!isValidUtf8(text)) return std::nullopt;
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        auto code = static_cast<unsigned char>(c);
        // Every byte of a multi-byte sequence is >= 0x80, so a sequence is kept or encoded whole.
        bool keep = code < 0x80 ? allowed.containsAscii(c) : allowed.containsNonAscii();
        if (keep) {
            result.push_back(c);
        } else {
            result.push_back('%');
            // High four bits first: 0xC3 gives digits 12 and 3, written "C3".
            result.push_back(hexDigits[code >> 4]);
            result.push_back(hexDigits[code & 0x0F]);
        }
    }
    return result;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result.push_back(text[i]);
            continue;
        }
        // In "a%4" the % is at 1 and 3 - 1 = 2, so the escape is refused before text[i + 2] is
        // read.
        if (text.size() - i < 3) return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        result.push_back(static_cast<char>((high << 4) | low));
        i += 2;
    }
    // Checked on the finished bytes, because one character may span several escapes: "%C3%A9"
    // passes, "%C3" alone does not.
    if (!isValidUtf8(result)) return std::nullopt;
    return result;
}

}  // namespace platform
