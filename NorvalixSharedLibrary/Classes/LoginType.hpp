#pragma once
// How the user signed in. Plain value; any thread.
#include "Classes/Support/EnumRaw.hpp"

namespace norvalix {

enum class LoginType : int {
    email = 0,
    facebook = 1,
    office365 = 2,
    unknown = 3,  // no sign-in method recorded
};

template <>
inline std::optional<LoginType> fromRaw<LoginType>(long long raw) {
    return fromRawInRange(raw, LoginType::email, LoginType::unknown);
}

}  // namespace norvalix
