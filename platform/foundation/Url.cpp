/*
 * Splits an absolute URL into its parts in normal form and puts them together again. parseUrl()
 * cleans the text, then takes scheme, authority, path, query and fragment off the front of one
 * shrinking view, in that order, and any part that cannot be read makes the whole result empty.
 * Whether the scheme is special is settled first, because it decides which separators count, how
 * the host is read and how the query is encoded. Parts are stored already encoded, so href() only
 * joins them, while decodedPathSegments() undoes the encoding for callers that want plain text.
 */
#include "platform/foundation/Url.hpp"

#include "platform/foundation/PercentEncoding.hpp"

#include <algorithm>
#include <array>

namespace platform {
namespace {

// For these schemes a backslash counts as a slash and the host is percent-decoded and lower-cased.
// The comparison is exact, so a scheme must be lower-cased before it is looked up.
constexpr std::array<std::string_view, 6> specialSchemes = {"http", "https", "ws", "wss", "ftp", "file"};

bool isSpecialScheme(std::string_view scheme) {
    return std::find(specialSchemes.begin(), specialSchemes.end(), scheme) != specialSchemes.end();
}

// Gives nothing for "file" and for schemes that are not special, so a port written with one of
// those is never dropped as the default.
std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return lowered(c); });
    return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowered(x) == lowered(y);
           });
}

// The percent-encode sets, each holding the one before it (fragment and query both hold c0).
enum class EncodeSet { c0, fragment, query, specialQuery, path, userinfo };

// Control bytes, DEL and all bytes of non-ASCII characters are encoded in every set. The cases
// fall through from userinfo to path to query, so each adds to the next; the apostrophe belongs to
// specialQuery alone.
bool mustEncode(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::c0:
            return false;
        case EncodeSet::fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::userinfo:
            if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' ||
                c == '|') {
                return true;
            }
            [[fallthrough]];
        case EncodeSet::path:
            if (c == '?' || c == '`' || c == '{' || c == '}') return true;
            [[fallthrough]];
        case EncodeSet::query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::specialQuery:
            return c == '\'' || mustEncode(c, EncodeSet::query);
    }
    return true;
}

// Works byte by byte, so "é" in UTF-8 becomes %C3%A9. No set contains '%', so escapes already in
// the text stay as they are and are not encoded twice.
std::string encoded(std::string_view text, EncodeSet set) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char raw : text) {
        const auto c = static_cast<unsigned char>(raw);
        if (mustEncode(c, set)) {
            result.push_back('%');
            result.push_back(hex[c >> 4]);
            result.push_back(hex[c & 0x0F]);
        } else {
            result.push_back(raw);
        }
    }
    return result;
}

bool isForbiddenHostCharacter(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' ||
           c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

// Adds the remaining control characters, DEL and '%' to the host set. As it is applied after
// decoding, a '%' here means one that was itself escaped, as in "%2541".
bool isForbiddenDomainCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return isForbiddenHostCharacter(c) || u < 0x20 || c == '%' || u == 0x7F;
}

// "[...]" with the characters an IPv6 address is written with, lower-cased.
std::optional<std::string> ipv6Host(std::string_view text) {
    // The shortest text that passes is "[::]", four characters long.
    if (text.size() < 4 || text.front() != '[' || text.back() != ']') return std::nullopt;
    const std::string_view inside = text.substr(1, text.size() - 2);
    if (inside.find(':') == std::string_view::npos) return std::nullopt;
    for (char c : inside) {
        if (!isHexDigit(c) && c != ':' && c != '.') return std::nullopt;
    }
    return lowered(text);
}

// A host in brackets is read the same way for all schemes. Otherwise a scheme that is not special
// keeps the host's case, encodes it and may have it empty, while a special one decodes it, needs
// at least one character and lower-cases it: "Ex%41mple.com" becomes "example.com".
std::optional<std::string> parseHost(std::string_view text, bool special) {
    if (!text.empty() && text.front() == '[') return ipv6Host(text);
    if (!special) {
        if (std::any_of(text.begin(), text.end(), isForbiddenHostCharacter)) return std::nullopt;
        return encoded(text, EncodeSet::c0);
    }
    std::optional<std::string> decoded = percentDecode(text);
    if (!decoded || decoded->empty()) return std::nullopt;
    // The check runs on the decoded text, so "%2F" is refused just as a plain slash would be.
    // Hosts with non-ASCII characters give nothing.
    for (char c : *decoded) {
        if (static_cast<unsigned char>(c) > 0x7F || isForbiddenDomainCharacter(c)) return std::nullopt;
    }
    return lowered(*decoded);
}

