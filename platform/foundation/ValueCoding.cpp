#include "platform/foundation/ValueCoding.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

namespace {

// Deeper nesting than this in a file is treated as damage: it keeps a hostile file from
// exhausting the stack of the recursive decoder.
constexpr int maximumDepth = 512;

constexpr const char* dateTag = "$date";
constexpr const char* dataTag = "$data";
constexpr const char* realTag = "$real";
constexpr const char* textTag = "$text";
constexpr const char* dictionaryTag = "$dictionary";

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += base64Alphabet[(group >> 6) & 63];
        out += base64Alphabet[group & 63];
    }
    if (std::size_t rest = size - i; rest > 0) {
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) group |= std::uint32_t(bytes[i + 1]) << 8;
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += rest == 2 ? base64Alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict: only what base64Encode writes (padded, no white space) is accepted.
std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int d[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                d[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // a digit after padding
            d[k] = base64Digit(c);
            if (d[k] < 0) return std::nullopt;
        }
        std::uint32_t group = (std::uint32_t(d[0]) << 18) | (std::uint32_t(d[1]) << 12) | (std::uint32_t(d[2]) << 6) |
                              std::uint32_t(d[3]);
        out += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(group & 0xFF);
    }
    return out;
}

// Well-formed UTF-8 as JSON requires it: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        std::uint32_t codePoint = 0;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            codePoint = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            codePoint = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            codePoint = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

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

nlohmann::json encodeText(const std::string& text) {
    if (isValidUtf8(text)) return text;
    return nlohmann::json::object(
        {{textTag, base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())}});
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
        if (std::isfinite(number)) return number;
        return nlohmann::json::object({{realTag, encodeDouble(number)}});
    }
    case Value::Kind::text:
        return encodeText(*value.stringIf());
    case Value::Kind::date:
        return nlohmann::json::object({{dateTag, encodeDouble(value.asDate()->timeIntervalSince1970)}});
    case Value::Kind::data: {
        const auto& data = *value.dataIf();
        return nlohmann::json::object({{dataTag, base64Encode(data.data(), data.size())}});
    }
    case Value::Kind::array: {
        auto out = nlohmann::json::array();
        for (const auto& element : *value.arrayIf()) out.push_back(encode(element));
        return out;
    }
    case Value::Kind::dictionary: {
        const auto& dictionary = *value.dictionaryIf();
        bool looksLikeTag = dictionary.size() == 1 && dictionary.begin()->first.starts_with('$');
        bool needsEscape = looksLikeTag;
        for (const auto& [key, element] : dictionary) {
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

struct Decoder {
    std::string failure;

    std::optional<Value> fail(std::string reason) {
        if (failure.empty()) failure = std::move(reason);
        return std::nullopt;
    }

    std::optional<std::string> decodeText(const nlohmann::json& json) {
        if (json.is_string()) return json.get<std::string>();
        if (json.is_object() && json.size() == 1 && json.begin().key() == textTag && json.begin()->is_string()) {
            if (auto bytes = base64Decode(json.begin()->get_ref<const std::string&>())) return bytes;
        }
        fail("a text is neither a string nor valid tagged text");
        return std::nullopt;
    }

    std::optional<Value> decodeTagged(const std::string& tag, const nlohmann::json& content, int depth) {
        if (tag == dateTag) {
            if (content.is_number()) return Value(Date{content.get<double>()});
            if (auto number = decodeNonFinite(content)) return Value(Date{*number});
            return fail("a date is not a number");
        }
        if (tag == realTag) {
            if (auto number = decodeNonFinite(content)) return Value(*number);
            return fail("a tagged double is not nan, inf or -inf");
        }
        if (tag == dataTag) {
            if (content.is_string()) {
                if (auto bytes = base64Decode(content.get_ref<const std::string&>())) {
                    return Value(Value::Data(bytes->begin(), bytes->end()));
                }
            }
            return fail("data is not valid base64");
        }
        if (tag == textTag) {
            if (content.is_string()) {
                if (auto bytes = base64Decode(content.get_ref<const std::string&>())) return Value(std::move(*bytes));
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
            auto element = decode(pair[1], depth + 1);
            if (!element) return std::nullopt;
            dictionary.insert_or_assign(std::move(*key), std::move(*element));
        }
        return Value(std::move(dictionary));
    }

    std::optional<Value> decode(const nlohmann::json& json, int depth) {
        if (depth > maximumDepth) return fail("values are nested too deeply");
        switch (json.type()) {
        case nlohmann::json::value_t::null:
            return Value();
        case nlohmann::json::value_t::boolean:
            return Value(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Value(json.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: {
            auto number = json.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return fail("an integer is out of range");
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
                auto decoded = decode(element, depth + 1);
                if (!decoded) return std::nullopt;
                array.push_back(std::move(*decoded));
            }
            return Value(std::move(array));
        }
        case nlohmann::json::value_t::object: {
            if (json.size() == 1) {
                const auto& tag = json.begin().key();
                if (tag == dateTag || tag == dataTag || tag == realTag || tag == textTag || tag == dictionaryTag) {
                    return decodeTagged(tag, *json.begin(), depth);
                }
            }
            Value::Dictionary dictionary;
            for (auto member = json.begin(); member != json.end(); ++member) {
                auto decoded = decode(*member, depth + 1);
                if (!decoded) return std::nullopt;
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

std::optional<Value> decodeValueJson(const nlohmann::json& json, std::string* failure) {
    Decoder decoder;
    auto value = decoder.decode(json, 0);
    if (!value && failure != nullptr) *failure = decoder.failure;
    return value;
}

std::string valueJsonText(const Value& value) {
    // encode() only ever produces valid UTF-8, so dump cannot throw; the handler is a second guard.
    return encode(value).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Value> parseValueJsonText(std::string_view text, std::string* failure) {
    // No exceptions: a parse failure yields a discarded value. The library's own message quotes the
    // bytes around the fault, which may be secret, so only the kind of fault is reported.
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        if (failure != nullptr) *failure = text.empty() ? "the file is empty" : "not valid JSON (damaged or truncated)";
        return std::nullopt;
    }
    return decodeValueJson(json, failure);
}

Value valueFromPlainJson(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return json.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        auto number = json.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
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
    default:
        return Value();
    }
}

}  // namespace platform
