/*
 * Checks note filtering on two levels: a plain Filter whose option maps are filled by hand, and
 * filters run against a seeded notebook store. An IndexPath is written row first, then section: 0
 * for type, 1 for favourites, 2 for topic, 3 for tag. A row is a place in the text-sorted order of
 * its section's map, so maps must be filled before rows are selected. The plain cases read a
 * selection back from the filter itself, the store cases by the problems that come back.
 */
#include "Classes/Model/Filter.hpp"

#include "Classes/Utils/Localization.hpp"
#include "library/CoreData/NotebookStoreFixture.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using norvalix::Filter;
using norvalix::IndexPath;
using testing::ElementsAre;
using testing::IsEmpty;

std::string localized(const char* key) { return norvalix::Localize(key, norvalix::NorvalixUIBundle(), ""); }

TEST(FilterTest, ANewFilterIsBlank) {
    Filter filter;
    EXPECT_TRUE(filter.isBlank());
    EXPECT_EQ(filter.description(), "");
    EXPECT_FALSE(filter.predicate().has_value());
    EXPECT_THAT(filter.allSelected(), IsEmpty());
    // The favourites section has its one row even in a new filter; the others take their rows from
    // maps that start empty. A section without rows has no heading either, hence the nullopt texts
    // below.
    EXPECT_EQ(filter.numberOfRows(0), 0);
    EXPECT_EQ(filter.numberOfRows(1), 1);
    EXPECT_EQ(filter.numberOfRows(2), 0);
    EXPECT_EQ(filter.numberOfRows(3), 0);
    EXPECT_EQ(filter.numberOfRows(4), 0);
    EXPECT_EQ(filter.text(0), std::nullopt);
    EXPECT_EQ(filter.text(1), localized("FILTER_BY_FAVORITE"));
    EXPECT_EQ(filter.text(2), std::nullopt);
    EXPECT_EQ(filter.text(3), std::nullopt);
    EXPECT_TRUE(filter.typeFilter().localized);
    EXPECT_FALSE(filter.topicFilter().localized);
}

TEST(FilterTest, TheFilterKeysHaveTextsInTheLibraryBundle) {
    for (const char* key : {"FILTER_BY_TYPE", "FILTER_BY_FAVORITE", "FILTER_BY_TOPIC", "FILTER_BY_TAG", "FAVORITE_STARRED"}) {
        EXPECT_NE(localized(key), key);
    }
}

TEST(FilterTest, FavouritesOnly) {
    Filter filter;
    filter.updateSelected({0, 1});
    EXPECT_TRUE(filter.filterFavorites());
    EXPECT_THAT(filter.allSelected(), ElementsAre(IndexPath{0, 1}));
    EXPECT_EQ(filter.description(), "fav");
    EXPECT_FALSE(filter.isBlank());
    ASSERT_TRUE(filter.predicate().has_value());
    EXPECT_EQ(filter.text(IndexPath{5, 1}), localized("FAVORITE_STARRED"));
}

TEST(FilterTest, RowsFollowTextOrderAndSelectionsOnlyAdd) {
    Filter filter;
    // Sorted by text these are Alpha 0, beta 1 and zeta 2. Selecting row 2 before row 0 still
    // reads back in row order, and the repeated {0, 2} leaves Alpha selected instead of toggling
    // it off.
    filter.topicFilter().dict = {{"beta", false}, {"Alpha", false}, {"zeta", false}};
    filter.updateSelected({2, 2});
    filter.updateSelected({0, 2});
    filter.updateSelected({0, 2});
    EXPECT_EQ(filter.text(IndexPath{0, 2}), "Alpha");
    EXPECT_EQ(filter.text(IndexPath{2, 2}), "zeta");
    EXPECT_THAT(filter.allSelected(), ElementsAre(IndexPath{0, 2}, IndexPath{2, 2}));
    EXPECT_EQ(filter.description(), "Alpha\tzeta");
    EXPECT_EQ(filter.text(2), localized("FILTER_BY_TOPIC"));
}

TEST(FilterTest, CanonicallyEqualTextsSortTogetherAndStably) {
    const std::string decomposed = "e\xCC\x81";  // e + combining acute
    const std::string precomposed = "\xC3\xA9";
    // In byte order the decomposed form begins with 0x65 and would precede f (0x66). Compared
    // canonically, both forms are one character that sorts after f; being equal, they keep the
    // map's order, decomposed first.
    std::map<std::string, bool> dict{{precomposed, false}, {"f", false}, {decomposed, false}};
    EXPECT_THAT(norvalix::localizedOrderedKeys(dict), ElementsAre("f", decomposed, precomposed));
}

TEST(FilterTest, KeysWithoutLocalisationShowAndOrderByThemselves) {
    Filter filter;
    filter.typeFilter().dict = {{"zz unknown", false}, {"Solutions", false}};
    const std::string solutions = localized("Solutions");
    // Rows are ordered by the shown text, not by the key, so the expected positions depend on the
    // bundle's text for Solutions.
    const bool solutionsFirst = platform::compareCanonical(solutions, "zz unknown") < 0;
    EXPECT_EQ(filter.text(IndexPath{solutionsFirst ? 1 : 0, 0}), "zz unknown");
    EXPECT_EQ(filter.text(IndexPath{solutionsFirst ? 0 : 1, 0}), solutions);
}

