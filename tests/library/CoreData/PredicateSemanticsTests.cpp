// The predicate texts the store relies on, with nil values and empty lists, against the real store.
#include "library/CoreData/NotebookStoreFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The format holds a %@ for each entry in arguments, and the expected texts are the problems of
// the notes set up by the fixture below.
struct SemanticsCase {
    const char* name;
    const char* format;
    std::vector<platform::Value> arguments;
    std::vector<std::string> expected;  // problems of the matches
};

class PredicateSemanticsTest : public testsupport::NotebookStoreFixture, public testing::WithParamInterface<SemanticsCase> {
protected:
    void SetUp() override {
        // The three notes cover the states an id can have: a value, an empty string and nil. Each
        // problem text names its state, so a failed match shows directly which state was
        // misjudged.
        insert({.problem = "id a", .lastChange = 1, .remoteID = "a"});
        insert({.problem = "id empty", .lastChange = 2, .remoteID = ""});
        insert({.problem = "id nil", .lastChange = 3, .remoteID = std::nullopt});
        save();
    }
};

TEST_P(PredicateSemanticsTest, MatchesAsThePredicateSays) {
    platform::FetchRequest request = norvalix::NotebookEntry::fetchRequest();
    // Parsing can fail, so the result is checked before it is dereferenced, and its error becomes
    // the failure message.
    auto predicate = platform::Predicate::parse(GetParam().format, GetParam().arguments);
    ASSERT_TRUE(predicate) << predicate.error().description();
    request.predicate = *predicate;
    auto found = context().execute(request);
    ASSERT_TRUE(found) << found.error().description();
    std::vector<std::shared_ptr<norvalix::NotebookEntry>> notes;
    for (auto& object : found->objects) notes.push_back(std::dynamic_pointer_cast<norvalix::NotebookEntry>(object));
    // The request sets no sort order, so the matches are compared without regard to order.
    EXPECT_THAT(problems(notes), testing::UnorderedElementsAreArray(GetParam().expected));
}

// A list goes in as one argument, a Value of kind array: braces around the Array alone would be
// read by some compilers as the argument list itself.
using Array = platform::Value::Array;

// In plain SQL a comparison with NULL is not true, so both != 'a' and NOT IN ('a') would leave out
// the row without an id. Here both must select "id nil". With an empty list, IN matches nothing
// and its negation matches all three notes. An empty string in the list excludes only "id empty",
// never the nil one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PredicateSemanticsTest,
    testing::Values(
        SemanticsCase{"EqualValue", "remoteID == %@", {"a"}, {"id a"}},
        SemanticsCase{"EqualEmpty", "remoteID == %@", {""}, {"id empty"}},
        SemanticsCase{"EqualNil", "remoteID == nil", {}, {"id nil"}},
        SemanticsCase{"NotEqualHoldsForNil", "remoteID != %@", {"a"}, {"id empty", "id nil"}},
        SemanticsCase{"NotEqualNil", "remoteID != nil", {}, {"id a", "id empty"}},
        SemanticsCase{"InList", "remoteID IN %@", {platform::Value(Array{"a", ""})}, {"id a", "id empty"}},
        SemanticsCase{"InEmptyList", "remoteID IN %@", {platform::Value(Array{})}, {}},
        SemanticsCase{"NotInSelectsNil", "NOT (remoteID IN %@)", {platform::Value(Array{"a"})}, {"id empty", "id nil"}},
        SemanticsCase{"NotInEmptyListSelectsAll", "NOT (remoteID IN %@)", {platform::Value(Array{})}, {"id a", "id empty", "id nil"}},
        SemanticsCase{"NotInKeepsEmptyId", "NOT (remoteID IN %@)", {platform::Value(Array{""})}, {"id a", "id nil"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
