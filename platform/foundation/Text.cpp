#include "platform/foundation/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

namespace platform {

namespace {

constexpr char32_t invalidCodePoint = 0xFFFFFFFF;

// Decodes the code point that starts at `text[index]` and advances `index` past it. Where no
// well-formed sequence starts, it yields invalidCodePoint and advances past the longest start of
// one (a lone byte, or a lead byte with the continuation bytes that fit it): each such run reads
// as one replacement character, as browsers decode it.
char32_t decodeUtf8(std::string_view text, std::size_t& index) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(index);
    if (lead < 0x80) {
        ++index;
        return lead;
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        ++index;
        return invalidCodePoint;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (index + i >= text.size() || byte(index + i) < min || byte(index + i) > max) {
            index += i;
            return invalidCodePoint;
        }
        const unsigned char continuation = byte(index + i);
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    index += length;
    return codePoint;
}

// One character break iterator per thread: ICU iterators are not thread-safe, and making one
// loads its rules, so each thread keeps its own.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// Walks the grapheme boundaries of UTF-8 text, in byte offsets. `visit(offset)` returns false
// to stop. Returns false when ICU could not be set up.
template <typename Visit>
bool forEachCharacterEnd(std::string_view text, Visit visit) {
    icu::BreakIterator* iterator = characterBreaks();
    if (iterator == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    // Over UTF-8 text the iterator's offsets are byte offsets.
    iterator->setText(utext, status);
    utext_close(utext);  // the iterator keeps its own shallow clone
    if (U_FAILURE(status)) return false;
    iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        if (!visit(static_cast<std::size_t>(end))) break;
    }
    return true;
}

std::string normalizedNfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string result;
    if (U_FAILURE(status)) {
        unicode.toUTF8String(result);
        return result;
    }
    icu::UnicodeString normalized = nfc->normalize(unicode, status);
    if (U_FAILURE(status)) normalized = unicode;
    normalized.toUTF8String(result);
    return result;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        if (decodeUtf8(text, index) == invalidCodePoint) return false;
    }
    return true;
}

std::string replacingInvalidUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    std::string result;
    result.reserve(text.size() + 8);
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t start = index;
        if (decodeUtf8(text, index) == invalidCodePoint) {
            result += "\xEF\xBF\xBD";
        } else {
            result.append(text.substr(start, index - start));
        }
    }
    return result;
}

std::size_t characterCount(std::string_view text) {
    if (text.empty()) return 0;
    // ASCII text needs no break rules: every byte is a character, except that CR LF is one.
    // Large service replies are mostly ASCII, and the rules cost far more than this scan.
    std::size_t crlfPairs = 0;
    bool ascii = true;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= 0x80) {
            ascii = false;
            break;
        }
        if (byte == '\r' && index + 1 < text.size() && text[index + 1] == '\n') ++crlfPairs;
    }
    if (ascii) return text.size() - crlfPairs;

    std::size_t count = 0;
    if (forEachCharacterEnd(text, [&](std::size_t) {
            ++count;
            return true;
        })) {
        return count;
    }
    // Without ICU's rules, fall back to code points.
    count = 0;
    for (std::size_t index = 0; index < text.size(); ++count) decodeUtf8(text, index);
    return count;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (count == 0 || text.empty()) return {};
    std::size_t seen = 0;
    std::size_t cut = text.size();
    bool walked = forEachCharacterEnd(text, [&](std::size_t end) {
        if (++seen < count) return true;
        cut = end;
        return false;
    });
    if (!walked) {
        std::size_t index = 0;
        for (std::size_t taken = 0; index < text.size() && taken < count; ++taken) decodeUtf8(text, index);
        cut = index;
    }
    return std::string(text.substr(0, cut));
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos;
         found = text.find(separator, start)) {
        pieces.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) result.append(separator);
        result.append(pieces[i]);
    }
    return result;
}

std::string replacingAll(std::string_view text, std::string_view target, std::string_view replacement) {
    if (target.empty()) return std::string(text);
    std::string result;
    std::size_t start = 0;
    for (std::size_t found = text.find(target); found != std::string_view::npos; found = text.find(target, start)) {
        result.append(text.substr(start, found - start));
        result.append(replacement);
        start = found + target.size();
    }
    result.append(text.substr(start));
    return result;
}

std::string trimmingWhitespace(std::string_view text) {
    std::size_t first = text.size();
    std::size_t last = 0;  // end of the last code point that is not white space
    std::size_t index = 0;
    while (index < text.size()) {
        std::size_t start = index;
        char32_t codePoint = decodeUtf8(text, index);
        bool white = codePoint != invalidCodePoint && u_isUWhiteSpace(static_cast<UChar32>(codePoint));
        if (!white) {
            if (first == text.size()) first = start;
            last = index;
        }
    }
    if (first == text.size()) return {};
    return std::string(text.substr(first, last - first));
}

std::strong_ordering compareCanonical(std::string_view a, std::string_view b) {
    std::string left = normalizedNfc(a);
    std::string right = normalizedNfc(b);
    int order = std::string_view(left).compare(right);
    if (order < 0) return std::strong_ordering::less;
    if (order > 0) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

}  // namespace platform
