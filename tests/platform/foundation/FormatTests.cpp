/*
 * Feeds format strings and typed argument lists to platform::formatChecked and compares the whole
 * result. One parameterised body serves two tables: calls that must format exactly, and calls that
 * must be refused, which show as an empty string. A separate test checks that an argument
 * remembers the kind of value it was built from.
 */
#include "platform/foundation/Format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::FormatArgument;

struct FormatCase {
    std::string format;
    std::vector<FormatArgument> arguments;
    std::string expected;
};

class FormatCheckedTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatCheckedTest, Formats) {
    const auto& c = GetParam();
    EXPECT_EQ(platform::formatChecked(c.format, c.arguments), c.expected);
}

// %@ takes text, integers and reals alike, while %f also accepts the integer 2 and prints 2.00.
// The tie 2.5 under %.0f gives 2, the even neighbour. Inserted text is not scanned for directives
// again.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, FormatCheckedTest,
    ::testing::Values(
        FormatCase{"Request failed with -999 CANCELED.", {}, "Request failed with -999 CANCELED."},
        FormatCase{"Request to: %@, with parameters: %@", {"https://h/x", "a: b"}, "Request to: https://h/x, with parameters: a: b"},
        FormatCase{"Server response %ld from %@: %@", {500, "u", "body"}, "Server response 500 from u: body"},
        FormatCase{"%@ ... (and %d more)", {"abc", 1}, "abc ... (and 1 more)"},
        FormatCase{"%s line %d $ %@", {"InputViewController::viewDidLoad", 42, "ok"}, "InputViewController::viewDidLoad line 42 $ ok"},
        FormatCase{"%i|%li|%lld|%lli", {-1, 2L, 3LL, std::int64_t{-4}}, "-1|2|3|-4"},
        FormatCase{"%@ %@ %@ %@", {7, -2.5, 2.0, 1e20}, "7 -2.5 2 1e+20"},
        FormatCase{"%f %.2f %.0f", {1.5, 2, 2.5}, "1.500000 2.00 2"},
        FormatCase{"100%% of %@", {"tests"}, "100% of tests"},
        FormatCase{"%@", {"%d %@ stays literal"}, "%d %@ stays literal"},
        FormatCase{"", {}, ""}));

// Too few and too many arguments are both refused, and no value is converted to fit: "12" does not
// serve %d, nor does 1.0.
INSTANTIATE_TEST_SUITE_P(
    Refused, FormatCheckedTest,
    ::testing::Values(
        FormatCase{"missing %@", {}, ""},
        FormatCase{"%@ and %@", {"one"}, ""},
        FormatCase{"surplus", {"x"}, ""},
        FormatCase{"%@", {"a", "b"}, ""},
        FormatCase{"text for %d", {"12"}, ""},
        FormatCase{"text for %ld", {"12"}, ""},
        FormatCase{"double for %d", {1.0}, ""},
        FormatCase{"number for %s", {12}, ""},
        FormatCase{"text for %f", {"1.5"}, ""},
        FormatCase{"unknown %x", {1}, ""},
        FormatCase{"width %5d", {1}, ""},
        FormatCase{"%lf", {1.0}, ""},
        FormatCase{"%l", {1}, ""},
        FormatCase{"%.f", {1.0}, ""},
        FormatCase{"%.2d", {1}, ""},
        FormatCase{"%.123f", {1.0}, ""},
        FormatCase{"trailing %", {}, ""},
        FormatCase{"%n", {1}, ""}));

TEST(FormatArgumentTest, KeepsKinds) {
    FormatArgument text("t");
    // 200 does not fit a signed 8-bit type, so the check below would fail if the value were
    // narrowed that way.
    FormatArgument integer(std::uint8_t{200});
    FormatArgument real(0.25);
    ASSERT_NE(text.text(), nullptr);
    ASSERT_NE(integer.integer(), nullptr);
    ASSERT_NE(real.real(), nullptr);
    EXPECT_EQ(*integer.integer(), 200);
    EXPECT_EQ(text.integer(), nullptr);
    EXPECT_EQ(real.text(), nullptr);
}

}  // namespace
