/*
 * Converts a failed key of the examples file between its typed form and a platform::Error: asError
 * writes the kind as the code and the key and value into the user info, and `from` reads the same
 * layout back. A change to one side therefore needs the same change in the other.
 */
#include "Classes/Examples/SerializationError.hpp"

#include <utility>

namespace norvalix {

SerializationError::SerializationError(Kind kind, std::string key, nlohmann::json value)
    : kind_(kind), key_(std::move(key)), value_(std::move(value)) {}

SerializationError SerializationError::missing(std::string key) {
    // The nullptr becomes a JSON null, so two `missing` errors are equal exactly when their keys
    // are.
    return SerializationError(Kind::missing, std::move(key), nullptr);
}

SerializationError SerializationError::invalid(std::string key, nlohmann::json value) {
    return SerializationError(Kind::invalid, std::move(key), std::move(value));
}

std::optional<SerializationError> SerializationError::from(const platform::Error& error) {
    if (error.domain != domain || !error.userInfo.is_object()) return std::nullopt;
    const auto key = error.userInfo.find("key");
    if (key == error.userInfo.end() || !key->is_string()) return std::nullopt;
    if (error.code == static_cast<long>(Kind::missing)) return missing(key->get<std::string>());
    if (error.code == static_cast<long>(Kind::invalid)) {
        const auto value = error.userInfo.find("value");
        // An `invalid` error that carries no value is still accepted, with JSON null in its place.
        return invalid(key->get<std::string>(), value == error.userInfo.end() ? nlohmann::json() : *value);
    }
    return std::nullopt;
}

platform::Error SerializationError::asError() const {
    nlohmann::json userInfo = {{"key", key_}};
    std::string description;
    if (kind_ == Kind::missing) {
        description = "The examples file has no valid \"" + key_ + "\"";
    } else {
        userInfo["value"] = value_;
        description = "The examples file has an invalid value for \"" + key_ + "\"";
    }
    userInfo[platform::Error::localizedDescriptionKey] = description;
    return platform::Error(domain, static_cast<long>(kind_), std::move(userInfo));
}

}  // namespace norvalix
