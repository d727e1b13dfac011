/*
 * Tests how fetches behave on the SQLite store, from the format text of a predicate to the
 * objects, dictionaries or counts that come back. The StoreTest fixture supplies the context and
 * the helpers that insert, save and fetch; many tests insert notes and compare the titles that a
 * predicate finds. titles() returns them sorted, so expected lists are in alphabetical order and
 * not in order of insertion. Some tests save first and others fetch objects that are still
 * unsaved, because both must be found. One test goes past the store and asks SQLite itself for its
 * query plan.
 */
#include "StoreTestSupport.hpp"

#include "platform/store/PredicateSql.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

namespace storetest {
namespace {

using platform::Date;
using platform::FetchRequestResultType;
using platform::SortDescriptor;
using platform::StoreErrorCode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using Strings = std::vector<std::string>;

// Wraps the values in a single array value, the form in which a list is passed for the %@ of an
// IN.
Value list(std::vector<Value> items) { return Value(Value::Array(std::move(items))); }

// Three notes: "a" and "b" with every attribute set differently, "n" with none of them.
class NullSemanticsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The arguments of insertNote are the title, remoteID and topic; those left out stay
        // without a value.
        auto a = insertNote("a", "r1", "algebra");
        a->setValue("favorite", true);
        a->setValue("count", 1);
        a->setValue("changed", Date{100});
        auto b = insertNote("b", "r2", "geometry");
        b->setValue("favorite", false);
        b->setValue("count", 5);
        b->setValue("changed", Date{200});
        insertNote("n");
        save();
    }
};

TEST_F(NullSemanticsTest, ComparisonsTreatNilAsThePlatformDoes) {
    struct Case {
        const char* format;
        std::vector<Value> arguments;
        Strings expected;
    };
    // In SQL a comparison with NULL is neither true nor false, so a plain translation would drop
    // note "n" from a condition and from its negation alike. Here such a comparison is false:
    // remoteID == "r1" finds "a", and both != and NOT find "b" and "n". A nil inside a list
    // matches a missing value, an empty list matches nothing, and its negation matches every note.
    const Case cases[] = {
        {"remoteID == %@", {Value("r1")}, {"a"}},
        {"remoteID != %@", {Value("r1")}, {"b", "n"}},
        {"NOT (remoteID == %@)", {Value("r1")}, {"b", "n"}},
        {"remoteID == nil", {}, {"n"}},
        {"remoteID != nil", {}, {"a", "b"}},
        {"remoteID == %@", {Value()}, {"n"}},
        {"remoteID IN %@", {list({Value("r1"), Value("zz")})}, {"a"}},
        {"NOT (remoteID IN %@)", {list({Value("r1")})}, {"b", "n"}},
        {"remoteID IN %@", {list({})}, {}},
        {"NOT (remoteID IN %@)", {list({})}, {"a", "b", "n"}},
        {"remoteID IN {'r2', nil}", {}, {"b", "n"}},
        {"NOT (remoteID IN {'r2', nil})", {}, {"a"}},
        {"favorite == true", {}, {"a"}},
        {"favorite == YES", {}, {"a"}},
        {"favorite == 1", {}, {"a"}},
        {"favorite == false", {}, {"b"}},
        {"favorite != true", {}, {"b", "n"}},
        {"favorite IN {0, 1}", {}, {"a", "b"}},
        {"count > 1", {}, {"b"}},
        {"NOT (count > 1)", {}, {"a", "n"}},
        {"count <= 5 AND count >= 1", {}, {"a", "b"}},
        {"changed < %@", {Value(Date{150})}, {"a"}},
        {"changed IN %@", {list({Value(Date{200})})}, {"b"}},
        {"topic IN %@ OR remoteID == nil", {list({Value("algebra")})}, {"a", "n"}},
        {"NOT (topic IN %@ OR remoteID == nil)", {list({Value("algebra")})}, {"b"}},
        {"TRUEPREDICATE", {}, {"a", "b", "n"}},
        {"FALSEPREDICATE", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(predicate(c.format, c.arguments)), c.expected) << c.format;
    }
}

