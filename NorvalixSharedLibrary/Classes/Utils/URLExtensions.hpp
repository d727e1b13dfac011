#pragma once
// The value of one query parameter of a URL of any scheme (web links, the sign-in redirect, the
// companion apps' links). Pure function; any thread.
//
//   queryStringParamFor("https://host/x?query=a%20b&query=c", "query");   // "a b"
#include <optional>
#include <string>
#include <string_view>

namespace norvalix {

// The percent-decoded value of the first query item named exactly `key` (case matters). Nothing
// when the URL has no query, no item of that name, or the first such item has no "=" (a bare
// "key"), or its value is not valid percent-encoded UTF-8. The fragment is not part of the query,
// and "+" stays a plus sign.
std::optional<std::string> queryStringParamFor(std::string_view url, std::string_view key);

}  // namespace norvalix
