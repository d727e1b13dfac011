#pragma once
// A user-defaults value: null, Boolean, integer, double, text, date, data, array or dictionary.
// The typed readers yield nothing when the value holds another kind. Plain value; any thread.
//
//   platform::Value v = std::string("en");
//   if (auto text = v.asString()) use(*text);
#include "platform/foundation/Date.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

class Value {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;

    enum class Kind { null, boolean, integer, real, text, date, data, array, dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : storage_(value) {}
    template <typename Integer,
              std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
    Value(Integer value) : storage_(static_cast<std::int64_t>(value)) {}
    Value(double value) : storage_(value) {}
    Value(std::string value) : storage_(std::move(value)) {}
    Value(const char* value) : storage_(std::string(value)) {}
    Value(Date value) : storage_(value) {}
    Value(Data value) : storage_(std::move(value)) {}
    Value(Array value) : storage_(std::move(value)) {}
    Value(Dictionary value) : storage_(Boxed(std::move(value))) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    std::optional<bool> asBool() const { return get<bool>(); }
    std::optional<std::int64_t> asInteger() const { return get<std::int64_t>(); }
    std::optional<double> asDouble() const { return get<double>(); }
    // An integer or a double, as a double.
    std::optional<double> asNumber() const {
        if (auto integer = asInteger()) return static_cast<double>(*integer);
        return asDouble();
    }
    std::optional<std::string> asString() const { return get<std::string>(); }
    std::optional<Date> asDate() const { return get<Date>(); }
    std::optional<Data> asData() const { return get<Data>(); }
    std::optional<Array> asArray() const { return get<Array>(); }
    std::optional<Dictionary> asDictionary() const {
        if (const Dictionary* dictionary = dictionaryIf()) return *dictionary;
        return std::nullopt;
    }

    // Borrowing readers for large values; null when the kind differs.
    const std::string* stringIf() const { return std::get_if<std::string>(&storage_); }
    const Array* arrayIf() const { return std::get_if<Array>(&storage_); }
    const Dictionary* dictionaryIf() const {
        const Boxed* boxed = std::get_if<Boxed>(&storage_);
        return boxed ? &boxed->dictionary() : nullptr;
    }
    const Data* dataIf() const { return std::get_if<Data>(&storage_); }

    bool operator==(const Value& other) const { return storage_ == other.storage_; }

private:
    // A dictionary is held through a pointer, so that a value takes no more room than a text
    // (40 bytes, not 56): stores keep many values, few of them dictionaries. Copies are deep; a
    // moved-from box reads as an empty dictionary, as a moved-from map would.
    class Boxed {
    public:
        explicit Boxed(Dictionary dictionary) : dictionary_(std::make_unique<Dictionary>(std::move(dictionary))) {}
        Boxed(const Boxed& other) : dictionary_(std::make_unique<Dictionary>(other.dictionary())) {}
        Boxed(Boxed&&) noexcept = default;
        Boxed& operator=(const Boxed& other) {
            if (this != &other) dictionary_ = std::make_unique<Dictionary>(other.dictionary());
            return *this;
        }
        Boxed& operator=(Boxed&&) noexcept = default;
        ~Boxed() = default;

        const Dictionary& dictionary() const {
            static const Dictionary empty;
            return dictionary_ ? *dictionary_ : empty;
        }
        bool operator==(const Boxed& other) const { return dictionary() == other.dictionary(); }

    private:
        std::unique_ptr<Dictionary> dictionary_;
    };

    template <typename T>
    std::optional<T> get() const {
        if (auto* value = std::get_if<T>(&storage_)) return *value;
        return std::nullopt;
    }

    // Order matches Kind.
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Data, Array, Boxed> storage_;
};

static_assert(sizeof(Value) <= 40, "a value takes no more room than a text and its kind");

}  // namespace platform
