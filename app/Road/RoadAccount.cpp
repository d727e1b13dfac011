#include "Road/RoadAccount.hpp"

#include <chrono>

namespace norvalix {

const std::string& roadEmail() {
    static const std::string email =
        "road-" +
        std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()) +
        "@example.test";
    return email;
}

const std::string& roadPassword() {
    static const std::string password = "road-pass-1";
    return password;
}

}  // namespace norvalix
