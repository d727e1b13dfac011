/*
 * Describes a reply in short form and reads the media type and charset out of its Content-Type
 * field, giving nothing when the field or the wanted part is absent.
 */
#include "platform/net/Reply.hpp"

#include "platform/foundation/Text.hpp"

namespace platform {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first character to keep and becomes empty.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string HTTPReply::debugDescription() const { return std::to_string(statusCode) + " " + url; }

std::optional<std::string> HTTPReply::mimeType() const {
    auto contentType = headers.value("Content-Type");
    if (!contentType) return std::nullopt;
    // "Text/HTML; charset=x" is cut at index 9 and gives "text/html"; without a semicolon the
    // whole value is taken.
    std::string type = asciiLowercased(trimmed(contentType->substr(0, contentType->find(';'))));
    if (type.empty()) return std::nullopt;
    return type;
}

std::optional<std::string> HTTPReply::textEncodingName() const {
    auto contentType = headers.value("Content-Type");
    if (!contentType) return std::nullopt;
    std::size_t position = contentType->find(';');
    while (position != std::string::npos) {
        const std::size_t next = contentType->find(';', position + 1);
        // For "text/html; charset=UTF-8" position is 9 and next is npos, so the parameter is "
        // charset=UTF-8", trimmed below.
        const std::string parameter =
            contentType->substr(position + 1, next == std::string::npos ? std::string::npos : next - position - 1);
        const auto equals = parameter.find('=');
        if (equals != std::string::npos && asciiLowercased(trimmed(parameter.substr(0, equals))) == "charset") {
            std::string value = trimmed(parameter.substr(equals + 1));
            // The size check keeps a lone quote from counting as both ends.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            // The first charset parameter decides: an empty one ends the search.
            if (value.empty()) return std::nullopt;
            return asciiLowercased(value);
        }
        position = next;
    }
    return std::nullopt;
}

}  // namespace platform
