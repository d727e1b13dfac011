/*
 * Turns a user field into its text with a switch that has no default; a value cast from outside
 * the cases ends at "".
 */
#include "Classes/Networking/UserField.hpp"

namespace norvalix {

std::string fieldName(UserField field) {
    switch (field) {
        case UserField::firstName: return "firstName";
        case UserField::lastName: return "lastName";
        case UserField::email: return "email";
        case UserField::numDecimalDisplay: return "settings.numDecimalDisplay";
        case UserField::steps: return "settings.steps";
    }
    return "";
}

}  // namespace norvalix
