#pragma once
// The JSON form in which user-defaults values are kept in files. Every Value round-trips exactly:
// integers stay integers and doubles stay doubles (even 2.0, -0.0, NaN and the infinities), dates,
// data and text that is not valid UTF-8 are written as one-member tagged objects, and a dictionary
// that could be mistaken for such a tag is written in an escaped form. Plain functions; any thread.
//
// The form, for a reader of the files:
//   null, true/false, integers, doubles and UTF-8 text   as the JSON value itself
//   arrays, dictionaries                                 as JSON arrays and objects
//   {"$date": 1700000000.5}                              a date, seconds since 1970 (UTC)
//   {"$data": "<base64>"}                                data
//   {"$real": "nan" | "inf" | "-inf"}                    a double that JSON cannot spell
//   {"$text": "<base64>"}                                text that is not valid UTF-8
//   {"$dictionary": [[key, value], ...]}                 a dictionary with a single "$..." key, or a
//                                                        key that is not valid UTF-8
#include "platform/foundation/Value.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The JSON form of `value`.
nlohmann::json encodeValueJson(const Value& value);
// The value that `json` encodes; nothing when `json` is not in the form above (the reason, without
// any of the content, goes to `failure` when given).
// An integer beyond the int64 range is no damage to the rest: the dictionary member that holds it
// (directly, or anywhere inside an array) is left out, and their number goes to `leftOut` when
// given. Only with no dictionary around it does it make the whole value fail.
std::optional<Value> decodeValueJson(const nlohmann::json& json, std::string* failure = nullptr,
                                     std::size_t* leftOut = nullptr);

// The JSON text of `value` (indented, for files that people may read).
std::string valueJsonText(const Value& value);
// Parses JSON text written by valueJsonText. Never throws; nothing (and a content-free reason)
// when the text is not JSON, is truncated, or is not in the form above. Out-of-range integers are
// left out as decodeValueJson says.
std::optional<Value> parseValueJsonText(std::string_view text, std::string* failure = nullptr,
                                        std::size_t* leftOut = nullptr);

// A hand-written JSON document (such as a bundle's Info.json) as a Value: objects become
// dictionaries, numbers integers or doubles as written; no tags are interpreted. Never fails.
Value valueFromPlainJson(const nlohmann::json& json);

}  // namespace platform
