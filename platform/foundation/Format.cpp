/*
 * Expands a format in one pass, taking the next argument at each conversion and checking its kind
 * before using it. Any mismatch returns an empty text at once, discarding what was built so far.
 * Numbers go through small helpers: to_chars for integers and shortest doubles, snprintf for fixed
 * decimals.
 */
#include "platform/foundation/Format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace platform {

namespace {

std::string integerText(std::int64_t number) {
    // The longest value, -9223372036854775808, takes 20 characters.
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return error == std::errc{} ? std::string(buffer, end) : std::string();
}

// The shortest text that reads back as the same double.
std::string doubleDescription(double number) {
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return error == std::errc{} ? std::string(buffer, end) : std::string();
}

std::optional<std::string> fixedText(double number, int precision) {
    // Large enough for any double written with up to 99 decimals.
    char buffer[512];
    int written = std::snprintf(buffer, sizeof buffer, "%.*f", precision, number);
    // snprintf returns the length it needed, so a value at or above the buffer size means the text
    // was cut. The largest double needs 309 digits, and with a sign, a point and 99 decimals that
    // makes 410.
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(written));
}

}  // namespace

std::string formatChecked(std::string_view format, const std::vector<FormatArgument>& arguments) {
    std::string result;
    std::size_t next = 0;
    // Gives null once the arguments run out and does not advance then, so next stays the count of
    // arguments used.
    auto take = [&]() -> const FormatArgument* { return next < arguments.size() ? &arguments[next++] : nullptr; };

    // Each branch leaves i on the last character of its conversion, and the loop's own increment
    // steps past it.
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            result.push_back(c);
            continue;
        }
        if (++i >= format.size()) return {};
        char conversion = format[i];
        if (conversion == '%') {
            result.push_back('%');
            continue;
        }
        if (conversion == '@' || conversion == 's') {
            const FormatArgument* argument = take();
            if (argument == nullptr) return {};
            if (const std::string* text = argument->text()) {
                result.append(*text);
            } else if (conversion == 's') {
                return {};
            } else if (const std::int64_t* integer = argument->integer()) {
                result.append(integerText(*integer));
            } else {
                // Text and integer are ruled out by now, so the argument holds a double and real()
                // is not null.
                result.append(doubleDescription(*argument->real()));
            }
            continue;
        }
        if (conversion == 'l') {
            // %ld, %li, %lld, %lli
            if (++i < format.size() && format[i] == 'l') ++i;
            if (i >= format.size()) return {};
            conversion = format[i];
            if (conversion != 'd' && conversion != 'i') return {};
        }
        if (conversion == 'd' || conversion == 'i') {
            const FormatArgument* argument = take();
            if (argument == nullptr || argument->integer() == nullptr) return {};
            result.append(integerText(*argument->integer()));
            continue;
        }
        int precision = 6;
        if (conversion == '.') {
            // %.<n>f with one or two digits
            std::size_t digitsStart = ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9' && i - digitsStart < 2) ++i;
            // "%.f" has no digits and is refused. "%.12f" gives precision 12, while "%.123f" stops
            // after two digits and fails below because 3 is not f.
            if (i == digitsStart || i >= format.size()) return {};
            precision = 0;
            for (std::size_t d = digitsStart; d < i; ++d) precision = precision * 10 + (format[d] - '0');
            conversion = format[i];
            if (conversion != 'f') return {};
        }
        if (conversion == 'f') {
            const FormatArgument* argument = take();
            if (argument == nullptr || argument->text() != nullptr) return {};
            // An integer is accepted for %f, so 3 prints as 3.000000; beyond 2^53 the conversion
            // may round.
            double number = argument->real() != nullptr ? *argument->real() : static_cast<double>(*argument->integer());
            auto text = fixedText(number, precision);
            if (!text) return {};
            result.append(*text);
            continue;
        }
        return {};
    }
    // Leftover arguments also make the format a mismatch, even though the text itself is complete.
    if (next != arguments.size()) return {};
    return result;
}

}  // namespace platform