// A dot may also be written as %2e in either case, and such a segment must act as a dot segment
// instead of being stored as a name.
bool isSingleDot(std::string_view segment) { return segment == "." || equalsIgnoringCase(segment, "%2e"); }

bool isDoubleDot(std::string_view segment) {
    return segment == ".." || equalsIgnoringCase(segment, ".%2e") || equalsIgnoringCase(segment, "%2e.") ||
           equalsIgnoringCase(segment, "%2e%2e");
}

bool isPathSeparator(char c, bool special) { return c == '/' || (special && c == '\\'); }

// `text` is the path as written; its "." and ".." segments are resolved.
std::string parsePath(std::string_view text, bool special) {
    // A special URL has at least the root path; for other schemes an empty path stays empty.
    if (text.empty()) return special ? "/" : "";
    std::vector<std::string> segments;
    std::size_t start = isPathSeparator(text.front(), special) ? 1 : 0;
    while (true) {
        std::size_t end = start;
        while (end < text.size() && !isPathSeparator(text[end], special)) ++end;
        const std::string_view segment = text.substr(start, end - start);
        const bool last = end == text.size();
        if (isDoubleDot(segment)) {
            // A ".." with nothing left to remove is ignored, so the path cannot climb above its
            // root.
            if (!segments.empty()) segments.pop_back();
            // A dot segment at the end names a folder, and the empty segment keeps its trailing
            // slash: "/a/b/.." becomes "/a/", and "/a/.." becomes "/".
            if (last) segments.emplace_back();
        } else if (isSingleDot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(encoded(segment, EncodeSet::path));
        }
        if (last) break;
        start = end + 1;
    }
    std::string path;
    // Every segment brings its own slash, so the result starts with one even when the text did
    // not.
    for (const std::string& segment : segments) path += "/" + segment;
    return path;
}

struct Authority {
    std::string username;
    std::string password;
    std::string host;
    std::optional<std::uint16_t> port;
};

std::optional<Authority> parseAuthority(std::string_view text, std::string_view scheme, bool special) {
    Authority authority;
    // The last '@' ends the userinfo and its first ':' splits it: "a@b:c@h" gives the username
    // "a%40b", the password "c" and the host "h".
    if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = text.substr(0, at);
        const std::size_t colon = userinfo.find(':');
        authority.username = encoded(userinfo.substr(0, colon), EncodeSet::userinfo);
        if (colon != std::string_view::npos) {
            authority.password = encoded(userinfo.substr(colon + 1), EncodeSet::userinfo);
        }
        text.remove_prefix(at + 1);
        // A userinfo needs a host after it, in every scheme.
        if (text.empty()) return std::nullopt;
    }
    // Position of the colon before the port, or npos when there is none. A bracketed host holds
    // colons of its own, so there only one right after the ']' counts.
    std::size_t colon = std::string_view::npos;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return std::nullopt;
            colon = close + 1;
        }
    } else {
        colon = text.find(':');
    }
    std::optional<std::string> host = parseHost(text.substr(0, colon), special);
    if (!host) return std::nullopt;
    authority.host = std::move(*host);
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        unsigned long value = 0;
        for (char c : digits) {
            if (!isDigit(c)) return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(c - '0');
            // Testing after each digit stops a long run of digits before the value can overflow.
            if (value > 65535) return std::nullopt;
        }
        if (!digits.empty() && defaultPort(scheme) != value) authority.port = static_cast<std::uint16_t>(value);
    }
    return authority;
}

// The text a browser reads: without leading and trailing spaces and controls, tabs and line breaks.
std::string cleaned(std::string_view text) {
    // The unsigned cast matters where char is signed: bytes of non-ASCII characters would be
    // negative and count as blank.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') result.push_back(c);
    }
    return result;
}

// The length of the authority at the start of `text`: up to a path separator, "?" or "#".
std::size_t authorityLength(std::string_view text, bool special) {
    std::size_t end = 0;
    while (end < text.size() && !isPathSeparator(text[end], special) && text[end] != '?' && text[end] != '#') ++end;
    return end;
}

}  // namespace

bool Url::isSpecial() const { return isSpecialScheme(scheme); }

// Relies on a path that is not opaque starting with '/', which is why the search begins at 1.
// "/a/b/" gives "a", "b" and an empty piece; "/" gives one empty piece.
std::vector<std::string> Url::pathSegments() const {
    std::vector<std::string> segments;
    if (hasOpaquePath || path.empty()) return segments;
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = path.find('/', start);
        segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return segments;
}

