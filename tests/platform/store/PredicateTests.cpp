/*
 * Checks the predicate parser through its text form. Predicate::parse() takes a format and its
 * arguments and gives back either a predicate, whose format() writes it in one normal spelling, or
 * an error with the code invalidPredicate. Comparing that spelling with the expected text shows
 * how operators, literals and grouping were understood. The same output is used for predicates put
 * together in code, so both routes are held to one form.
 */
#include "StoreTestSupport.hpp"

#include <gmock/gmock.h>

namespace storetest {
namespace {

using platform::StoreErrorCode;
using ::testing::HasSubstr;

TEST(PredicateTest, ParsesTheFormatsTheSystemWrites) {
    struct Case {
        const char* format;
        std::vector<Value> arguments;
        const char* expected;
    };
    // The expected text shows what gets normalised: "=" becomes ==, "&&" becomes AND, "<>" becomes
    // != and "=<" becomes <=. Single-quoted text comes out in double quotes with inner ones
    // escaped, and the ANY before $t.tagText is dropped. Parentheses stay only where they change
    // the meaning, as around an OR inside an AND.
    const Case cases[] = {
        {"problem == %@", {Value("x")}, "problem == \"x\""},
        {"(stepsData == nil) OR (lastCached == nil)", {}, "stepsData == nil OR lastCached == nil"},
        {"savedFrom != %@", {Value("Graphing Calculator")}, "savedFrom != \"Graphing Calculator\""},
        {"NOT (remoteID IN %@)", {Value(Value::Array{Value("a"), Value("b")})}, "NOT remoteID IN {\"a\", \"b\"}"},
        {"SUBQUERY(tags, $t, ANY $t.tagText IN %@).@count > 0", {Value(Value::Array{Value("t")})},
         "SUBQUERY(tags, $t, $t.tagText IN {\"t\"}).@count > 0"},
        {"isFavorite == true", {}, "isFavorite == YES"},
        {"a == YES and b = no && c <> FALSE", {}, "a == YES AND b == NO AND c != NO"},
        {"a == 1 || not b == -2.5", {}, "a == 1 OR NOT b == -2.5"},
        {"a IN {1, 'two', nil}", {}, "a IN {1, \"two\", nil}"},
        {"a == 'it\\'s \"q\"'", {}, "a == \"it's \\\"q\\\"\""},
        {"a >= 3 AND a =< 9", {}, "a >= 3 AND a <= 9"},
        {"a == %@", {Value()}, "a == nil"},
        {"TRUEPREDICATE", {}, "TRUEPREDICATE"},
        {"a == 1 AND (b == 2 OR c == 3)", {}, "a == 1 AND (b == 2 OR c == 3)"},
    };
    for (const Case& c : cases) {
        auto parsed = Predicate::parse(c.format, c.arguments);
        ASSERT_TRUE(parsed) << c.format << ": " << parsed.error().description();
        EXPECT_EQ(parsed->format(), c.expected) << c.format;
    }
}

TEST(PredicateTest, SyntaxAndArgumentFaultsAreErrorsNotCrashes) {
    struct Case {
        const char* format;
        std::vector<Value> arguments;
        const char* reason;
    };
    // Arguments must match the %@ markers exactly in number, so both too few and too many are
    // faults. A list is accepted only after IN, whether written out or passed in. The last case is
    // well formed but lies beyond the largest double, roughly 1.8e308, and is refused instead of
    // turning into infinity.
    const Case cases[] = {
        {"", {}, "expected a key"},
        {"a ==", {}, "expected a value"},
        {"a == %@", {}, "more arguments"},
        {"a == %@", {Value(1), Value(2)}, "takes 1 arguments but 2"},
        {"(a == 1", {}, "expected ')'"},
        {"a == 'open", {}, "unterminated string"},
        {"a IN 'x'", {}, "IN needs a list"},
        {"a IN %@", {Value("x")}, "IN needs a list"},
        {"a == %@", {Value(Value::Array{Value(1)})}, "a list can only follow IN"},
        {"a IN {{1}}", {}, "plain values only"},
        {"a ~ 1", {}, "unexpected character"},
        {"a == %d", {}, "only %@"},
        {"a == 1 b == 2", {}, "unexpected text"},
        {"SUBQUERY(tags, t, t.x == 1).@count > 0", {}, "$variable"},
        {"SUBQUERY(tags, $t, $t.x == 1) > 0", {}, "expected '.'"},
        {"SUBQUERY(tags, $t, $t.x == 1).@count > 'one'", {}, "integer"},
        {"a.@sum > 1", {}, "only @count"},
        {"a == 1e400", {}, "invalid number"},
    };
    // The failure message prints what the parser made of the text, which helps when a faulty
    // format is accepted.
    for (const Case& c : cases) {
        auto parsed = Predicate::parse(c.format, c.arguments);
        ASSERT_FALSE(parsed) << c.format << " parsed as " << parsed->format();
        EXPECT_EQ(parsed.error().code, static_cast<long>(StoreErrorCode::invalidPredicate));
        EXPECT_THAT(parsed.error().localizedDescription(), HasSubstr(c.reason)) << c.format;
    }
}

// Formats come with values from outside; nesting must be refused before the parser's recursion
// runs out of stack (a few thousand levels did).
TEST(PredicateTest, FormatsNestedDeeperThanTheLimitAreParseErrors) {
    auto repeat = [](const std::string& part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += part;
        return text;
    };
    // A depth of 2 gives ((a == 1)); the two helpers below nest lists and subqueries in the same
    // manner.
    auto groups = [&](int depth) { return repeat("(", depth) + "a == 1" + repeat(")", depth); };
    auto lists = [&](int depth) { return "a IN " + repeat("{", depth) + "1" + repeat("}", depth); };
    auto subqueries = [&](int depth) {
        return repeat("SUBQUERY(tags, $t, ", depth) + "$t.x == 1" + repeat(").@count > 0", depth);
    };
    // Taken from the class, so the boundary cases move along when the limit is changed.
    const int limit = Predicate::maximumNestingDepth;
    struct Case {
        std::string name;
        std::string format;
        bool parses;
    };
    // All kinds of nesting draw on one shared depth. In the mixed case each kind stays within the
    // limit, but together they exceed it: with a limit of 100 there would be 51 groups and 51
    // NOTs, 102 levels in all. The unclosed groups must be stopped by the depth check before the
    // missing ')' is ever noticed.
    const Case cases[] = {
        {"groups at the limit", groups(limit), true},
        {"groups one past the limit", groups(limit + 1), false},
        {"groups thousands deep", groups(20000), false},
        {"unclosed groups thousands deep", repeat("(", 20000), false},
        {"NOT at the limit", repeat("NOT ", limit) + "a == 1", true},
        {"NOT thousands deep", repeat("NOT ", 20000) + "a == 1", false},
        {"! thousands deep", repeat("!", 20000) + "a == 1", false},
        {"lists thousands deep", lists(20000), false},
        {"subqueries thousands deep", subqueries(20000), false},
        {"mixed, each kind within the limit", repeat("(NOT ", limit / 2 + 1) + "a == 1" + repeat(")", limit / 2 + 1), false},
    };
    for (const Case& c : cases) {
        auto parsed = Predicate::parse(c.format);
        EXPECT_EQ(parsed.ok(), c.parses) << c.name << (parsed ? "" : ": " + parsed.error().description());
        // The error is read only if there is one; a format that parsed against expectation has
        // already been reported above.
        if (!c.parses && !parsed) {
            EXPECT_EQ(parsed.error().code, static_cast<long>(StoreErrorCode::invalidPredicate)) << c.name;
            EXPECT_THAT(parsed.error().localizedDescription(), HasSubstr("nests deeper than")) << c.name;
        }
    }
}

TEST(PredicateTest, CompoundsBuiltInCodeFormatLikeParsedOnes) {
    using Op = Predicate::Operator;
    // The OR sits inside an AND and therefore needs parentheses in the output, while the NOT
    // inside the OR does not.
    Predicate built = Predicate::andOf({
        Predicate::compare("isFavorite", Op::equalTo, Value(true)),
        Predicate::orOf({Predicate::compare("topic", Op::in, Value(Value::Array{Value("a")})),
                         Predicate::notOf(Predicate::compare("url", Op::equalTo, Value()))}),
    });
    EXPECT_EQ(built.format(), "isFavorite == YES AND (topic IN {\"a\"} OR NOT url == nil)");
    // With no parts, AND holds for everything and OR for nothing, so a list of conditions
    // collected at run time may be empty.
    EXPECT_EQ(Predicate::andOf({}).format(), "TRUEPREDICATE");
    EXPECT_EQ(Predicate::orOf({}).format(), "FALSEPREDICATE");
}

}  // namespace
}  // namespace storetest
