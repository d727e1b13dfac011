/*
 * Sets up one UTC formatter at construction and uses it in both directions, so that `writeDate`
 * produces the same pattern that `readDate` parses. Unusable input gives nothing instead of an
 * error.
 */
#include "Classes/Utils/DateFormatTransform.hpp"

#include "platform/foundation/Console.hpp"

namespace norvalix {
namespace {

platform::DateFormatter makeFormatter() {
    auto formatter = platform::DateFormatter::make(DateFormatTransform::dateFormat, "UTC");
    // A fixed pattern in UTC: only a broken ICU installation could refuse it.
    if (!formatter) platform::fatalError("The service's date format cannot be set up");
    return std::move(*formatter);
}

}  // namespace

DateFormatTransform::DateFormatTransform() : formatter_(makeFormatter()) {}

std::optional<platform::Date> DateFormatTransform::readDate(const nlohmann::json& value) const {
    // The type is tested first because `get_ref` throws when the value is not a string.
    if (!value.is_string()) return std::nullopt;
    return formatter_.parse(value.get_ref<const std::string&>());
}

std::optional<std::string> DateFormatTransform::writeDate(const std::optional<platform::Date>& date) const {
    if (!date) return std::nullopt;
    return formatter_.format(*date);
}

}  // namespace norvalix
