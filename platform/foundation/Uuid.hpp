#pragma once
// Random (version 4) UUIDs in their upper-case text form, for installation and page ids.
// Any thread: each thread draws from its own generator, seeded from std::random_device.
#include <string>

namespace platform {

// A new random UUID as 36 characters: upper-case hexadecimal groups of 8-4-4-4-12 joined by "-",
// with the version digit 4 and the RFC 4122 variant (the 17th digit is 8, 9, A or B).
std::string makeUuidString();

}  // namespace platform
