/*
 * Checks conversion between seconds since 1970 and text, for a given pattern and time zone. Most
 * tests build a formatter, stop if none was made, then compare format and parse against fixed
 * moments in both directions. The zone comes either by name through make or from the process
 * through makeInCurrentTimeZone. Tests of the second kind hold a ScopedTimeZone, which has to
 * exist before the formatter is made, because the zone is fixed at that point.
 */
#include "platform/foundation/DateFormatter.hpp"
#include "support/ScopedTimeZone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Date;
using platform::DateFormatter;
using testsupport::ScopedTimeZone;

constexpr const char* servicePattern = "LLL d, yyyy hh:mm:ss a";
constexpr const char* localPattern = "MMM dd, yyyy hh:mm:ss a";
// 2020-01-05 13:02:03 UTC.
constexpr double jan5Utc = 1578229323;

TEST(DateFormatterTest, ServicePatternInUtcRoundTrips) {
    auto formatter = DateFormatter::make(servicePattern, "UTC");
    ASSERT_TRUE(formatter);
    EXPECT_EQ(formatter->format(Date{jan5Utc}), "Jan 5, 2020 01:02:03 PM");
    EXPECT_EQ(formatter->parse("Jan 5, 2020 01:02:03 PM"), Date{jan5Utc});
    // 946684799 is one second before the year 2000 begins in UTC, so an hour or day slip would
    // also change the year.
    EXPECT_EQ(formatter->parse("Dec 31, 1999 11:59:59 PM"), Date{946684799});
    // The fraction is dropped, not rounded: 0.999 still prints second 00. The midnight hour prints
    // as 12 AM.
    EXPECT_EQ(formatter->format(Date{0.999}), "Jan 1, 1970 12:00:00 AM");
    EXPECT_EQ(formatter->timeZoneId(), "UTC");
}

TEST(DateFormatterTest, ParseRequiresTheWholeTextAndRealDates) {
    auto formatter = DateFormatter::make(servicePattern, "UTC");
    ASSERT_TRUE(formatter);
    // The texts fall into groups: empty or with extra characters, cut short, days the month lacks,
    // hour 13 on a 12-hour clock, minute 60, an unknown month name, and another date layout. None
    // may be rolled over into a valid date, such as Apr 31 into May 1.
    for (std::string text : {
             "",
             "Jan 5, 2020 01:02:03 PM trailing",
             "Jan 5, 2020 01:02:03 PMx",
             "Jan 5, 2020 01:02:03",
             "Jan 5, 2020",
             "Jan 32, 2020 01:02:03 PM",
             "Apr 31, 2020 01:02:03 PM",
             "Feb 29, 2019 01:02:03 PM",
             "Jan 5, 2020 13:02:03 PM",
             "Jan 5, 2020 01:60:03 PM",
             "Foo 5, 2020 01:02:03 PM",
             "2020-01-05T13:02:03Z",
         }) {
        EXPECT_EQ(formatter->parse(text), std::nullopt) << text;
    }
    EXPECT_TRUE(formatter->parse("Feb 29, 2020 01:02:03 PM"));
}

TEST(DateFormatterTest, MonthNamesAreEnglishWhateverTheProcessLocale) {
    auto formatter = DateFormatter::make(localPattern, "UTC");
    ASSERT_TRUE(formatter);
    // 1625400000 is 18812.5 days after 1970 began, so noon. The dd in this pattern pads the day to
    // 04, where the single d of the service pattern would print 4.
    EXPECT_EQ(formatter->format(Date{1625400000}), "Jul 04, 2021 12:00:00 PM");
}

