#pragma once
// The outcome of an object-store operation: a value or the Error that stopped it. The store hands
// this back instead of throwing, and it fixes the error domain and codes of the store's own
// failures. Plain value; any thread.
//
//   auto model = platform::ManagedObjectModel::load(path);
//   if (!model) return model.error();
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Error.hpp"

#include <string>
#include <utility>
#include <variant>

namespace platform {

// Error domain of failures that the store itself detects (SQLite failures carry the SQLite result
// code and message in the user info under "sqliteCode" and "sqliteMessage").
inline constexpr const char* objectStoreErrorDomain = "PlatformObjectStore";

enum class StoreErrorCode : long {
    invalidModel = 1,          // a model description that is missing, unreadable or inconsistent
    storeOpenFailed = 2,       // the SQLite file cannot be opened or is not a store of ours
    incompatibleModel = 3,     // the file was written by another model version and no migration was asked
    migrationFailed = 4,       // a change between model versions that cannot be mapped
    sqliteFailed = 5,          // SQLite reported an error while reading or writing
    invalidPredicate = 6,      // a predicate that cannot be parsed or does not fit the entity
    invalidFetchRequest = 7,   // an unknown entity, sort key or property in a fetch request
    validationFailed = 8,      // a save with a non-optional attribute left without a value
    noPersistentStore = 9,     // an operation that needs the store before one was added
};

inline Error makeStoreError(StoreErrorCode code, std::string description) {
    return Error::withDescription(objectStoreErrorDomain, static_cast<long>(code), std::move(description));
}

template <typename T>
class StoreResult {
public:
    StoreResult(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    StoreResult(Error error) : storage_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Reading the value of a failed result is a programming error and stops the process.
    T& value() & { return *checked(); }
    const T& value() const& { return *checked(); }
    T&& value() && { return std::move(*checked()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return checked(); }
    const T* operator->() const { return checked(); }

    // The error of a failed result; reading it from a successful one stops the process.
    const Error& error() const {
        const Error* error = std::get_if<1>(&storage_);
        if (error == nullptr) fatalError("StoreResult: error() read from a successful result");
        return *error;
    }

private:
    T* checked() {
        T* value = std::get_if<0>(&storage_);
        if (value == nullptr) {
            const Error* error = std::get_if<1>(&storage_);
            fatalError("StoreResult: value read from a failed result: " + (error ? error->description() : std::string()));
        }
        return value;
    }
    const T* checked() const { return const_cast<StoreResult*>(this)->checked(); }

    std::variant<T, Error> storage_;
};

}  // namespace platform