TEST_F(NullSemanticsTest, PredicatesThatDoNotFitTheEntityAreErrorsOfTheFetch) {
    struct Case {
        const char* format;
        std::vector<Value> arguments;
        // A part of the expected message, not the whole of it.
        const char* reason;
    };
    const Case cases[] = {
        {"nothing == 1", {}, "keypath nothing not found in entity Note"},
        {"title == 3", {}, "not of its type string"},
        {"changed == %@", {Value("2019")}, "not of its type date"},
        {"favorite == 'yes'", {}, "not of its type boolean"},
        {"title IN {'a', 2}", {}, "list item for title"},
        {"tags == nil", {}, "only be compared through SUBQUERY"},
        {"tags.text == 'x'", {}, "not supported"},
        {"title < nil", {}, "nil cannot be ordered"},
        {"SUBQUERY(title, $t, $t.text == 'x').@count > 0", {}, "relationship title not found"},
        {"SUBQUERY(tags, $t, $x.text == 'x').@count > 0", {}, "unknown variable $x"},
        {"SUBQUERY(tags, $t, $t.title == 'x').@count > 0", {}, "not found in entity Tag"},
    };
    for (const Case& c : cases) {
        FetchRequest request("Note");
        request.predicate = predicate(c.format, c.arguments);
        // The predicate is built without complaint; that it does not fit the entity comes to light
        // here, as a failed result with a code and a reason.
        auto result = context->execute(request);
        ASSERT_FALSE(result) << c.format;
        EXPECT_EQ(result.error().code, static_cast<long>(StoreErrorCode::invalidPredicate)) << c.format;
        EXPECT_THAT(result.error().localizedDescription(), HasSubstr(c.reason)) << c.format;
    }
}

TEST_F(StoreTest, ValuesThatLookLikeSqlAreStoredAndMatchedLiterally) {
    // Pasted into a query, many of these would change its meaning: the quote in "it's" would end a
    // literal, "--" would start a comment, and "%@" looks like a place for another argument. Each
    // must find exactly its own note.
    const Strings values = {"it's", "say \"hi\"", "100%", "50% off_", "a -- comment", "x; DROP TABLE \"Note\"; --",
                            "' OR '1'='1", "back\\slash", "tab\there", "ünïcödé ✓", "", "%@"};
    // Each text is both title and remoteID, so == can be tried on one attribute and IN on the
    // other, with the title naming the note found.
    for (const std::string& value : values) insertNote(value, value);
    save();

    for (const std::string& value : values) {
        EXPECT_EQ(titles(predicate("title == %@", {Value(value)})), Strings{value}) << value;
        EXPECT_EQ(titles(predicate("remoteID IN %@", {list({Value(value)})})), Strings{value}) << value;
    }
    std::vector<Value> all;
    for (const std::string& value : values) all.push_back(Value(value));
    EXPECT_EQ(titles(predicate("title IN %@", {list(all)})).size(), values.size());
    EXPECT_THAT(titles(predicate("NOT (title IN %@)", {list(all)})), IsEmpty());
    // Written into the format itself, with escapes.
    EXPECT_EQ(titles(predicate("title == 'it\\'s'")), Strings{"it's"});
    // C++ takes away one level of backslashes, so the format contains \" inside its quotes and the
    // predicate parser has to resolve that itself.
    EXPECT_EQ(titles(predicate("title == \"say \\\"hi\\\"\"")), Strings{"say \"hi\""});
    EXPECT_EQ(titles().size(), values.size());  // the table is still there
}

TEST_F(StoreTest, AnInListLongerThanSqliteParameterLimitStillWorks) {
    context->performAndWait([&] {
        for (int i = 0; i < 100; ++i) insertNote("t" + std::to_string(i), "r" + std::to_string(i));
        // This note has no remoteID, so it must turn up in the negated list.
        insertNote("none");
        save();
    });
    std::vector<Value> ids;
    for (int i = 0; i < 40000; ++i) ids.push_back(Value("x" + std::to_string(i)));
    // The two ids that do match stand behind 40000 that do not, so a list cut off at the limit
    // would lose them.
    ids.push_back(Value("r5"));
    ids.push_back(Value("r50"));
    // 32766 is SQLite's default for the highest number of parameters in a statement. The check
    // makes sure that the list really goes beyond it.
    ASSERT_GT(ids.size(), 32766u);

    EXPECT_EQ(titles(predicate("remoteID IN %@", {list(ids)})), (Strings{"t5", "t50"}));
    Strings rest = titles(predicate("NOT (remoteID IN %@)", {list(ids)}));
    EXPECT_EQ(rest.size(), 99u);  // 98 others and the note without remoteID
    EXPECT_THAT(rest, ::testing::Contains("none"));
}

