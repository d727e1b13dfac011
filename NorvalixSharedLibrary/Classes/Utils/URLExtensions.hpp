#pragma once
// The value of one query parameter of a URL of any scheme (web links, the sign-in redirect, the
// companion apps' links), the URL read as a browser reads it; which links are web links; and
// where a local page's navigation leads, as the pages' bridges read their routes.
// Pure functions; any thread.
//
//   queryStringParamFor("https://host/x?query=a%20b&query=c", "query");   // "a b"
#include "platform/foundation/Url.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalix {

// The percent-decoded value of the first query item named exactly `key` (case matters). Nothing
// when the URL has no query, no item of that name, or the first such item has no "=" (a bare
// "key"), or its value is not valid percent-encoded UTF-8. The fragment is not part of the query,
// and "+" stays a plus sign. Nothing for text that is not an absolute URL.
std::optional<std::string> queryStringParamFor(std::string_view url, std::string_view key);
std::optional<std::string> queryStringParamFor(const platform::Url& url, std::string_view key);

// Whether `url` is an http or https URL, its scheme written in any case.
bool isWebURL(std::string_view url);

// Where a page's navigation leads: the URL's scheme (lower case) and the segments of its path as
// written ("bridge://render/practice/a?q=1" has "practice" and "a"). The query and the fragment,
// which carry a route's parameters, are no part of it.
struct RouteAddress {
    std::string scheme;
    std::vector<std::string> path;

    // Whether the path is the one segment `name` ("bridge://render/verify").
    bool is(std::string_view name) const { return path.size() == 1 && path[0] == name; }
    // Whether the path's first segment is `name`, alone or with more after it.
    bool startsWith(std::string_view name) const { return !path.empty() && path[0] == name; }
};

// Nothing for a file URL (a page's own file and its resources: no folder above them, whatever it
// is called, makes a route) and for text that is no absolute URL.
std::optional<RouteAddress> routeAddressOf(std::string_view url);

}  // namespace norvalix