TEST(DateFormatterTest, CurrentZoneFollowsTz) {
    struct Case {
        const char* zone;
        const char* text;
        double expected;
    };
    // The same instant is written in several zones: 13:02:03 UTC is 08:02:03 in New York in winter
    // and 18:32:03 in Kolkata. The July row needs the summer offset, so a formatter with one fixed
    // offset per zone would fail.
    const Case cases[] = {
        {"UTC", "Jan 05, 2020 01:02:03 PM", jan5Utc},
        {"America/New_York", "Jan 05, 2020 08:02:03 AM", jan5Utc},        // EST, UTC-5
        {"America/New_York", "Jul 04, 2021 08:00:00 AM", 1625400000},     // EDT, UTC-4
        {"Asia/Kolkata", "Jan 05, 2020 06:32:03 PM", jan5Utc},            // UTC+5:30
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(platform::currentTimeZoneId(), c.zone);
        auto formatter = DateFormatter::makeInCurrentTimeZone(localPattern);
        ASSERT_TRUE(formatter) << c.zone;
        EXPECT_EQ(formatter->timeZoneId(), c.zone);
        EXPECT_EQ(formatter->parse(c.text), Date{c.expected}) << c.zone << " " << c.text;
        EXPECT_EQ(formatter->format(Date{c.expected}), c.text) << c.zone;
        // One trailing space is enough to refuse the text; parsing has to use up all of it in
        // local zones too.
        EXPECT_EQ(formatter->parse(std::string(c.text) + " "), std::nullopt) << c.zone;
    }
}

TEST(DateFormatterTest, CurrentZoneOutsideTheDatabaseIsUtcAsInTheCLibrary) {
    ScopedTimeZone zone("Nowhere/Land");
    auto formatter = DateFormatter::makeInCurrentTimeZone(localPattern);
    ASSERT_TRUE(formatter);
    // 13:02:03 comes out unshifted. An unknown zone in the environment falls back to UTC here,
    // while make refuses an unknown name given to it directly.
    EXPECT_EQ(formatter->format(Date{jan5Utc}), "Jan 05, 2020 01:02:03 PM");
}

TEST(DateFormatterTest, FormatterKeepsTheZoneItWasMadeIn) {
    // Declared outside the block so that the formatter outlives the zone it was made in.
    std::optional<DateFormatter> formatter;
    {
        ScopedTimeZone zone("America/New_York");
        formatter = DateFormatter::makeInCurrentTimeZone(localPattern);
    }
    ScopedTimeZone other("UTC");
    ASSERT_TRUE(formatter);
    // 08:02:03 is five hours behind UTC, so the formatter still uses New York although the process
    // zone is now UTC.
    EXPECT_EQ(formatter->format(Date{jan5Utc}), "Jan 05, 2020 08:02:03 AM");
}

TEST(DateFormatterTest, UnknownZonesAndUnusablePatternsAreRefused) {
    EXPECT_FALSE(DateFormatter::make(servicePattern, "Mars/Olympus_Mons"));
    EXPECT_FALSE(DateFormatter::make(servicePattern, ""));
    // Refused for the pattern letter j; the next pattern is refused because its quote is never
    // closed. The accepted one has a closed quoted word and a doubled quote, which stands for a
    // literal apostrophe.
    EXPECT_FALSE(DateFormatter::make("yyyy-jj", "UTC"));
    EXPECT_FALSE(DateFormatter::make("yyyy 'at", "UTC"));
    EXPECT_TRUE(DateFormatter::make("yyyy 'at' ''h", "UTC"));
    EXPECT_TRUE(DateFormatter::make(servicePattern, "Europe/Paris"));
}

TEST(DateFormatterTest, NonFiniteDatesFormatAsEmpty) {
    auto formatter = DateFormatter::make(servicePattern, "UTC");
    ASSERT_TRUE(formatter);
    // Infinity and NaN name no calendar date, so the result is an empty string and not a failure
    // the caller must catch.
    EXPECT_EQ(formatter->format(Date{std::numeric_limits<double>::infinity()}), "");
    EXPECT_EQ(formatter->format(Date{std::numeric_limits<double>::quiet_NaN()}), "");
}

TEST(DateFormatterTest, OneFormatterServesSeveralThreads) {
    auto formatter = DateFormatter::make(servicePattern, "UTC");
    ASSERT_TRUE(formatter);
    // Each thread writes only its own element and the vector keeps its size, so the counts need no
    // lock.
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < good.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread and step gets its own day, from offset 0 up to 3 * 50 + 49 = 199.
                // Because no two threads share a date, state mixed up between them would break a
                // round trip and lower a count.
                Date date{jan5Utc + 86400.0 * static_cast<double>(t * 50 + static_cast<std::size_t>(i))};
                if (formatter->parse(formatter->format(date)) == date) ++good[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, std::vector<int>(4, 50));
}

}  // namespace
