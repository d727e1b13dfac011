/*
 * Edits and searches an ordered list of name and value pairs, comparing names through sameName().
 * Lookups scan from the front, so value() yields the earliest match while values() collects them
 * all. Nothing is indexed, so each call costs time in proportion to the number of fields.
 */
#include "platform/net/HTTPHeaders.hpp"

#include <algorithm>

namespace platform {

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

// Both views must have the same length, since `right` is indexed by the length of `left`;
// sameName() checks that first.
bool HTTPHeaders::sameLetters(std::string_view left, std::string_view right) {
    for (std::size_t index = 0; index < left.size(); ++index) {
        const auto a = static_cast<unsigned char>(left[index]);
        const auto b = static_cast<unsigned char>(right[index]);
        if (a == b) continue;
        // Otherwise the same only as the two cases of one letter, which differ in this bit alone.
        const auto lowered = static_cast<unsigned char>(a | 0x20);
        // The range test rejects pairs that differ in that bit but are not letters: "[" (0x5B) and
        // "{" (0x7B) both become 0x7B, which lies past "z".
        if (lowered != (b | 0x20) || lowered < 'a' || lowered > 'z') return false;
    }
    return true;
}

void HTTPHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void HTTPHeaders::set(std::string_view name, std::string value) {
    auto first = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, name); });
    if (first == fields_.end()) {
        fields_.emplace_back(std::string(name), std::move(value));
        return;
    }
    first->second = std::move(value);
    const auto index = first - fields_.begin();
    // Starts one past the replaced field so that it survives. For names A, B, a, setting "A" scans
    // from index 1 and leaves A, B.
    fields_.erase(std::remove_if(fields_.begin() + index + 1, fields_.end(),
                                 [&](const Field& f) { return sameName(f.first, name); }),
                  fields_.end());
}

void HTTPHeaders::remove(std::string_view name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, name); }),
                  fields_.end());
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    for (const auto& field : fields_) {
        if (sameName(field.first, name)) return field.second;
    }
    return std::nullopt;
}

std::vector<std::string> HTTPHeaders::values(std::string_view name) const {
    std::vector<std::string> result;
    for (const auto& field : fields_) {
        if (sameName(field.first, name)) result.push_back(field.second);
    }
    return result;
}

}  // namespace platform
