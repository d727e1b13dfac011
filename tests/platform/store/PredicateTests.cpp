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
    for (const Case& c : cases) {
        auto parsed = Predicate::parse(c.format, c.arguments);
        ASSERT_FALSE(parsed) << c.format << " parsed as " << parsed->format();
        EXPECT_EQ(parsed.error().code, static_cast<long>(StoreErrorCode::invalidPredicate));
        EXPECT_THAT(parsed.error().localizedDescription(), HasSubstr(c.reason)) << c.format;
    }
}

TEST(PredicateTest, CompoundsBuiltInCodeFormatLikeParsedOnes) {
    using Op = Predicate::Operator;
    Predicate built = Predicate::andOf({
        Predicate::compare("isFavorite", Op::equalTo, Value(true)),
        Predicate::orOf({Predicate::compare("topic", Op::in, Value(Value::Array{Value("a")})),
                         Predicate::notOf(Predicate::compare("url", Op::equalTo, Value()))}),
    });
    EXPECT_EQ(built.format(), "isFavorite == YES AND (topic IN {\"a\"} OR NOT url == nil)");
    EXPECT_EQ(Predicate::andOf({}).format(), "TRUEPREDICATE");
    EXPECT_EQ(Predicate::orOf({}).format(), "FALSEPREDICATE");
}

}  // namespace
}  // namespace storetest
