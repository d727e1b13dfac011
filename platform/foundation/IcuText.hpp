#pragma once
// Conversions between UTF-8 text and ICU's UTF-16 strings, for the foundation's own ICU code.
// Invalid UTF-8 reads as replacement characters. Any thread.
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace platform::icutext {

inline icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace platform::icutext
