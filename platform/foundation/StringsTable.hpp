#pragma once
// A localised strings table: the `"key" = "value";` files inside a bundle's "<lang>.lproj"
// folders. Accepts // and /* */ comments and white space anywhere between tokens, a UTF-8 byte
// order mark, and UTF-16 files that start with a byte order mark. Escapes inside quotes:
// \" \\ \n \t \r, \uXXXX and \UXXXX (UTF-16 code units, surrogate pairs joined; a lone surrogate
// becomes U+FFFD); any other escaped character stands for itself. A later entry for a key
// replaces an earlier one.
// A malformed file keeps every entry parsed before the fault and says where it stopped.
//
// Plain value: immutable after parsing, so it may be read from any thread. Bundle keeps the
// tables it has read (shared, never changed).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class StringsTable {
public:
    StringsTable() = default;

    // Never fails: a fault ends parsing and is described by error().
    static StringsTable parse(std::string_view bytes);
    // Reads and parses a file; a file that cannot be read gives an empty table with an error.
    static StringsTable load(const std::filesystem::path& file);

    std::optional<std::string> lookup(const std::string& key) const;
    const std::map<std::string, std::string>& entries() const { return entries_; }

    bool ok() const { return error_.empty(); }
    // "line 12: expected ';' after the value"; empty when the whole file parsed.
    const std::string& error() const { return error_; }

private:
    std::map<std::string, std::string> entries_;
    std::string error_;
};

}  // namespace platform
