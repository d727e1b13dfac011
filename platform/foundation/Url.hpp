#pragma once
// An absolute URL read the way a browser reads it (the WHATWG URL rules), so that every link the
// app looks at means to the app what it means to the browser that shows it. The rules kept here:
// the scheme is case-insensitive; in the special schemes (http, https, ws, wss, ftp, file) a "\"
// is a "/" and the host is required (file's may be empty), percent-decoded and lower-cased, and a
// default port is dropped; the userinfo ends at the authority's last "@"; "." and ".." segments
// (also written "%2e") are resolved; characters that a URL may not hold as they stand are
// percent-encoded, each component by its own set. Leading and trailing spaces and control
// characters are trimmed and tabs and line breaks removed, as a browser does.
//
// Not read: relative references (there is no base URL), hosts that are not ASCII (no IDNA: they
// are refused), numeric IPv4 shorthands (kept as text), Windows drive letters in file URLs. An
// IPv6 host keeps its brackets and its text, lower-cased.
//
// Plain values and pure functions; any thread.
//
//   std::optional<platform::Url> url = platform::parseUrl("HTTPS://evil.example\\@Site.example/a?b");
//   url->host;                // "evil.example"; url->path is "/@Site.example/a", url->query "b"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Url {
    std::string scheme;                  // lower case, without ":"
    std::string username;                // percent-encoded as in the serialisation
    std::string password;
    std::optional<std::string> host;     // nothing when the URL has no authority
    std::optional<std::uint16_t> port;   // nothing when absent or the scheme's default
    // "/a/b" (each segment percent-encoded), or the whole opaque path of a URL such as
    // "mailto:x" or "javascript:..."; "/" for a special URL that names no path.
    std::string path;
    bool hasOpaquePath = false;
    std::optional<std::string> query;    // without "?"; "" for a bare "?"
    std::optional<std::string> fragment; // without "#"

    // http, https, ws, wss, ftp or file.
    bool isSpecial() const;
    // The path's segments as written ("/a//b/" has "a", "", "b", ""); none for an opaque path.
    std::vector<std::string> pathSegments() const;
    // The same segments percent-decoded; nothing when one is not valid percent-encoded UTF-8.
    std::optional<std::vector<std::string>> decodedPathSegments() const;
    // The URL written out again, as a browser's address bar would hold it.
    std::string href() const;

    bool operator==(const Url&) const = default;
};

// Nothing for text that is not an absolute URL by the rules above.
std::optional<Url> parseUrl(std::string_view text);

}  // namespace platform
