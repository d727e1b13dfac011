#pragma once
// A checked printf-style formatter for log lines whose arguments arrive as a list of values
// (the crash reporter's log takes a format and an argument array). A format that does not fit
// its arguments gives an empty text instead of undefined behaviour. Pure function; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

// A formatting argument: a text or a number (an integer or a double).
class FormatArgument {
public:
    FormatArgument(std::string text) : value_(std::move(text)) {}
    FormatArgument(std::string_view text) : value_(std::string(text)) {}
    FormatArgument(const char* text) : value_(std::string(text)) {}
    template <typename Integer,
              std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> &&
                                   !std::is_same_v<Integer, char>,
                               int> = 0>
    FormatArgument(Integer number) : value_(static_cast<std::int64_t>(number)) {}
    FormatArgument(double number) : value_(number) {}

    const std::string* text() const { return std::get_if<std::string>(&value_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value_); }
    const double* real() const { return std::get_if<double>(&value_); }

    bool operator==(const FormatArgument&) const = default;

private:
    std::variant<std::string, std::int64_t, double> value_;
};

// Fills `format` from `arguments` in order. Conversions:
//   %@            a text, or a number's decimal description (1, -7, 2.5, 1e+20)
//   %s            a text
//   %d %i         an integer, also with the length l or ll (%ld, %li, %lld, %lli)
//   %f, %.<n>f    a number (integer or double), 6 decimals unless a precision is given
//   %%            a percent sign
// The result is the empty text when a conversion is unknown or incomplete, an argument is
// missing or of the wrong kind (a text for %d, a number for %s, a double for %d), or arguments
// are left over.
std::string formatChecked(std::string_view format, const std::vector<FormatArgument>& arguments);

}  // namespace platform