// Texts holding NUL characters, which SQLite's text functions (and any list passed as one text)
// cut short: lists must compare every byte, as == does.
TEST_F(StoreTest, ListsMatchTextsWithNulCharactersByteForByte) {
    using namespace std::string_literals;
    // The s suffix keeps the whole literal with its NUL characters; a plain C string would turn
    // "a\0b" into "a".
    const Strings stored = {"a"s, "a\0b"s, "a\0c"s, "\0"s, ""s, "b\0"s};
    // The same text goes into title, remoteID and topic, so each can be searched and the title
    // tells which note was found.
    for (const std::string& text : stored) insertNote(text, text, text);
    save();
    // Long enough to go past the parameter limit, with the one matching text at the very end and a
    // NUL inside it.
    std::vector<Value> many;
    for (int i = 0; i < 40000; ++i) many.push_back(Value("x" + std::to_string(i)));
    many.push_back(Value("a\0c"s));

    struct Case {
        const char* name;
        std::vector<Value> items;
        Strings expected;
    };
    const Case cases[] = {
        {"text after a NUL", {Value("a\0b"s)}, {"a\0b"s}},
        {"the part before a NUL alone", {Value("a"s)}, {"a"s}},
        {"a lone NUL", {Value("\0"s)}, {"\0"s}},
        {"a trailing NUL", {Value("b\0"s), Value("b"s)}, {"b\0"s}},
        {"empty text next to a NUL", {Value(""s)}, {""s}},
        {"several", {Value("a\0c"s), Value("\0"s), Value("zz"s)}, {"\0"s, "a\0c"s}},
        {"beyond the parameter limit", many, {"a\0c"s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(predicate("remoteID IN %@", {list(c.items)})), c.expected);
        // With an empty inner list no tag matches, so the count is 0 for every note and the topic
        // alone decides. This puts the same list into a predicate that also holds a subquery.
        EXPECT_EQ(titles(predicate("SUBQUERY(tags, $t, $t.text IN %@).@count == 0 AND topic IN %@", {list({}), list(c.items)})),
                  c.expected);
        // Builds what the negation must find: every stored text that the case does not expect. It
        // is sorted to match the order of titles().
        Strings rest;
        for (const std::string& text : stored) {
            if (std::find(c.expected.begin(), c.expected.end(), text) == c.expected.end()) rest.push_back(text);
        }
        std::sort(rest.begin(), rest.end());
        EXPECT_EQ(titles(predicate("NOT (remoteID IN %@)", {list(c.items)})), rest);
    }
    // The same texts one by one, with ==, as a check of the fixture.
    for (const std::string& text : stored) EXPECT_EQ(titles(predicate("remoteID == %@", {Value(text)})), Strings{text});
}

TEST_F(StoreTest, DistinctAppliesToDictionariesOnly) {
    insertNote("a", Value(), "algebra");
    insertNote("b", Value(), "algebra");
    insertNote("c", Value(), "geometry");
    insertNote("d");
    save();

    // The four notes have three different topics, as a missing one counts as a value of its own.
    // "algebra" occurs twice and must be returned once.
    FetchRequest request("Note");
    request.propertiesToFetch = {"topic"};
    request.returnsDistinctResults = true;
    request.resultType = FetchRequestResultType::dictionary;
    auto dictionaries = context->execute(request);
    ASSERT_TRUE(dictionaries);
    std::vector<Value::Dictionary> expected = {
        {{"topic", Value("algebra")}}, {{"topic", Value("geometry")}}, {}};  // the nil topic: an empty dictionary
    EXPECT_THAT(dictionaries->dictionaries, UnorderedElementsAre(expected[0], expected[1], expected[2]));

    // The same request, still marked distinct, now returns objects: all four notes come back,
    // including the two that share a topic.
    request.resultType = FetchRequestResultType::managedObject;
    auto objects = context->execute(request);
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->objects.size(), 4u);
    EXPECT_EQ(textsOf(objects->objects, "topic"), (Strings{"<nil>", "algebra", "algebra", "geometry"}));
}

TEST_F(StoreTest, DictionaryResultsLeaveOutAttributesWithoutValue) {
    auto note = insertNote("a", "r1");
    note->setValue("favorite", true);
    note->setValue("count", 7);
    note->setValue("blob", Value::Data{1, 2, 3});
    save();

    // No properties are named, so the dictionary holds each attribute that has a value.
    FetchRequest request("Note");
    request.resultType = FetchRequestResultType::dictionary;
    request.fetchLimit = 1;
    request.predicate = predicate("title == %@", {Value("a")});
    auto result = context->execute(request);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->dictionaries.size(), 1u);
    // Attributes that were never set, such as topic and changed, have no key at all rather than an
    // empty value. The others keep their types: favorite is a boolean, not the number 1.
    EXPECT_EQ(result->dictionaries[0], (Value::Dictionary{{"title", Value("a")},
                                                          {"remoteID", Value("r1")},
                                                          {"favorite", Value(true)},
                                                          {"count", Value(7)},
                                                          {"blob", Value(Value::Data{1, 2, 3})}}));

    // Finding nothing is a success with an empty list, not an error.
    request.predicate = predicate("title == 'missing'");
    auto none = context->execute(request);
    ASSERT_TRUE(none);
    EXPECT_THAT(none->dictionaries, IsEmpty());
}

