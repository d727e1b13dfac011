/*
 * Wraps ICU regular expressions for UTF-8 callers. compile() turns a pattern into one shared,
 * immutable ICU object; each matching or replacing call converts its text to ICU's string type,
 * makes a matcher of its own and converts the results back. ICU reports errors through a status
 * argument, which is turned into an empty result here instead of an exception.
 */
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/IcuText.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace platform {

// Defined here so that the header needs no ICU types; copies of a Regex share one Compiled through
// the shared_ptr.
struct Regex::Compiled {
    // ICU documents a compiled pattern as safe to share between threads for making matchers.
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

using icutext::fromUtf8;
using icutext::toUtf8;

// Reads the matcher's current match, so a successful find() must come first. Indexes equal group
// numbers, with 0 the whole match: "(a)|(b)" on "b" gives {"b", "", "b"}.
std::vector<std::string> currentGroups(icu::RegexMatcher& matcher) {
    std::vector<std::string> groups;
    int32_t count = matcher.groupCount();
    groups.reserve(static_cast<std::size_t>(count) + 1);
    for (int32_t group = 0; group <= count; ++group) {
        // Fresh for each group, because ICU calls do nothing once the status they are given holds
        // a failure.
        UErrorCode status = U_ZERO_ERROR;
        // A group that did not take part starts at -1.
        if (matcher.start(group, status) < 0 || U_FAILURE(status)) {
            groups.emplace_back();
            continue;
        }
        icu::UnicodeString captured = matcher.group(group, status);
        groups.push_back(U_SUCCESS(status) ? toUtf8(captured) : std::string());
    }
    return groups;
}

}  // namespace

std::optional<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
    uint32_t flags = 0;
    auto has = [options](RegexOptions option) {
        return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
    };
    // The RegexOptions bits are this wrapper's own, so each is mapped to its ICU flag rather than
    // passed through.
    if (has(RegexOptions::caseInsensitive)) flags |= UREGEX_CASE_INSENSITIVE;
    if (has(RegexOptions::anchorsMatchLines)) flags |= UREGEX_MULTILINE;
    if (has(RegexOptions::dotMatchesLineSeparators)) flags |= UREGEX_DOTALL;

    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(fromUtf8(pattern), flags, parseError, status));
    if (U_FAILURE(status) || compiled == nullptr) return std::nullopt;
    auto holder = std::make_shared<Compiled>();
    holder->pattern = std::move(compiled);
    return Regex(std::move(holder));
}

std::size_t Regex::groupCount() const {
    UErrorCode status = U_ZERO_ERROR;
    // The count is read from a matcher; no text is needed, as nothing is matched. Failure to make
    // one gives 0.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
    if (U_FAILURE(status) || matcher == nullptr) return 0;
    return static_cast<std::size_t>(matcher->groupCount());
}

std::vector<std::vector<std::string>> Regex::matches(std::string_view text) const {
    std::vector<std::vector<std::string>> result;
    // The matcher reads `input` in place, so it must outlive the matcher.
    icu::UnicodeString input = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status) || matcher == nullptr) return result;
    while (matcher->find(status) && U_SUCCESS(status)) result.push_back(currentGroups(*matcher));
    // An ICU error during the search ends the loop like the end of the text; the matches found
    // before it are still returned.
    return result;
}

std::optional<std::vector<std::string>> Regex::firstMatch(std::string_view text) const {
    icu::UnicodeString input = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status) || matcher == nullptr) return std::nullopt;
    // No match and a failed search give the same result, so callers cannot tell them apart.
    if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    return currentGroups(*matcher);
}

std::optional<std::string> Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    icu::UnicodeString input = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status) || matcher == nullptr) return std::nullopt;
    // With pattern "(a)(b)" and template "$2$1", the text "xab" becomes "xba". ICU reads the
    // template while replacing, so a bad group reference shows up in `status` here, not earlier.
    icu::UnicodeString replaced = matcher->replaceAll(fromUtf8(replacementTemplate), status);
    if (U_FAILURE(status)) return std::nullopt;
    return toUtf8(replaced);
}

}  // namespace platform
