#pragma once
// A point in time as seconds since 1970-01-01 00:00:00 UTC, like the platform's date type.
// Plain value; any thread.
#include <chrono>
#include <compare>

namespace platform {

struct Date {
    double timeIntervalSince1970 = 0;

    static Date now() {
        using namespace std::chrono;
        return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
    }
    double timeIntervalSince(const Date& other) const { return timeIntervalSince1970 - other.timeIntervalSince1970; }
    Date addingTimeInterval(double seconds) const { return Date{timeIntervalSince1970 + seconds}; }

    auto operator<=>(const Date&) const = default;
};

}  // namespace platform
