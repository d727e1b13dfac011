#pragma once
// Regular expressions with ICU's syntax and semantics over UTF-8 text: compiling, all matches
// with their capture groups, the first match, and replacement with "$n" templates. A compiled
// Regex is immutable and may be shared and used from any thread; each call makes its own matcher.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegexOptions : unsigned {
    none = 0,
    caseInsensitive = 1u << 0,
    // "^" and "$" match at line breaks, not only at the ends of the text.
    anchorsMatchLines = 1u << 1,
    // "." matches line breaks too.
    dotMatchesLineSeparators = 1u << 2,
};

constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
    return static_cast<RegexOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

class Regex {
public:
    // Nothing when the pattern does not compile ("(", "[a-" ...).
    static std::optional<Regex> compile(std::string_view pattern, RegexOptions options = RegexOptions::none);

    // The number of capture groups, not counting the whole match.
    std::size_t groupCount() const;

    // Every match over the whole text, in order, each as {whole match, group 1, group 2, ...};
    // a group that took no part in the match gives "". Invalid UTF-8 in `text` is read as
    // replacement characters.
    std::vector<std::vector<std::string>> matches(std::string_view text) const;
    // The first match in the same form, or nothing.
    std::optional<std::vector<std::string>> firstMatch(std::string_view text) const;

    // `text` with every match replaced by `replacementTemplate`, in which "$n" inserts group n and
    // "\$" or "\\" a literal "$" or "\". Nothing when, at a match, the template turns out to
    // refer to a group that the pattern lacks or to be malformed (a text without matches comes
    // back unchanged, whatever the template).
    std::optional<std::string> replaceAll(std::string_view text, std::string_view replacementTemplate) const;

private:
    struct Compiled;
    explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace platform