TEST(FilterTest, RowsBeyondTheSectionPrintAndChangeNothing) {
    Filter filter;
    filter.tagFilter().dict = {{"a", false}};
    platform::ConsoleCapture console;
    // The only row is 0, so rows 1 and -1 print one line each. Section 7 is passed over silently,
    // which is why four calls leave two lines.
    filter.updateSelected({1, 3});
    EXPECT_EQ(filter.text(IndexPath{-1, 3}), std::nullopt);
    filter.updateSelected({0, 7});
    EXPECT_EQ(filter.text(IndexPath{0, 7}), std::nullopt);
    EXPECT_TRUE(filter.isBlank());
    EXPECT_THAT(console.lines(), ElementsAre("Index 1 not found in dict [\"a\": false]", "Index -1 not found in dict [\"a\": false]"));
}

TEST(FilterTest, ACopyIsIndependent) {
    Filter filter;
    filter.tagFilter().dict = {{"a", false}, {"b", true}};
    auto copy = filter.copyFilter();
    copy->updateSelected({0, 3});
    copy->updateSelected({0, 1});
    EXPECT_EQ(filter.description(), "b");
    // The favourites mark stands directly before the joined keys, without a tab of its own: fav,
    // then a, a tab and b.
    EXPECT_EQ(copy->description(), "fava\tb");
    EXPECT_FALSE(filter.filterFavorites());
}

TEST(FilterTest, AKeyWrittenDirectlyTakesPartEverywhere) {
    Filter filter;
    filter.tagFilter().dict["List name"] = true;
    EXPECT_FALSE(filter.isBlank());
    EXPECT_EQ(filter.description(), "List name");
    EXPECT_THAT(filter.allSelected(), ElementsAre(IndexPath{0, 3}));
    EXPECT_TRUE(filter.predicate().has_value());
}

class FilterStoreTest : public testsupport::NotebookStoreFixture {
protected:
    void SetUp() override {
        // The lastChange values fall from 5 to 1, and the expected lists below run newest first.
        // The note graph has no topic, and the last one has neither origin, topic nor tags.
        insert({.problem = "sol algebra", .savedFrom = "Solutions", .lastChange = 5, .topic = "Algebra", .favorite = true,
                .tags = {"red"}});
        insert({.problem = "sol calculus", .savedFrom = "Solutions", .lastChange = 4, .topic = "Calculus", .tags = {"blue"}});
        insert({.problem = "practice algebra", .savedFrom = "Practice", .lastChange = 3, .topic = "Algebra", .tags = {"red", "blue"}});
        insert({.problem = "graph", .savedFrom = "Graphing Calculator", .lastChange = 2, .tags = {"green"}});
        insert({.problem = "no origin", .savedFrom = std::nullopt, .lastChange = 1});
        save();
    }
    std::vector<std::string> matches(const Filter& filter) { return problems(repository().entries(filter)); }
};

TEST_F(FilterStoreTest, SelectionsNarrowTheList) {
    auto blank = repository().blankFilter();
    EXPECT_EQ(matches(*blank).size(), 5u);

    Filter solutions;
    solutions.typeFilter().dict["Solutions"] = true;
    EXPECT_THAT(matches(solutions), ElementsAre("sol algebra", "sol calculus"));

    Filter tags;
    // Choices within a section widen the list, while sections narrow one another: red or green
    // gives three notes, topic Algebra then drops graph, and favourites leaves sol algebra. Blue
    // is present but false, so sol calculus stays out.
    tags.tagFilter().dict = {{"red", true}, {"green", true}, {"blue", false}};
    EXPECT_THAT(matches(tags), ElementsAre("sol algebra", "practice algebra", "graph"));
    tags.topicFilter().dict["Algebra"] = true;
    EXPECT_THAT(matches(tags), ElementsAre("sol algebra", "practice algebra"));
    tags.setFilterFavorites(true);
    EXPECT_THAT(matches(tags), ElementsAre("sol algebra"));
}

TEST_F(FilterStoreTest, TheEditorRebuildsAFilterFromTheBlankOne) {
    auto blank = repository().blankFilter();
    auto edited = blank->copyFilter();
    // The type rows in table order; pick the row whose key is "Practice".
    const auto keys = norvalix::localizedOrderedKeys(edited->typeFilter().dict);
    // If the key were absent, this would be keys.size(), a row past the end that selects nothing,
    // and the final match would fail.
    const auto practice = std::find(keys.begin(), keys.end(), "Practice") - keys.begin();
    edited->updateSelected({static_cast<int>(practice), 0});
    EXPECT_TRUE(blank->isBlank());
    EXPECT_NE(edited->description(), blank->description());
    EXPECT_THAT(matches(*edited), ElementsAre("practice algebra"));
}

}  // namespace