TEST_F(StoreTest, SortingPutsMissingValuesFirstAscendingAndLastDescending) {
    insertNote("old")->setValue("changed", Date{1});
    insertNote("new")->setValue("changed", Date{3});
    insertNote("none");
    insertNote("mid")->setValue("changed", Date{2});
    save();

    FetchRequest request("Note");
    // The second member is the ascending flag, so false puts the latest date first.
    request.sortDescriptors = {SortDescriptor{"changed", false}};
    // The request is captured by reference, so the changes below take effect at each call.
    // titles() would be no use here, because it sorts by itself.
    auto titlesInOrder = [&] {
        Strings result;
        for (const auto& note : fetch(request)) result.push_back(*note->value("title").asString());
        return result;
    };
    EXPECT_THAT(titlesInOrder(), ElementsAre("new", "mid", "old", "none"));
    request.sortDescriptors = {SortDescriptor{"changed", true}};
    EXPECT_THAT(titlesInOrder(), ElementsAre("none", "old", "mid", "new"));
    // The limit applies after sorting: of "none", "old", "mid", "new" the first two remain.
    request.fetchLimit = 2;
    EXPECT_THAT(titlesInOrder(), ElementsAre("none", "old"));
    // No note has a topic, so all are equal in the first key and the second decides, here by title
    // in descending order.
    request.sortDescriptors = {SortDescriptor{"topic", true}, SortDescriptor{"title", false}};
    // A limit of 0 means no limit.
    request.fetchLimit = 0;
    EXPECT_THAT(titlesInOrder(), ElementsAre("old", "none", "new", "mid"));
}

TEST_F(StoreTest, CountsHonourThePredicateAndTheLimit) {
    // The even numbers 0, 2 and 4 become favourites, three of the five notes.
    for (int i = 0; i < 5; ++i) insertNote("n" + std::to_string(i))->setValue("favorite", i % 2 == 0);
    FetchRequest request("Note");
    EXPECT_EQ(*context->count(request), 5);  // unsaved inserts count too
    request.predicate = predicate("favorite == YES");
    EXPECT_EQ(*context->count(request), 3);
    request.fetchLimit = 2;
    // The limit caps the count as it would cap the rows: three notes match, two are counted.
    EXPECT_EQ(*context->count(request), 2);
    // As a result type, count goes through execute and fills the count of the result, leaving its
    // objects empty.
    request.resultType = FetchRequestResultType::count;
    request.fetchLimit = 0;
    auto result = context->execute(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count, 3);
    EXPECT_THAT(result->objects, IsEmpty());
}

TEST_F(StoreTest, UnknownEntitiesSortKeysAndPropertiesAreErrors) {
    FetchRequest unknownEntity("Nothing");
    FetchRequest unknownSort("Note");
    unknownSort.sortDescriptors = {SortDescriptor{"missing", true}};
    FetchRequest unknownProperty("Note");
    // title alone would be fine; tags is a relationship, and a fetch cannot load it as a property.
    unknownProperty.propertiesToFetch = {"title", "tags"};
    for (const FetchRequest* request : {&unknownEntity, &unknownSort, &unknownProperty}) {
        auto result = context->execute(*request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, static_cast<long>(StoreErrorCode::invalidFetchRequest));
    }
    EXPECT_FALSE(context->count(unknownEntity));
}

TEST_F(StoreTest, PartialFetchesLoadTheRestOnFirstRead) {
    auto note = insertNote("a", "r1", "algebra");
    note->setValue("count", 3);
    save();
    // The id is kept for comparison after reopening, while the object itself is let go because its
    // context is about to be replaced.
    const auto id = note->objectID();
    note.reset();
    reopen();  // a new context: nothing in memory

    FetchRequest request("Note");
    request.propertiesToFetch = {"title", "remoteID"};
    auto partial = fetch(request);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_TRUE(partial[0]->isLoaded("title"));
    EXPECT_FALSE(partial[0]->isLoaded("topic"));
    // Reading an attribute that was not fetched loads it from the store instead of returning an
    // empty value.
    EXPECT_EQ(partial[0]->value("topic"), Value("algebra"));
    EXPECT_TRUE(partial[0]->isLoaded("count"));  // the whole row came in with the first fault

    // Even a fetch that brings no values must return the object the context already holds, with
    // all that is loaded in it.
    request.includesPropertyValues = false;
    auto bare = fetch(request);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0], partial[0]);  // one row, one object
    EXPECT_EQ(bare[0]->objectID(), id);
}

