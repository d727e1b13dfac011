#pragma once
// Turns the service's date text ("Jan 5, 2018 01:02:03 PM", always UTC, English month names)
// into a date and back. Owns one formatter, set up when the transform is made; a profile mapping
// makes its own. Any thread (the formatter guards its own state).
#include "platform/foundation/Date.hpp"
#include "platform/foundation/DateFormatter.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace norvalix {

class DateFormatTransform {
public:
    static constexpr const char* dateFormat = "LLL d, yyyy hh:mm:ss a";

    DateFormatTransform();

    // Nothing for a value that is not text or a text that does not match the format.
    std::optional<platform::Date> readDate(const nlohmann::json& value) const;
    // The service's text for the date; nothing for nothing.
    std::optional<std::string> writeDate(const std::optional<platform::Date>& date) const;

private:
    platform::DateFormatter formatter_;
};

}  // namespace norvalix
