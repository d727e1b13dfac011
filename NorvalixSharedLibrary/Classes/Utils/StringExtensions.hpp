#pragma once
// Text operations that the service client and the app's screens use on UTF-8 text: regular-
// expression replacement and matching in ICU syntax (an invalid pattern is not reported: it gives
// an empty result) and cutting a text to a number of user-perceived characters. Pure functions;
// any thread.
//
//   std::string shown = replace(text, "\\s+", " ");
//   auto sessions = matchingStrings(setCookie, "PLAY_SESSION=([^;]+);");   // {{whole, group 1}, ...}
#include <cstddef>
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

}  // namespace norvalix
