#pragma once
// What to fetch from the store, standing in for the platform's fetch request, and what comes
// back. Plain values; any thread.
//
//   platform::FetchRequest request("Note");
//   request.predicate = platform::Predicate::compare("title", platform::Predicate::Operator::equalTo, title);
#include "platform/foundation/Value.hpp"
#include "platform/store/ManagedObject.hpp"
#include "platform/store/Predicate.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Orders by an attribute. Texts compare by their UTF-8 bytes (code point order); a missing value
// sorts first ascending and last descending.
struct SortDescriptor {
    std::string key;
    bool ascending = true;
};

enum class FetchRequestResultType { managedObject, dictionary, count };

struct FetchRequest {
    explicit FetchRequest(std::string entity) : entityName(std::move(entity)) {}

    std::string entityName;
    std::optional<Predicate> predicate;  // none: every object
    std::vector<SortDescriptor> sortDescriptors;
    std::size_t fetchLimit = 0;          // 0: no limit
    // Attributes to read. Objects: only these are loaded, the others on first read; dictionaries:
    // the keys of each result. Empty: every attribute.
    std::vector<std::string> propertiesToFetch;
    FetchRequestResultType resultType = FetchRequestResultType::managedObject;
    // Removes repeated dictionaries; has no effect on object results.
    bool returnsDistinctResults = false;
    // False: objects come back with no attribute loaded (each loads on first read).
    bool includesPropertyValues = true;
};

struct FetchResult {
    std::vector<std::shared_ptr<ManagedObject>> objects;  // result type managedObject
    // Result type dictionary: attribute name -> value; attributes without a value are absent.
    std::vector<Value::Dictionary> dictionaries;
    // Result type count: the number of matches; otherwise the number of results.
    std::int64_t count = 0;
};

}  // namespace platform
