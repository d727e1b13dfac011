#pragma once
// Enumerations cross to the app and the service as integer raw values. `fromRaw<E>(raw)` makes
// the case of a raw value and yields nothing for a value that names no case; each enumeration
// specialises it next to its declaration. Pure functions; any thread.
//
//   if (auto origin = norvalix::fromRaw<norvalix::SolutionOrigin>(raw)) show(*origin);
#include <optional>
#include <type_traits>

namespace norvalix {

template <typename Enum>
std::optional<Enum> fromRaw(long long raw);

// The raw value of a case.
template <typename Enum>
constexpr auto rawValue(Enum value) {
    return static_cast<std::underlying_type_t<Enum>>(value);
}

// The common case: every raw value from `first` to `last` names a case.
template <typename Enum>
std::optional<Enum> fromRawInRange(long long raw, Enum first, Enum last) {
    if (raw < rawValue(first) || raw > rawValue(last)) return std::nullopt;
    return static_cast<Enum>(raw);
}

}  // namespace norvalix
