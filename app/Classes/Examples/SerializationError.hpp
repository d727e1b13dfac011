#pragma once
// The failure of reading the examples file into the typed model: a required key that is absent
// or of the wrong type (`missing`), or a value that is not accepted (`invalid`; the reader of the
// examples raises only `missing`). It travels as a platform::Error (domain `domain`) so that the
// application object can record it with the crash reporter like any other error.
//
// Plain value; any thread.
//
//   auto error = SerializationError::missing("examples");
//   crashReporter.recordError(error.asError());
#include "platform/foundation/Error.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace norvalix {

class SerializationError {
public:
    enum class Kind { missing = 0, invalid = 1 };
    static constexpr const char* domain = "NorvalixExamplesSerialization";

    static SerializationError missing(std::string key);
    static SerializationError invalid(std::string key, nlohmann::json value);
    // The serialisation error that `error` carries, or nothing for an error of another domain.
    static std::optional<SerializationError> from(const platform::Error& error);

    Kind kind() const { return kind_; }
    const std::string& key() const { return key_; }
    const nlohmann::json& value() const { return value_; }  // null for `missing`

    // Domain `domain`, code the kind, user info "key" (and "value" for `invalid`).
    platform::Error asError() const;

    bool operator==(const SerializationError& other) const = default;

private:
    SerializationError(Kind kind, std::string key, nlohmann::json value);

    Kind kind_;
    std::string key_;
    nlohmann::json value_;
};

}  // namespace norvalix