TEST_F(StoreTest, SubqueryMatchesNotesByTheirTagsIncludingUnsavedOnes) {
    auto red = insertTag("red");
    auto blue = insertTag("blue");
    insertTag("unused");
    auto both = insertNote("both", Value(), "algebra");
    auto onlyRed = insertNote("red", Value(), "geometry");
    auto onlyBlue = insertNote("blue", Value(), "algebra");
    insertNote("untagged", Value(), "algebra");
    // Nothing is saved in this test, so both the notes and their links to tags are found among the
    // pending changes.
    both->addRelated("tags", red);
    both->addRelated("tags", blue);
    onlyRed->addRelated("tags", red);
    onlyBlue->addRelated("tags", blue);

    const char* anyTag = "SUBQUERY(tags, $t, ANY $t.text IN %@).@count > 0";
    EXPECT_EQ(titles(predicate(anyTag, {list({Value("red")})})), (Strings{"both", "red"}));
    // The note "both" matches through two tags but is listed once.
    EXPECT_EQ(titles(predicate(anyTag, {list({Value("red"), Value("blue")})})), (Strings{"blue", "both", "red"}));
    // The tag exists, but no note carries it, so the count is 0 everywhere.
    EXPECT_EQ(titles(predicate(anyTag, {list({Value("unused")})})), Strings{});
    EXPECT_EQ(titles(Predicate::andOf({predicate(anyTag, {list({Value("red"), Value("blue")})}),
                                       predicate("topic IN %@", {list({Value("algebra")})})})),
              (Strings{"blue", "both"}));
    EXPECT_EQ(titles(predicate("SUBQUERY(tags, $t, $t.text != nil).@count == 0")), Strings{"untagged"});
    EXPECT_EQ(titles(predicate("SUBQUERY(tags, $t, $t.text != nil).@count >= 2")), Strings{"both"});
    // The negation also takes in the note without tags, whose count of red tags is 0.
    EXPECT_EQ(titles(predicate("NOT (SUBQUERY(tags, $t, $t.text == 'red').@count > 0)")), (Strings{"blue", "untagged"}));
}

// The query that picks the next note to cache must walk the partial index, not the table, or a
// loop over every note becomes quadratic.
TEST_F(StoreTest, TheUncachedQueryRunsOnItsPartialIndex) {
    const auto entity = *model->entityIndex("Note");
    // SQLite uses a partial index just when it can prove from the WHERE clause that the condition
    // of the index holds. The form of the compiled SQL therefore matters here, not merely the rows
    // it finds.
    Predicate uncached = Predicate::andOf(
        {predicate("(steps == nil) OR (cached == nil)"), predicate("topic != %@", {Value("skip")})});
    // The alias given here must be the one in the FROM clause below, as the compiled condition
    // names its columns with it.
    auto condition = platform::sqlite::compilePredicate(uncached, *model, entity, "T0");
    ASSERT_TRUE(condition) << condition.error().description();
    // The order and the limit belong to the test: an index that already delivers the rows by
    // changed can stop at the first one.
    std::string sql = "EXPLAIN QUERY PLAN SELECT T0.\"Z_PK\" FROM \"Note\" AS T0 WHERE " + condition->sql +
                      " ORDER BY T0.\"changed\" DESC LIMIT 1";

    sqlite3* db = nullptr;
    // Opens the store's file through a connection of its own, for reading alone, so nothing in it
    // can change.
    ASSERT_EQ(sqlite3_open_v2(storePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Collects one line for each step of the plan; column 3 of EXPLAIN QUERY PLAN holds the
    // readable description.
    std::string plan;
    while (sqlite3_step(statement) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) + std::string("\n");
    // The statement has to go first, because sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_THAT(plan, HasSubstr("Z_FIDX_Note.uncached")) << plan;
    // SQLite names a temporary B-tree in the plan when it has to sort the rows itself, which would
    // mean reading every uncached note to pick one.
    EXPECT_THAT(plan, ::testing::Not(HasSubstr("TEMP B-TREE"))) << plan;  // no sort step either
}

}  // namespace
}  // namespace storetest
