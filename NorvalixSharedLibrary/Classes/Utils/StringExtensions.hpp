#pragma once
// Text operations that the service client and the app's screens use on UTF-8 text: regular-
// expression replacement and matching in ICU syntax (an invalid pattern is not reported: it gives
// an empty result), cutting a text to a number of user-perceived characters, and reading a text
// as JSON. Pure functions; any thread.
//
//   std::string shown = replace(text, "\\s+", " ");
//   auto sessions = matchingStrings(setCookie, "PLAY_SESSION=([^;]+);");   // {{whole, group 1}, ...}
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalix {

// `text` with every match of `regex` replaced by `replacement` ("$n" inserts group n). The empty
// text when the pattern does not compile or the template names a group the pattern lacks.
std::string replace(std::string_view text, std::string_view regex, std::string_view replacement);

// Every match over the whole text, in order, as {whole match, group 1, group 2, ...}; a group that
// took no part gives "". An empty list when the pattern does not compile.
std::vector<std::vector<std::string>> matchingStrings(std::string_view text, std::string_view regex);

// The first `length` characters of `text` followed by `trailing` when `text` has more than
// `length` characters; `text` unchanged otherwise. Characters are grapheme clusters.
std::string truncate(std::string_view text, std::size_t length, std::string_view trailing);

// The JSON value that `text` holds (an object, an array or a lone value). Nothing when it is not
// JSON, after writing the reader's error to the console.
std::optional<nlohmann::json> parseJSONString(std::string_view text);

}  // namespace norvalix
