#pragma once
// The URLs the HTTP client accepts, and the form encoding of parameters. A URL here is an
// absolute http or https URL with a host; anything else is refused before a request is made.
// Plain values and pure functions; any thread.
//
//   auto url = platform::URL::parse("http://127.0.0.1:8080/suggest?q=x");
//   std::string query = platform::formURLEncode({{"q", "a+b"}});   // "q=a%2Bb"
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Request parameters: an ordered list of name and value.
using Parameters = std::vector<std::pair<std::string, std::string>>;

struct URL {
    std::string text;    // as given
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case; an IPv6 address keeps its brackets
    std::optional<int> port;
    std::string path;    // "/" when the text has none
    std::string query;   // without "?"; "" when none

    // Nothing for text that does not parse, lacks a scheme or a host, or names another scheme.
    static std::optional<URL> parse(std::string_view text);
    // Whether `parse` gives a URL for `text`, without taking it apart.
    static bool isValid(std::string_view text);

    bool isSecure() const { return scheme == "https"; }
};

// The form rule: the RFC 3986 unreserved characters (letters, digits, - . _ ~) stay; every other
// byte, the space included, becomes "%XX" in upper-case hex. So "+", "&", "=" and "%" arrive as
// themselves after any standard decoding.
std::string formURLEncode(std::string_view text);
// "name=value" pairs, each side encoded with the rule above, joined with "&", in order.
std::string formURLEncode(const Parameters& parameters);

// `url` with the encoded parameters added to its query: after "&" when it already has a query,
// after "?" otherwise, and in front of any fragment. `url` itself when there are none.
std::string appendingQuery(std::string_view url, const Parameters& parameters);

}  // namespace platform
