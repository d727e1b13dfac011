#pragma once
// Dates to and from text with a fixed Unicode date pattern ("LLL d, yyyy hh:mm:ss a"), read and
// written in the "en_US_POSIX" locale so month names and AM/PM do not follow the user's
// language. Parsing is strict: the whole text must match the pattern, with no lenient
// reinterpretation (no day 31 in April). Any thread; a formatter guards its own state.
#include "platform/foundation/Date.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The identifier of the process's current time zone, read afresh at each call so that it
// follows TZ (tests set it with setenv and tzset, then restore it): "America/New_York", "UTC",
// or TZ's own text when it is a POSIX rule such as "EST5EDT".
std::string currentTimeZoneId();

class DateFormatter {
public:
    // A formatter in the zone named `timeZoneId` ("UTC", "Europe/Paris", "GMT+02:00" ...).
    // Nothing for an unknown zone or a pattern that cannot be used.
    static std::optional<DateFormatter> make(std::string_view pattern, std::string_view timeZoneId);
    // A formatter in the zone that is current now (see currentTimeZoneId()); later changes of
    // the current zone do not affect it.
    static std::optional<DateFormatter> makeInCurrentTimeZone(std::string_view pattern);

    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    // The date that `text` names, or nothing unless the whole text matches the pattern.
    std::optional<Date> parse(std::string_view text) const;
    // The date in the pattern; sub-second parts that the pattern does not show are dropped. An
    // empty text for a date that is not finite.
    std::string format(Date date) const;

    std::string timeZoneId() const;

private:
    struct State;
    friend struct DateFormatterBuilder;
    explicit DateFormatter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform
