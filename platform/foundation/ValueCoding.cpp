/*
 * Translates Values to JSON and back without losing their kind. Kinds that JSON has map directly;
 * the rest are wrapped in an object with a single "$" member, and a dictionary that could be
 * mistaken for such a wrapper is itself wrapped. Decoding recurses through one Decoder, which
 * carries the failure reason and the leave-out state up to decodeValueJson, where they become the
 * caller's results. The text functions add printing and parsing around the same pair, while
 * valueFromPlainJson is a separate path that gives tags no meaning.
 */
#include "platform/foundation/ValueCoding.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Text.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace platform {

namespace {

// Deeper nesting than this in a file is treated as damage: it keeps a hostile file from
// exhausting the stack of the recursive decoder.
constexpr int maximumDepth = 512;

// These names are part of the stored format, so changing one makes existing files read
// differently. Each must start with "$", because encode() relies on that prefix to decide which
// dictionaries to escape.
constexpr const char* dateTag = "$date";
constexpr const char* dataTag = "$data";
constexpr const char* realTag = "$real";
constexpr const char* textTag = "$text";
constexpr const char* dictionaryTag = "$dictionary";

// JSON has no notation for NaN or the infinities, and the library would print them as null, so
// they travel as words that decodeNonFinite reads back.
nlohmann::json encodeDouble(double value) {
    if (std::isfinite(value)) return value;
    if (std::isnan(value)) return "nan";
    return value > 0 ? "inf" : "-inf";
}

std::optional<double> decodeNonFinite(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    const auto& text = json.get_ref<const std::string&>();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// JSON strings must be UTF-8. Other bytes go out as base64 under a tag, since printing them
// directly would replace the invalid ones and lose the original text.
nlohmann::json encodeText(const std::string& text) {
    if (isValidUtf8(text)) return text;
    return nlohmann::json::object({{textTag, base64Encode(std::string_view(text))}});
}

nlohmann::json encode(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::null:
        return nullptr;
    case Value::Kind::boolean:
        return *value.asBool();
    case Value::Kind::integer:
        return *value.asInteger();
    case Value::Kind::real: {
        double number = *value.asDouble();
        // The library prints a whole double with its decimal point (2.0, not 2), so a finite one
        // needs no tag to come back as a double and not as an integer.
        if (std::isfinite(number)) return number;
        return nlohmann::json::object({{realTag, encodeDouble(number)}});
    }
    case Value::Kind::text:
        return encodeText(*value.stringIf());
    case Value::Kind::date:
        // The tag's content is a number for a finite date and a word otherwise, as in {"$date":
        // "inf"}.
        return nlohmann::json::object({{dateTag, encodeDouble(value.asDate()->timeIntervalSince1970)}});
    case Value::Kind::data: {
        const auto& data = *value.dataIf();
        return nlohmann::json::object({{dataTag, base64Encode(std::span<const std::uint8_t>(data))}});
    }
    case Value::Kind::array: {
        auto out = nlohmann::json::array();
        for (const auto& element : *value.arrayIf()) out.push_back(encode(element));
        return out;
    }
    case Value::Kind::dictionary: {
        const auto& dictionary = *value.dictionaryIf();
        // The decoder looks for tags only in objects of one member, so only those can be misread.
        // The dictionary {"$date": 5} is written as {"$dictionary": [["$date", 5]]}, while one
        // with "$date" and a second key stays a plain object.
        bool looksLikeTag = dictionary.size() == 1 && dictionary.begin()->first.starts_with('$');
        bool needsEscape = looksLikeTag;
        for (const auto& [key, element] : dictionary) {
            // An object's key cannot be a tagged object, so one key that is not UTF-8 turns the
            // whole dictionary into pairs, where each key may be tagged text.
            if (!isValidUtf8(key)) {
                needsEscape = true;
                break;
            }
        }
        if (needsEscape) {
            auto pairs = nlohmann::json::array();
            for (const auto& [key, element] : dictionary) {
                pairs.push_back(nlohmann::json::array({encodeText(key), encode(element)}));
            }
            return nlohmann::json::object({{dictionaryTag, std::move(pairs)}});
        }
        auto out = nlohmann::json::object();
        for (const auto& [key, element] : dictionary) out[key] = encode(element);
        return out;
    }
    }
    return nullptr;
}

// State for one decoding run. An empty result means one of two things: with leaveOut false the
// whole decoding has failed, and with leaveOut true only the member around the value is to be
// dropped.
struct Decoder {
    std::string failure;
    // Set when the value just decoded is one to leave out (an integer that no Value can hold):
    // the nearest dictionary drops the member that holds it, and keeps the rest.
    bool leaveOut = false;
    // Counts dropped members, not offending integers: an array holding two of them is one member
    // and adds 1.
    std::size_t leftOut = 0;

