#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding) without line breaks, for image bytes handed
// to pages and similar. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);

// Nothing unless `text` is padded Base64 of the standard alphabet with nothing else in it (no
// white space, no line breaks, length a multiple of four).
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace platform
