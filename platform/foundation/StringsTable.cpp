/*
 * Turns the bytes of a strings file into a map from key to value. load() reads the file and hands
 * its bytes to parse(), which removes a byte order mark, converts UTF-16 to UTF-8 and runs a
 * Parser over the result. The Parser moves a single position forward through the text and writes
 * straight into the table's map, so entries read before a fault remain. Its helpers return false
 * after recording the fault and where it lies, and run() turns that into the error text.
 */
#include "platform/foundation/StringsTable.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

constexpr std::uint32_t replacementCharacter = 0xFFFD;

// Writes one to four bytes by the size of the code point: U+20AC takes the three-byte branch and
// gives E2 82 AC. Surrogates are not checked here, so callers must join or replace them first.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 (after its byte order mark) to UTF-8. An odd trailing byte is dropped.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    // The caller must make sure that i + 1 is inside the text. The unsigned casts keep bytes from
    // 0x80 up from becoming negative before the shift.
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        auto first = static_cast<unsigned char>(bytes[i]);
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (std::uint32_t(first) << 8) | second : (std::uint32_t(second) << 8) | first;
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = unitAt(i);
        if (isHighSurrogate(unit) && i + 3 < bytes.size() && isLowSurrogate(unitAt(i + 2))) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i skips the low half, which would otherwise be read again
            // as a lone surrogate.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
            i += 2;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, replacementCharacter);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Reads entries until the text ends or a step fails. `error` is written only on a fault, so it
    // must arrive empty for success to be told from failure. The || chains stop at the first
    // failing step, which keeps its fault from being overwritten by a later one.
    void run(std::map<std::string, std::string>& entries, std::string& error) {
        for (;;) {
            if (!skipSpaceAndComments()) break;
            if (atEnd()) return;
            std::string key;
            std::string value;
            if (!quoted(key, "a quoted key")) break;
            if (!skipSpaceAndComments() || !expect('=', "'=' after the key")) break;
            if (!skipSpaceAndComments() || !quoted(value, "a quoted value after '='")) break;
            if (!skipSpaceAndComments() || !expect(';', "';' after the value")) break;
            // Reached only after the ';', so an entry cut short never gets into the map.
            entries.insert_or_assign(std::move(key), std::move(value));
        }
        error = "line " + std::to_string(lineAt(faultPosition_)) + ": " + fault_;
    }

private:
    bool atEnd() const { return position_ >= text_.size(); }

    bool fail(std::string fault, std::size_t at) {
        fault_ = std::move(fault);
        faultPosition_ = at;
        return false;
    }

    // Lines count from 1 and are found by counting the line feeds before the position, which is
    // done only once, when a fault is reported.
    std::size_t lineAt(std::size_t position) const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < position && i < text_.size(); ++i) {
            if (text_[i] == '\n') ++line;
        }
        return line;
    }

    // False only for a comment that never ends.
    bool skipSpaceAndComments() {
        while (!atEnd()) {
            char c = text_[position_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++position_;
            } else if (text_.substr(position_, 2) == "//") {
                auto end = text_.find('\n', position_);
                position_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(position_, 2) == "/*") {
                auto end = text_.find("*/", position_ + 2);
                if (end == std::string_view::npos) return fail("a /* comment is not closed", position_);
                position_ = end + 2;
            } else {
                return true;
            }
        }
        return true;
    }

    bool expect(char wanted, const char* what) {
        if (atEnd() || text_[position_] != wanted) {
            return fail(std::string("expected ") + what, position_);
        }
        ++position_;
        return true;
    }

    // Reads the four hex digits of a \u or \U escape that starts at position_ (at the backslash).
    bool unicodeUnit(std::uint32_t& unit) {
        // An escape is six characters long: the backslash, the letter and four digits. position_
        // moves only when all of them are good, so a fault points at the backslash.
        if (position_ + 6 > text_.size()) return fail("a \\u escape needs four hex digits", position_);
        unit = 0;
        for (std::size_t k = 2; k < 6; ++k) {
            int digit = hexDigit(text_[position_ + k]);
            if (digit < 0) return fail("a \\u escape needs four hex digits", position_);
            unit = (unit << 4) | static_cast<std::uint32_t>(digit);
        }
        position_ += 6;
        return true;
    }

    bool startsUnicodeEscape(std::size_t at) const {
        return at + 1 < text_.size() && text_[at] == '\\' && (text_[at + 1] == 'u' || text_[at + 1] == 'U');
    }

    // Appends the decoded text to `out`, which the caller passes in empty. Line breaks inside the
    // quotes are kept as they are.
    bool quoted(std::string& out, const char* what) {
        if (atEnd() || text_[position_] != '"') return fail(std::string("expected ") + what, position_);
        // An unclosed text is reported at its opening quote rather than at the end of the file,
        // where the scan gives up.
        std::size_t start = position_;
        ++position_;
        while (!atEnd()) {
            char c = text_[position_];
            if (c == '"') {
                ++position_;
                return true;
            }
            if (c != '\\') {
                out += c;
                ++position_;
                continue;
            }
            // A backslash as the very last character has nothing to escape, so it ends in the same
            // fault as a missing quote.
            if (position_ + 1 >= text_.size()) break;
            char escaped = text_[position_ + 1];
            if (escaped == 'u' || escaped == 'U') {
                std::uint32_t unit = 0;
                if (!unicodeUnit(unit)) return false;
                // position_ is already past the first escape here, so this looks at what directly
                // follows it.
                if (isHighSurrogate(unit) && startsUnicodeEscape(position_)) {
                    std::size_t before = position_;
                    std::uint32_t low = 0;
                    if (!unicodeUnit(low)) return false;
                    if (isLowSurrogate(low)) {
                        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                        continue;
                    }
                    position_ = before;  // not a pair: the second escape stands on its own
                }
                appendUtf8(out, isHighSurrogate(unit) || isLowSurrogate(unit) ? replacementCharacter : unit);
                continue;
            }
            switch (escaped) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // Covers the escaped quote and backslash as well as characters with no special
            // meaning; only the backslash is dropped.
            default: out += escaped; break;
            }
            position_ += 2;
        }
        return fail("a quoted text is not closed", start);
    }

    std::string_view text_;
    std::size_t position_ = 0;
    std::string fault_;
    std::size_t faultPosition_ = 0;
};

}  // namespace

StringsTable StringsTable::parse(std::string_view bytes) {
    // Declared outside the branch because `bytes` may become a view of it, and the Parser reads
    // through that view until run() returns.
    std::string converted;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        converted = utf16ToUtf8(bytes.substr(2), bytes[0] == '\xFE');
        bytes = converted;
    }
    StringsTable table;
    Parser(bytes).run(table.entries_, table.error_);
    return table;
}

StringsTable StringsTable::load(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as stored; translating line endings could break up UTF-16 units.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        StringsTable table;
        table.error_ = "the file cannot be read";
        return table;
    }
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        StringsTable table;
        table.error_ = "the file cannot be read";
        return table;
    }
    return parse(bytes);
}

std::optional<std::string> StringsTable::lookup(const std::string& key) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

}  // namespace platform
