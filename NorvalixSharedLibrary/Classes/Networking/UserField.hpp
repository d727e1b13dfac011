#pragma once
// The user fields that the service lets the client change one at a time; the text of a case
// is the field name sent to the service. Plain value; any thread.
#include "Classes/Support/EnumRaw.hpp"

#include <string>

namespace norvalix {

enum class UserField : int {
    firstName = 0,
    lastName = 1,
    email = 2,
    numDecimalDisplay = 3,
    steps = 4,
};

template <>
inline std::optional<UserField> fromRaw<UserField>(long long raw) {
    return fromRawInRange(raw, UserField::firstName, UserField::steps);
}

// "firstName", "lastName", "email", "settings.numDecimalDisplay", "settings.steps".
std::string fieldName(UserField field);

}  // namespace norvalix
