/*
 * Looks up and replaces header fields in a map whose own keys are case-sensitive, by comparing
 * names letter by letter without regard to case.
 */
#include "platform/web/WebRequest.hpp"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {
bool sameFieldName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

std::optional<std::string> WebRequest::valueForHTTPHeaderField(std::string_view name) const {
    for (const auto& [field, value] : allHTTPHeaderFields) {
        if (sameFieldName(field, name)) return value;
    }
    return std::nullopt;
}

void WebRequest::setValue(std::string value, std::string_view name) {
    for (auto it = allHTTPHeaderFields.begin(); it != allHTTPHeaderFields.end(); ++it) {
        if (sameFieldName(it->first, name)) {
            // The old spelling has to go first: with "user-agent" stored, setting "User-Agent"
            // would otherwise leave two entries, and a lookup returns whichever sorts first.
            allHTTPHeaderFields.erase(it);
            break;
        }
    }
    allHTTPHeaderFields[std::string(name)] = std::move(value);
}

}  // namespace platform
