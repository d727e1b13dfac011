#pragma once
// Internal to platform/net: turns a reply body into UTF-8 text with the charset its
// Content-Type names. UTF-8 (the default) is checked, ISO-8859-1 is widened directly, any
// other charset goes through iconv. Pure function; any thread.
#include "platform/net/Reply.hpp"

#include <optional>
#include <string>

namespace platform::net_internal {

// Nothing when the bytes are not valid in that charset, or the charset is unknown.
std::optional<std::string> decodeText(const Bytes& body, const std::optional<std::string>& charset);

}  // namespace platform::net_internal
