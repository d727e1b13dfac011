/*
 * Regular-expression, truncation and JSON helpers that turn failures into empty results, so
 * callers need no error handling of their own.
 */
#include "Classes/Utils/StringExtensions.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"

namespace norvalix {

std::string replace(std::string_view text, std::string_view regex, std::string_view replacement) {
    auto compiled = platform::Regex::compile(regex);
    if (!compiled) return {};
    // An empty result can therefore mean a failure or a replacement that left nothing; callers
    // cannot tell them apart.
    return compiled->replaceAll(text, replacement).value_or(std::string());
}

std::vector<std::vector<std::string>> matchingStrings(std::string_view text, std::string_view regex) {
    auto compiled = platform::Regex::compile(regex);
    if (!compiled) return {};
    return compiled->matches(text);
}

// The trailing text is not counted in the limit: "abcdef" with length 4 and "..." gives "abcd...",
// seven characters.
std::string truncate(std::string_view text, std::size_t length, std::string_view trailing) {
    if (platform::characterCount(text) <= length) return std::string(text);
    std::string cut = platform::prefixCharacters(text, length);
    cut.append(trailing);
    return cut;
}

std::optional<nlohmann::json> parseJSONString(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        platform::consolePrint(error.what());
        return std::nullopt;
    }
}

}  // namespace norvalix