    // Keeps the first reason given and returns an empty result, so that callers can fail and
    // return in one statement.
    std::optional<Value> fail(std::string reason) {
        if (failure.empty()) failure = std::move(reason);
        return std::nullopt;
    }

    // After a member failed to decode: whether it is only to be left out.
    bool dropMember() {
        if (!leaveOut) return false;
        // Cleared at once, or a real failure in a later member would be taken for another one to
        // leave out.
        leaveOut = false;
        ++leftOut;
        return true;
    }

    // Accepts exactly the two forms that encodeText writes.
    std::optional<std::string> decodeText(const nlohmann::json& json) {
        if (json.is_string()) return json.get<std::string>();
        if (json.is_object() && json.size() == 1 && json.begin().key() == textTag && json.begin()->is_string()) {
            if (auto bytes = base64Decode(json.begin()->get_ref<const std::string&>())) {
                return std::string(bytes->begin(), bytes->end());
            }
        }
        fail("a text is neither a string nor valid tagged text");
        return std::nullopt;
    }

    // Expects `tag` to be one of the five tags: whatever is not matched by the first four is read
    // as an escaped dictionary.
    std::optional<Value> decodeTagged(const std::string& tag, const nlohmann::json& content, int depth) {
        if (tag == dateTag) {
            if (content.is_number()) return Value(Date{content.get<double>()});
            if (auto number = decodeNonFinite(content)) return Value(Date{*number});
            return fail("a date is not a number");
        }
        if (tag == realTag) {
            // Only the three words are accepted; a finite number under this tag is a failure, as
            // encode() writes those untagged.
            if (auto number = decodeNonFinite(content)) return Value(*number);
            return fail("a tagged double is not nan, inf or -inf");
        }
        if (tag == dataTag) {
            if (content.is_string()) {
                if (auto bytes = base64Decode(content.get_ref<const std::string&>())) return Value(std::move(*bytes));
            }
            return fail("data is not valid base64");
        }
        if (tag == textTag) {
            if (content.is_string()) {
                if (auto bytes = base64Decode(content.get_ref<const std::string&>())) {
                    return Value(std::string(bytes->begin(), bytes->end()));
                }
            }
            return fail("tagged text is not valid base64");
        }
        // dictionaryTag
        if (!content.is_array()) return fail("an escaped dictionary is not an array of pairs");
        Value::Dictionary dictionary;
        for (const auto& pair : content) {
            if (!pair.is_array() || pair.size() != 2) return fail("an escaped dictionary entry is not a pair");
            auto key = decodeText(pair[0]);
            if (!key) return std::nullopt;
            // The pairs' own arrays add no depth, so an element counts as one level below its
            // dictionary, just as in a plain object.
            auto element = decode(pair[1], depth + 1);
            if (!element) {
                if (dropMember()) continue;
                return std::nullopt;
            }
            // Unlike an object's members, pairs can repeat a key; the last one wins.
            dictionary.insert_or_assign(std::move(*key), std::move(*element));
        }
        return Value(std::move(dictionary));
    }

