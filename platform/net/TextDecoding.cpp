/*
 * Picks a decoder by charset name and gives the whole body as UTF-8 text, or nothing at all: a
 * text that decodes only in part is not handed out. `decodeText` is the way in; the helpers share
 * no state, and each reads the complete body from its start. Names are compared exactly, in lower
 * case, so any other spelling goes on to iconv.
 */
#include "platform/net/TextDecoding.hpp"

#include <iconv.h>

#include <cerrno>

namespace platform::net_internal {
namespace {

// The high bits of the lead byte give the sequence length and the first bits of the code point;
// each following byte adds six more. E2 82 AC starts with 0x2, becomes 0x82, then 0x20AC.
bool isValidUTF8(const Bytes& bytes) {
    std::size_t index = 0;
    const std::size_t size = bytes.size();
    while (index < size) {
        const std::uint8_t lead = bytes[index];
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) or anything from 0xF8 up cannot begin a sequence.
            return false;
        }
        // Refuses a sequence cut off by the end of the body, and keeps the reads below inside
        // `bytes`.
        if (index + length > size) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = bytes[index + k];
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // `smallest` is indexed by sequence length: C0 80 has length 2 but code point 0, below
        // 0x80, so it is refused.
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        index += length;
    }
    return true;
}

// Cannot fail, since each ISO-8859-1 byte is its own code point and needs at most two bytes of
// UTF-8: E9 becomes C3 A9.
std::string widenLatin1(const Bytes& bytes) {
    std::string result;
    result.reserve(bytes.size() + bytes.size() / 4);
    for (std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            result.push_back(static_cast<char>(byte));
        } else {
            result.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            result.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return result;
}

std::optional<std::string> convertWithIconv(const Bytes& bytes, const std::string& charset) {
    iconv_t converter = ::iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string result;
    // iconv wants a pointer to non-const input, hence the copy. It moves `in` and `inLeft` forward
    // itself, so the next round carries on where the last one stopped.
    std::string input(bytes.begin(), bytes.end());
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[4096];
    bool ok = true;
    // The last round (null input) flushes any shift state.
    for (bool flushing = false;;) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t status = flushing ? ::iconv(converter, nullptr, nullptr, &out, &outLeft)
                                            : ::iconv(converter, &in, &inLeft, &out, &outLeft);
        // Appended before the status is looked at, because a round that ends with E2BIG has still
        // written converted text.
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        if (status == static_cast<std::size_t>(-1)) {
            // Only the output buffer was full; the same step runs again with an empty one,
            // flushing included.
            if (errno == E2BIG) continue;
            ok = false;  // EILSEQ or EINVAL: a byte sequence the charset does not have
            break;
        }
        if (flushing) break;
        flushing = true;
    }
    ::iconv_close(converter);
    if (!ok) return std::nullopt;
    return result;
}

}  // namespace

std::optional<std::string> decodeText(const Bytes& body, const std::optional<std::string>& charset) {
    const std::string name = charset.value_or("utf-8");
    if (name == "utf-8" || name == "utf8") {
        if (!isValidUTF8(body)) return std::nullopt;
        return std::string(body.begin(), body.end());
    }
    if (name == "iso-8859-1" || name == "latin1" || name == "latin-1" || name == "iso8859-1" ||
        name == "iso_8859-1" || name == "l1") {
        return widenLatin1(body);
    }
    if (body.empty()) {
        // Still refuse a charset nobody knows, as for a body with content.
        iconv_t probe = ::iconv_open("UTF-8", name.c_str());
        if (probe == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
        ::iconv_close(probe);
        return std::string();
    }
    return convertWithIconv(body, name);
}

}  // namespace platform::net_internal
