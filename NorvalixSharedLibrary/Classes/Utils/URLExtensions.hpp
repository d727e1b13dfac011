#pragma once
// The value of one query parameter of a URL of any scheme (web links, the sign-in redirect, the
// companion apps' links), the URL read as a browser reads it; and which links are web links.
// Pure functions; any thread.
//
//   queryStringParamFor("https://host/x?query=a%20b&query=c", "query");   // "a b"
#include "platform/foundation/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace norvalix {

// The percent-decoded value of the first query item named exactly `key` (case matters). Nothing
// when the URL has no query, no item of that name, or the first such item has no "=" (a bare
// "key"), or its value is not valid percent-encoded UTF-8. The fragment is not part of the query,
// and "+" stays a plus sign. Nothing for text that is not an absolute URL.
std::optional<std::string> queryStringParamFor(std::string_view url, std::string_view key);
std::optional<std::string> queryStringParamFor(const platform::Url& url, std::string_view key);

// Whether `url` is an http or https URL, its scheme written in any case.
bool isWebURL(std::string_view url);

}  // namespace norvalix