    std::optional<Value> decode(const nlohmann::json& json, int depth) {
        // The outermost value has depth 0, so a number inside 512 nested arrays is still read and
        // one inside 513 is refused.
        if (depth > maximumDepth) return fail("values are nested too deeply");
        switch (json.type()) {
        case nlohmann::json::value_t::null:
            return Value();
        case nlohmann::json::value_t::boolean:
            return Value(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Value(json.get<std::int64_t>());
        // The parser reports non-negative integers as unsigned, so an ordinary 5 arrives here too.
        // 9223372036854775807 is kept and 9223372036854775808 is left out; an integer too large
        // even for 64 unsigned bits arrives as a float and is kept as a rounded double.
        case nlohmann::json::value_t::number_unsigned: {
            auto number = json.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                leaveOut = true;
                return std::nullopt;
            }
            return Value(static_cast<std::int64_t>(number));
        }
        case nlohmann::json::value_t::number_float:
            return Value(json.get<double>());
        case nlohmann::json::value_t::string:
            return Value(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            Value::Array array;
            array.reserve(json.size());
            for (const auto& element : json) {
                // An element left out would shift the others, so the whole array is left out.
                auto decoded = decode(element, depth + 1);
                // leaveOut stays set on the way up, so the dictionary around this array drops it:
                // {"a": 1, "b": [9223372036854775808, 3]} keeps only "a".
                if (!decoded) return std::nullopt;
                array.push_back(std::move(*decoded));
            }
            return Value(std::move(array));
        }
        case nlohmann::json::value_t::object: {
            // A single member with an unknown "$" name is not an error; it falls through and is
            // read as an ordinary dictionary.
            if (json.size() == 1) {
                const auto& tag = json.begin().key();
                if (tag == dateTag || tag == dataTag || tag == realTag || tag == textTag || tag == dictionaryTag) {
                    return decodeTagged(tag, *json.begin(), depth);
                }
            }
            Value::Dictionary dictionary;
            for (auto member = json.begin(); member != json.end(); ++member) {
                auto decoded = decode(*member, depth + 1);
                if (!decoded) {
                    if (dropMember()) continue;
                    return std::nullopt;
                }
                dictionary.emplace(member.key(), std::move(*decoded));
            }
            return Value(std::move(dictionary));
        }
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded:
            break;
        }
        return fail("a value of an unsupported kind");
    }
};

}  // namespace

nlohmann::json encodeValueJson(const Value& value) { return encode(value); }

std::optional<Value> decodeValueJson(const nlohmann::json& json, std::string* failure, std::size_t* leftOut) {
    Decoder decoder;
    auto value = decoder.decode(json, 0);
    // The flag is still set only when no dictionary stood around the integer to drop it, as for a
    // bare number or an outermost array. There is nothing to keep then, so the omission becomes a
    // failure.
    if (!value && decoder.leaveOut) decoder.fail("an integer is out of range");
    if (!value && failure != nullptr) *failure = decoder.failure;
    // Members dropped before a failure are not reported, because no value comes back that lacks
    // them.
    if (leftOut != nullptr) *leftOut = value ? decoder.leftOut : 0;
    return value;
}

std::string valueJsonText(const Value& value) {
    // encode() only ever produces valid UTF-8, so dump cannot throw; the handler is a second guard.
    return encode(value).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Value> parseValueJsonText(std::string_view text, std::string* failure, std::size_t* leftOut) {
    // No exceptions: a parse failure yields a discarded value. The library's own message quotes the
    // bytes around the fault, which may be secret, so only the kind of fault is reported.
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, this check is the only sign of a syntax error, and it must come before
    // decoding, which would report a mere unsupported kind.
    if (json.is_discarded()) {
        if (failure != nullptr) {
            *failure = text.empty() ? "the text is empty" : "the text is not valid JSON, damaged or truncated";
        }
        return std::nullopt;
    }
    return decodeValueJson(json, failure, leftOut);
}

// Reads JSON that was not written by encode(): {"$date": 5} stays a dictionary with the key
// "$date". No input is refused, so there is no failure to report.
Value valueFromPlainJson(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return json.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        auto number = json.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            // Too large for an int64, so the nearest double is used and nothing is left out:
            // 18446744073709551615 becomes 18446744073709551616.0.
            return static_cast<double>(number);
        }
        return static_cast<std::int64_t>(number);
    }
    case nlohmann::json::value_t::number_float:
        return json.get<double>();
    case nlohmann::json::value_t::string:
        return json.get<std::string>();
    case nlohmann::json::value_t::array: {
        Value::Array array;
        for (const auto& element : json) array.push_back(valueFromPlainJson(element));
        return array;
    }
    case nlohmann::json::value_t::object: {
        Value::Dictionary dictionary;
        for (auto member = json.begin(); member != json.end(); ++member) {
            dictionary.emplace(member.key(), valueFromPlainJson(*member));
        }
        return dictionary;
    }
    // JSON null ends up here and becomes a null Value, which keeps its place in an array and its
    // key in a dictionary.
    default:
        return Value();
    }
}

}  // namespace platform
