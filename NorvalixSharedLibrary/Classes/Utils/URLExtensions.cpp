/*
 * Answers questions about a URL by parsing it first and working on its parts; text that does not
 * parse gives nothing or false. The query lookup walks the items between "&" signs from left to
 * right and stops at the first matching name.
 */
#include "Classes/Utils/URLExtensions.hpp"

#include "platform/foundation/PercentEncoding.hpp"

namespace norvalix {

std::optional<std::string> queryStringParamFor(std::string_view url, std::string_view key) {
    const std::optional<platform::Url> parsed = platform::parseUrl(url);
    if (!parsed) return std::nullopt;
    return queryStringParamFor(*parsed, key);
}

std::optional<std::string> queryStringParamFor(const platform::Url& url, std::string_view key) {
    if (!url.query) return std::nullopt;
    std::string_view query = *url.query;
    while (true) {
        size_t end = query.find('&');
        std::string_view item = query.substr(0, end);
        size_t equals = item.find('=');
        // Names are compared after decoding, so "a%62" matches the key "ab"; a name that cannot be
        // decoded is skipped. Without "=", the whole item is the name.
        auto name = platform::percentDecode(item.substr(0, equals));
        if (name && *name == key) {
            if (equals == std::string_view::npos) {
                return std::nullopt;
            }
            // Only the first "=" separates: "k=a=b" gives "a=b", and "k=" gives an empty string
            // rather than nothing.
            return platform::percentDecode(item.substr(equals + 1));
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        query.remove_prefix(end + 1);
    }
}

std::optional<RouteAddress> routeAddressOf(std::string_view url) {
    std::optional<platform::Url> parsed = platform::parseUrl(url);
    if (!parsed || parsed->scheme == "file") return std::nullopt;
    return RouteAddress{std::move(parsed->scheme), parsed->pathSegments()};
}

bool isWebURL(std::string_view url) {
    const std::optional<platform::Url> parsed = platform::parseUrl(url);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

}  // namespace norvalix
