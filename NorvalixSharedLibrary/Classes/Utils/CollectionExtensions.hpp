#pragma once
// Reading an element of a collection by an index that may be out of range. Pure function; any
// thread (as the collection allows).
//
//   std::optional<std::string> first = safeElement(names, 0);   // nothing when `names` is empty
#include <cstddef>
#include <iterator>
#include <optional>

namespace norvalix {

// A copy of the element at `index` when the collection has one there, otherwise nothing; a
// negative index or one past the end never stops the process.
template <class Collection>
auto safeElement(const Collection& collection, std::ptrdiff_t index)
    -> std::optional<typename Collection::value_type> {
    // One unsigned comparison covers both ends (a negative index wraps past the size).
    if (static_cast<std::size_t>(index) >= std::size(collection)) {
        return std::nullopt;
    }
    return *std::next(std::begin(collection), index);
}

}  // namespace norvalix
