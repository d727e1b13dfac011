// Mapping of the profile reply and the service's date text, in any device time zone.
#include "Classes/Model/UserData.hpp"
#include "Classes/Utils/DateFormatTransform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the test body in another process time zone and restores the old one.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        // The old value is copied before setenv runs, since the pointer from getenv may no longer
        // be valid once the environment changes. With no TZ set, old_ stays empty.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library's local time functions take up the new TZ value.
        tzset();
    }
    ~TimeZoneScope() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            // A variable that was not set is removed again, because an empty TZ is a different
            // state from none.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(DateFormatTransformTest, ReadsTheServiceTextAsUTCInAnyZone) {
    struct Case {
        nlohmann::json value;
        std::optional<double> seconds;
    };
    // Midnight UTC of Jan 5, 2018 is 1515110400; 13:02:03 adds 46923 seconds and gives 1515157323,
    // while 12:30 AM means 00:30 and adds 1800. The ISO text, the number and null must be refused,
    // even though the number equals a valid result.
    const std::vector<Case> cases = {
        {"Jan 5, 2018 01:02:03 PM", 1515157323},
        {"Jan 5, 2018 12:30:00 AM", 1515112200},
        {"2018-01-05T13:02:03Z", std::nullopt},
        {1515157323, std::nullopt},
        {nullptr, std::nullopt},
    };
    // In January New York is five hours behind UTC and Kolkata five and a half ahead, so reading
    // the text as local time would be off by 18000 or -19800 seconds.
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        TimeZoneScope scope(zone);
        norvalix::DateFormatTransform transform;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.value.dump());
            auto date = transform.readDate(c.value);
            ASSERT_EQ(date.has_value(), c.seconds.has_value());
            if (date) {
                EXPECT_EQ(date->timeIntervalSince1970, *c.seconds);
                EXPECT_EQ(transform.writeDate(date), c.value.get<std::string>());
            }
        }
        EXPECT_FALSE(transform.writeDate(std::nullopt).has_value());
    }
}

TEST(UserDataTest, FieldsTakeValuesOfTheirTypeAndKeepDefaultsOtherwise) {
    const auto empty = norvalix::UserData::from(nlohmann::json::object());
    EXPECT_FALSE(empty.firstName || empty.lastName || empty.email || empty.registrationDate || empty.settings);
    EXPECT_TRUE(empty.dismissedNotifications.empty());
    EXPECT_FALSE(empty.hasPassword);

    const auto full = norvalix::UserData::from({{"firstName", "Ada"},
                                                {"lastName", "Byron"},
                                                {"email", "ada@example.org"},
                                                {"registrationDate", "Jan 5, 2018 01:02:03 PM"},
                                                {"dismissedNotifications", {"n1", "n2"}},
                                                {"settings", {{"numDecimalDisplay", 3}, {"steps", 2}}},
                                                {"hasPassword", true}});
    EXPECT_EQ(full.firstName, "Ada");
    EXPECT_EQ(full.lastName, "Byron");
    EXPECT_EQ(full.email, "ada@example.org");
    ASSERT_TRUE(full.registrationDate);
    EXPECT_EQ(full.registrationDate->timeIntervalSince1970, 1515157323);
    EXPECT_EQ(full.dismissedNotifications, (std::vector<std::string>{"n1", "n2"}));
    ASSERT_TRUE(full.settings);
    EXPECT_EQ(full.settings->numDecimalDisplay, 3);
    EXPECT_EQ(full.settings->steps, norvalix::StepOption::stepByStep);
    EXPECT_TRUE(full.hasPassword);

    // A value of another type is not converted: 7 does not become text, the text "true" does not
    // become a bool, and a list holding a number yields an empty list.
    const auto wrongTypes = norvalix::UserData::from(
        {{"firstName", 7}, {"email", nullptr}, {"hasPassword", "true"}, {"settings", "x"}, {"dismissedNotifications", {1}}});
    EXPECT_FALSE(wrongTypes.firstName || wrongTypes.email || wrongTypes.settings);
    EXPECT_FALSE(wrongTypes.hasPassword);
    EXPECT_TRUE(wrongTypes.dismissedNotifications.empty());
}

TEST(UserDataTest, SettingsKeepDefaultsForMissingOrOutOfRangeValues) {
    struct Case {
        nlohmann::json settings;
        long long decimals;
        norvalix::StepOption steps;
    };
    // The defaults are 5 decimals and showSteps. Steps 5 and -1 are out of range and the text "4"
    // is no number, so the defaults stay; 0 decimals is a real value and must not be taken for a
    // missing one.
    const std::vector<Case> cases = {
        {nlohmann::json::object(), 5, norvalix::StepOption::showSteps},
        {{{"steps", 5}}, 5, norvalix::StepOption::showSteps},
        {{{"steps", -1}, {"numDecimalDisplay", "4"}}, 5, norvalix::StepOption::showSteps},
        {{{"steps", 1}, {"numDecimalDisplay", 0}}, 0, norvalix::StepOption::hideSteps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        const auto data = norvalix::UserData::from({{"settings", c.settings}});
        // An empty settings object still yields settings, unlike a missing key or a text value.
        ASSERT_TRUE(data.settings);
        EXPECT_EQ(data.settings->numDecimalDisplay, c.decimals);
        EXPECT_EQ(data.settings->steps, c.steps);
    }
}

}  // namespace