// Decoding comes after splitting, so an escaped slash stays inside its segment. One segment that
// cannot be decoded makes the whole result empty.
std::optional<std::vector<std::string>> Url::decodedPathSegments() const {
    std::vector<std::string> segments = pathSegments();
    for (std::string& segment : segments) {
        std::optional<std::string> decoded = percentDecode(segment);
        if (!decoded) return std::nullopt;
        segment = std::move(*decoded);
    }
    return segments;
}

std::string Url::href() const {
    std::string text = scheme + ":";
    if (host) {
        text += "//";
        if (!username.empty() || !password.empty()) {
            text += username;
            if (!password.empty()) text += ":" + password;
            text += "@";
        }
        text += *host;
        if (port) text += ":" + std::to_string(*port);
    } else if (!hasOpaquePath && path.starts_with("//")) {
        // Without it the path's first segment would read as a host.
        text += "/.";
    }
    text += path;
    if (query) text += "?" + *query;
    if (fragment) text += "#" + *fragment;
    return text;
}

std::optional<Url> parseUrl(std::string_view original) {
    // `rest` is a view into this string, so it has to live until the parts have been copied out.
    const std::string input = cleaned(original);
    std::string_view rest = input;

    // A scheme is required and must start with a letter, so relative references give nothing.
    if (rest.empty() || !isAlpha(rest.front())) return std::nullopt;
    std::size_t colon = 1;
    while (colon < rest.size() && (isAlpha(rest[colon]) || isDigit(rest[colon]) || rest[colon] == '+' ||
                                   rest[colon] == '-' || rest[colon] == '.')) {
        ++colon;
    }
    if (colon == rest.size() || rest[colon] != ':') return std::nullopt;

    Url url;
    url.scheme = lowered(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
    const bool special = url.isSpecial();
    const auto startsWithTwoSeparators = [&](std::string_view text) {
        return text.size() >= 2 && isPathSeparator(text[0], special) && isPathSeparator(text[1], special);
    };

    if (url.scheme == "file") {
        // Set even when no host is written, which keeps "file:a" from counting as an opaque path;
        // its path becomes "/a".
        url.host = "";
        if (startsWithTwoSeparators(rest)) {
            rest.remove_prefix(2);
            const std::size_t length = authorityLength(rest, true);
            if (length > 0) {
                // The whole text goes to parseHost(), which refuses ':' and '@' outside brackets,
                // so a file URL has no port or userinfo.
                std::optional<std::string> host = parseHost(rest.substr(0, length), true);
                if (!host) return std::nullopt;
                url.host = *host == "localhost" ? std::string() : std::move(*host);
            }
            rest.remove_prefix(length);
        }
    } else if (special || startsWithTwoSeparators(rest)) {
        // A special scheme takes its host after any number of slashes, as a browser does.
        while (special && !rest.empty() && isPathSeparator(rest.front(), true)) rest.remove_prefix(1);
        if (!special) rest.remove_prefix(2);
        const std::size_t length = authorityLength(rest, special);
        std::optional<Authority> authority = parseAuthority(rest.substr(0, length), url.scheme, special);
        if (!authority || (special && authority->host.empty())) return std::nullopt;
        url.username = std::move(authority->username);
        url.password = std::move(authority->password);
        url.host = std::move(authority->host);
        url.port = authority->port;
        rest.remove_prefix(length);
    }

    const std::size_t pathEnd = rest.find_first_of("?#");
    const std::string_view pathText = rest.substr(0, pathEnd);
    // Text such as "mailto:a@b" has no host and no leading slash. It is kept whole, without
    // splitting it or resolving dots.
    if (!url.host && !pathText.empty() && pathText.front() != '/') {
        url.hasOpaquePath = true;
        url.path = encoded(pathText, EncodeSet::c0);
    } else {
        url.path = parsePath(pathText, special);
    }
    rest.remove_prefix(pathText.size());

    if (!rest.empty() && rest.front() == '?') {
        const std::size_t hash = rest.find('#');
        // The '?' is at index 0, so the query is hash - 1 characters long: in "?a=1#x" the '#' is
        // at 4 and the three characters "a=1" are taken.
        url.query = encoded(rest.substr(1, hash == std::string_view::npos ? hash : hash - 1),
                            special ? EncodeSet::specialQuery : EncodeSet::query);
        rest.remove_prefix(hash == std::string_view::npos ? rest.size() : hash);
    }
    // The first '#' starts the fragment; later ones belong to it and are not encoded.
    if (!rest.empty() && rest.front() == '#') url.fragment = encoded(rest.substr(1), EncodeSet::fragment);
    return url;
}

}  // namespace platform
