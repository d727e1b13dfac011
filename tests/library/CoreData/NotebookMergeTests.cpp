// The merge of the service's notebook list into a real store, run in a time zone that is not UTC
// so that the note dates are seen to be read in the device's zone.
#include "library/CoreData/NotebookStoreFixture.hpp"
#include "support/ScopedTimeZone.hpp"

#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/Model/Filter.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <ostream>
#include <set>
#include <tuple>

namespace {

using nlohmann::json;
using norvalix::NotebookEntry;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testsupport::NoteSpec;
using testsupport::ScopedTimeZone;

// The hour is 01 with a PM marker, so a reading that ignored the marker would be twelve hours
// early, and one that took the text as UTC would give 1551790923, which is 19800 seconds later
// than dateInZone.
constexpr const char* dateText = "Mar 05, 2019 01:02:03 PM";
// 13:02:03 on 5 March 2019 in Asia/Kolkata (UTC+05:30): 07:32:03 UTC.
constexpr double dateInZone = 1551771123;

// Sets TZ before the store (and so the repository's date formatter) is made, and restores it
// after the store is gone: a base listed before the store fixture.
class KolkataZone {
protected:
    ScopedTimeZone zone_{"Asia/Kolkata"};
};

// A record with the required keys only.
json record(const std::string& id, const std::string& problem = "server problem") {
    // Each inner pair starts with a string, so nlohmann reads the braces as an object and not as
    // an array of arrays.
    return {{"_id", id}, {"problem", problem}, {"savedFrom", "Solutions"}, {"lastChange", dateText}};
}

// Keys of the patch replace or extend those of the copied base, but none can be taken out. A null
// in the patch stays as a JSON null, which the merge prints as "null" and not as the "nil" of an
// absent key; cases that need an absent key therefore spell out their whole record.
json with(json base, const json& patch) {
    for (const auto& [key, value] : patch.items()) base[key] = value;
    return base;
}

// Puts the tags in a set because their order on a note is not part of what is tested. A set also
// hides repeats, so tests that care about duplicates check tagCount() or the size of the list as
// well.
std::set<std::string> tagSet(const NotebookEntry& note) {
    auto texts = note.tagStrings();
    return {texts.begin(), texts.end()};
}

// Tests write notes through the fixture, call merge(), then reopen() and read back with only() or
// notesWith(), so that what they check comes from the file and not from objects still held by the
// old context.
class NotebookMergeTest : protected KolkataZone, public testsupport::NotebookStoreFixture {
protected:
    // The tests look at the console and the store directly after this call, so they rely on the
    // whole merge being finished when it returns.
    void merge(const std::vector<json>& records) { repository().insertNotebookEntries(records); }

    // Every stored note whose remoteID equals `remoteID` (nothing: the notes without one).
    std::vector<std::shared_ptr<NotebookEntry>> notesWith(const std::optional<std::string>& remoteID) {
        platform::FetchRequest request = NotebookEntry::fetchRequest();
        // An absent id becomes a default Value, which matches notes whose remoteID is nil. That is
        // not the same as the empty string, which matches only notes stored with an empty id.
        request.predicate = platform::Predicate::compare("remoteID", platform::Predicate::Operator::equalTo,
                                                         remoteID ? platform::Value(*remoteID) : platform::Value());
        return fetch(request);
    }
    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The
    // result is null when nothing matches and the first note when several do, with the failure
    // recorded in both cases.
    std::shared_ptr<NotebookEntry> only(const std::optional<std::string>& remoteID) {
        auto notes = notesWith(remoteID);
        EXPECT_EQ(notes.size(), 1u) << remoteID.value_or("<nil>");
        return notes.empty() ? nullptr : notes.front();
    }
    std::vector<std::shared_ptr<NotebookEntry>> fetch(const platform::FetchRequest& request) {
        std::vector<std::shared_ptr<NotebookEntry>> notes;
        auto found = context().execute(request);
        EXPECT_TRUE(found);
        if (!found) return notes;
        for (const auto& object : found->objects) notes.push_back(std::dynamic_pointer_cast<NotebookEntry>(object));
        return notes;
    }
    // A new DataController on the same file: what was committed, and nothing that is pending.
    void reopen() {
        // The old controller is destroyed first because make_unique would otherwise build the new
        // one while the old still had the file open. The app was handed a raw pointer, so it must
        // be given the new address afterwards. Notes fetched earlier belong to the old
        // controller's context; fetch them again after this call.
        controller.reset();
        controller = std::make_unique<norvalix::DataController>(app);
        app.setDataController(controller.get());
    }
};

TEST_F(NotebookMergeTest, AnEmptyListEmptiesTheStore) {
    // The three notes differ in what might have protected them: one has tags, one has cached steps
    // and one has no remote id. An empty list names no id to keep, so all three go, along with
    // both tag objects.
    insertSaved({.problem = "a", .lastChange = 1, .remoteID = "1", .tags = {"t1", "t2"}});
    insertSaved({.problem = "b", .lastChange = 2, .stepsData = "s", .lastCached = 2, .remoteID = "2"});
    insertSaved({.problem = "c", .lastChange = 3});
    {
        // The capture starts after the notes are stored, so it holds the merge's own output, and
        // ElementsAre fixes both the lines and their order.
        platform::ConsoleCapture console;
        merge({});
        EXPECT_THAT(console.lines(), ElementsAre("Got 0 notebook entries from server.", "Found 3 entries to delete.",
                                                 "Completed refreshing entries in database."));
    }
    reopen();
    EXPECT_EQ(repository().noteCount(), 0);
    // tagCount() gives -1 when the count itself fails, so 0 here means a count that worked and
    // found no tags.
    EXPECT_EQ(tagCount(), 0);
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

TEST_F(NotebookMergeTest, NewNotesAreInsertedWithTheirDateInTheDeviceZone) {
    {
        platform::ConsoleCapture console;
        // The second record's "lastChange" is a number, so it does not count as a date text and
        // "date" is used in its place; both notes end with the same lastChange.
        merge({with(record("n1", "x+1=2"), {{"topic", "Algebra"}, {"isFavorite", true}, {"tags", {"t"}}}),
               // A number under "lastChange": the date text is read from "date".
               with(record("n2", "y=3"), {{"lastChange", 1551771123}, {"date", dateText}, {"savedFrom", "Practice"}})});
        EXPECT_THAT(console.lines(), ElementsAre("Got 2 notebook entries from server.", "Found 0 entries to delete.",
                                                 "Completed refreshing entries in database."));
    }
    reopen();
    auto first = only("n1");
    auto second = only("n2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->problem(), "x+1=2");
    EXPECT_EQ(first->savedFrom(), "Solutions");
    EXPECT_EQ(first->topic(), "Algebra");
    EXPECT_EQ(first->isFavorite(), true);
    EXPECT_THAT(first->tagStrings(), ElementsAre("t"));
    EXPECT_EQ(first->lastChange(), platform::Date{dateInZone});
    EXPECT_EQ(second->problem(), "y=3");
    EXPECT_EQ(second->savedFrom(), "Practice");
    EXPECT_EQ(second->lastChange(), platform::Date{dateInZone});
    // Neither record carries steps, so a newly inserted note must start without steps and without
    // a caching date.
    for (const auto& note : {first, second}) {
        EXPECT_EQ(note->stepsData(), std::nullopt);
        EXPECT_EQ(note->lastCached(), std::nullopt);
    }
}

// What a record's optional keys write, on a new note and over a stored one (whose problem text,
// remote id and cached steps must stay).
struct FieldCase {
    const char* name;
    json patch;
    // These defaults are what the merge writes when a key is absent or has the wrong type, so a
    // case that expects nothing to be taken from its record lists only the patch.
    bool favorite = false;
    std::optional<std::string> topic, notes, url, graph;
    std::set<std::string> tags;
};

// GoogleTest finds this overload by argument-dependent lookup, also for the FieldCase inside the
// parameter tuple. Without it, a failure would print the bytes of the struct instead of the case
// name.
void PrintTo(const FieldCase& field, std::ostream* out) { *out << field.name; }

// The bool of the parameter says whether a note with the record's id is already stored when the
// merge runs.
class MergeFieldTest : public NotebookMergeTest, public testing::WithParamInterface<std::tuple<FieldCase, bool>> {};

TEST_P(MergeFieldTest, WritesTheRecordsValues) {
    const auto& [field, stored] = GetParam();
    if (stored) {
        // The stored note has a value in every field that a record can write, each different from
        // what the cases expect. With NoOptionalKeys, for example, favorite must go from true to
        // false, the topic to nothing and the tags from "stored" to none, which shows that absent
        // keys clear old values and do not leave them.
        auto note = insert({.problem = "stored problem", .savedFrom = "Practice", .lastChange = 1, .stepsData = "steps",
                            .lastCached = 7, .topic = "stored topic", .remoteID = "r", .favorite = true, .tags = {"stored"}});
        // NoteSpec has no members for these three texts, so they are set afterwards, inside
        // performAndWait as the fixture does for the rest, and need the save that follows.
        context().performAndWait([&] {
            note->setNotes(std::string("stored notes"));
            note->setUrl(std::string("stored url"));
            note->setGraph(std::string("{\"stored\":1}"));
        });
        save();
    }
    merge({with(record("r", "server problem"), field.patch)});
    reopen();
    auto note = only("r");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->isFavorite(), field.favorite);
    EXPECT_EQ(note->topic(), field.topic);
    EXPECT_EQ(note->notes(), field.notes);
    EXPECT_EQ(note->url(), field.url);
    EXPECT_EQ(note->graph(), field.graph);
    EXPECT_EQ(tagSet(*note), field.tags);
    // Counts the tag objects in the whole store. A leftover "stored" tag or a second object for a
    // repeated text would raise the number: the list "a", "", "a", "b" must leave 2.
    EXPECT_EQ(tagCount(), static_cast<std::int64_t>(field.tags.size()));
    EXPECT_EQ(note->savedFrom(), "Solutions");
    EXPECT_EQ(note->lastChange(), platform::Date{dateInZone});
    // The problem text is taken from the record only when the note is new. A stored note keeps its
    // own text, its steps and its caching date, while savedFrom and lastChange are overwritten in
    // both situations.
    EXPECT_EQ(note->problem(), stored ? "stored problem" : "server problem");
    EXPECT_EQ(note->stepsData(), stored ? std::optional<std::string>("steps") : std::nullopt);
    EXPECT_EQ(note->lastCached(), stored ? std::optional<platform::Date>(platform::Date{7}) : std::nullopt);
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

// Seven cases, each run with and without a stored note, make 14 tests. Only a JSON true makes a
// favorite, so 1 and "true" give false. Only an object is kept as a graph, written compactly with
// its keys sorted, so b before a in the record comes out as a before b. One tag that is not text
// discards the whole list, "a" included.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeFieldTest,
    testing::Combine(
        testing::Values(
            FieldCase{"NoOptionalKeys", json::object()},
            FieldCase{"EveryKey",
                      {{"isFavorite", true}, {"topic", "Algebra"}, {"notes", "my notes"}, {"url", "https://example.test/p?q=1"},
                       {"graph", {{"b", {1, 2}}, {"a", "x/y"}}}, {"tags", {"t1", "t2"}}},
                      true, "Algebra", "my notes", "https://example.test/p?q=1", R"({"a":"x/y","b":[1,2]})", {"t1", "t2"}},
            FieldCase{"WrongTypesGiveNothing",
                      {{"isFavorite", 1}, {"topic", 5}, {"notes", nullptr}, {"url", {"u"}}, {"graph", R"({"a":1})"}, {"tags", "t1"}}},
            FieldCase{"FavoriteTextAndGraphArray", {{"isFavorite", "true"}, {"graph", {1, 2}}}},
            FieldCase{"EmptyGraphObject", {{"graph", json::object()}}, false, std::nullopt, std::nullopt, std::nullopt, "{}"},
            FieldCase{"EmptyAndRepeatedTagsAreSkipped", {{"tags", {"a", "", "a", "b"}}}, false, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, {"a", "b"}},
            FieldCase{"TagsWithANonTextGiveNoTags", {{"tags", json::array({"a", 1})}}}),
        testing::Bool()),
    [](const auto& testInfo) {
        // GoogleTest needs a unique name for each instance, so the suffix keeps the two runs of a
        // case apart.
        return std::string(std::get<0>(testInfo.param).name) + (std::get<1>(testInfo.param) ? "OverAStoredNote" : "OnANewNote");
    });

// Records the merge must skip: the line it prints, and whether the stored note "r" survives
// (it does when the record still names "r" as a string "_id").
struct SkipCase {
    const char* name;
    json record;
    std::string line;
    bool storedNoteSurvives;
};

void PrintTo(const SkipCase& skip, std::ostream* out) { *out << skip.name; }

class MergeSkipTest : public NotebookMergeTest, public testing::WithParamInterface<SkipCase> {};

TEST_P(MergeSkipTest, PrintsItsLineAndWritesNothing) {
    // The topic and the date differ from anything the skipped records carry, so a partial write to
    // this note would show.
    insertSaved({.problem = "stored", .lastChange = 1, .topic = "kept", .remoteID = "r"});
    {
        platform::ConsoleCapture console;
        merge({GetParam().record});
        // The skip line stands between the count of records received and the count of deletions:
        // the records are gone through first, and the deletion is worked out afterwards.
        EXPECT_THAT(console.lines(), ElementsAre("Got 1 notebook entries from server.", GetParam().line,
                                                 GetParam().storedNoteSurvives ? "Found 0 entries to delete." : "Found 1 entries to delete.",
                                                 "Completed refreshing entries in database."));
    }
    reopen();
    // When the note goes, 0 also shows that the skipped record was not inserted in its place; when
    // it stays, 1 shows that no second note was added beside it.
    EXPECT_EQ(repository().noteCount(), GetParam().storedNoteSurvives ? 1 : 0);
    if (GetParam().storedNoteSurvives) {
        auto note = only("r");
        ASSERT_TRUE(note);
        EXPECT_EQ(note->lastChange(), platform::Date{1});
        EXPECT_EQ(note->topic(), "kept");
        EXPECT_EQ(note->problem(), "stored");
    }
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

// Two different lines are expected. A record that has its required keys but a date text that
// cannot be read prints only that text; a record that lacks a required key, or has it with the
// wrong type, prints the four values it was judged by. In that line "nil" stands for an absent key
// and "null" for a JSON null. A numeric id such as 7 does not name "r", so the stored note is
// deleted.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeSkipTest,
    testing::Values(
        SkipCase{"DateInAnotherFormat", with(record("r"), {{"lastChange", "2019-03-05"}}), "Date was in wrong format: 2019-03-05", true},
        // A text under "lastChange" is used even when "date" holds a good one.
        SkipCase{"LastChangeTextWinsOverDate", with(record("r"), {{"lastChange", "tomorrow"}, {"date", dateText}}),
                 "Date was in wrong format: tomorrow", true},
        SkipCase{"TwentyFourHourClock", with(record("r"), {{"lastChange", "Mar 05, 2019 13:02:03"}}),
                 "Date was in wrong format: Mar 05, 2019 13:02:03", true},
        SkipCase{"NoId", {{"problem", "p"}, {"savedFrom", "Solutions"}, {"lastChange", dateText}},
                 R"(Item could not be processed!! ID: nil Problem: "p" lastChange: "Mar 05, 2019 01:02:03 PM" Date: nil)", false},
        SkipCase{"NumericId", with(record("r", "p"), {{"_id", 7}}),
                 R"(Item could not be processed!! ID: 7 Problem: "p" lastChange: "Mar 05, 2019 01:02:03 PM" Date: nil)", false},
        SkipCase{"NoProblem", {{"_id", "r"}, {"savedFrom", "Solutions"}, {"date", dateText}},
                 R"(Item could not be processed!! ID: "r" Problem: nil lastChange: nil Date: "Mar 05, 2019 01:02:03 PM")", true},
        SkipCase{"NoSavedFrom", {{"_id", "r"}, {"problem", "p"}, {"lastChange", dateText}},
                 R"(Item could not be processed!! ID: "r" Problem: "p" lastChange: "Mar 05, 2019 01:02:03 PM" Date: nil)", true},
        SkipCase{"NoDateText", with(record("r", "p"), {{"lastChange", 1551771123}, {"date", nullptr}}),
                 R"(Item could not be processed!! ID: "r" Problem: "p" lastChange: 1551771123 Date: null)", true},
        SkipCase{"NotAnObject", json::array({"r"}), "Item could not be processed!! ID: nil Problem: nil lastChange: nil Date: nil",
                 false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Remote ids need not be unique in the store. Both notes under "r" take the record's topic,
// favorite flag, date and tags, while each keeps its own problem text and the first keeps its
// steps.
TEST_F(NotebookMergeTest, EveryNoteWithTheRecordsIdIsUpdated) {
    insert({.problem = "first", .lastChange = 1, .stepsData = "steps", .lastCached = 3, .topic = "old", .remoteID = "r"});
    insert({.problem = "second", .lastChange = 2, .remoteID = "r", .tags = {"old"}});
    save();
    merge({with(record("r", "renamed"), {{"topic", "Algebra"}, {"isFavorite", true}, {"tags", {"t"}}})});
    reopen();
    auto notes = notesWith("r");
    ASSERT_EQ(notes.size(), 2u);
    std::set<std::string> problems;
    for (const auto& note : notes) {
        problems.insert(note->problem().value_or("<nil>"));
        EXPECT_EQ(note->topic(), "Algebra");
        EXPECT_EQ(note->isFavorite(), true);
        EXPECT_EQ(note->lastChange(), platform::Date{dateInZone});
        EXPECT_THAT(note->tagStrings(), ElementsAre("t"));
        if (note->problem() == "first") {
            EXPECT_EQ(note->stepsData(), "steps");
        }
    }
    EXPECT_EQ(problems, (std::set<std::string>{"first", "second"}));
    // Both notes carry "t", yet it is listed once, and "old" is gone because no note carries it
    // any more.
    EXPECT_THAT(repository().allTagStrings(), ElementsAre("t"));
}

TEST_F(NotebookMergeTest, TagsAreRebuiltFromTheList) {
    insertSaved({.problem = "a", .lastChange = 1, .remoteID = "r1", .tags = {"old", "keep"}});
    insertSaved({.problem = "b", .lastChange = 2, .remoteID = "r2", .tags = {"keep"}});
    // The record for r2 has no "tags" key, so that note loses "keep", while the tag itself lives
    // on through r1. "new" is used by r1 and by the newly inserted r3. "old" is named by no record
    // and disappears.
    merge({with(record("r1"), {{"tags", {"keep", "new"}}}), record("r2"), with(record("r3"), {{"tags", {"new"}}})});
    reopen();
    EXPECT_EQ(tagSet(*only("r1")), (std::set<std::string>{"keep", "new"}));
    EXPECT_THAT(only("r2")->tagStrings(), IsEmpty());
    EXPECT_THAT(only("r3")->tagStrings(), ElementsAre("new"));
    // One tag object per text, shared by the notes that carry it.
    EXPECT_THAT(repository().allTagStrings(), UnorderedElementsAre("keep", "new"));
}

// A record without an "_id" is skipped, yet it counts as naming the empty id, so the note stored
// under "" is kept. Of the four stored notes, the one with a nil id and the one with the id "gone"
// are deleted, which gives the 2 in the printed line.
TEST_F(NotebookMergeTest, RecordsWithoutIdKeepTheNoteStoredUnderTheEmptyId) {
    insertSaved({.problem = "empty id", .lastChange = 1, .remoteID = ""});
    insertSaved({.problem = "no id", .lastChange = 2});
    insertSaved({.problem = "gone", .lastChange = 3, .remoteID = "gone"});
    insertSaved({.problem = "kept", .lastChange = 4, .remoteID = "r"});
    {
        platform::ConsoleCapture console;
        // The innermost braces are one key and its value, the next pair makes the JSON object, and
        // the outer pair is the vector of records.
        merge({{{"problem", "p"}}, record("r")});
        EXPECT_THAT(console.lines(), Contains("Found 2 entries to delete."));
    }
    reopen();
    ASSERT_TRUE(only(""));
    EXPECT_EQ(only("")->problem(), "empty id");
    EXPECT_THAT(notesWith(std::nullopt), IsEmpty());
    EXPECT_THAT(notesWith("gone"), IsEmpty());
    EXPECT_EQ(only("r")->problem(), "kept");
    EXPECT_EQ(repository().noteCount(), 2);

    // A note without remote id goes at every merge, even one that changes nothing else.
    insertSaved({.problem = "no id again", .lastChange = 5});
    merge({{{"problem", "p"}}, record("r")});
    EXPECT_THAT(notesWith(std::nullopt), IsEmpty());
    EXPECT_EQ(repository().noteCount(), 2);
}

// More ids than SQLite takes as bound parameters; the records are skipped (bad date) but their
// ids still protect the stored notes.
TEST_F(NotebookMergeTest, TheDeletionTakesAListLongerThanTheParameterLimit) {
    // SQLite's usual default is 32766 parameters for one statement. The ids run from id0 to
    // id39999, so the stored notes sit at the first place in the list, at the last place, and just
    // past its end at id40000.
    constexpr int count = 40000;
    insert({.problem = "first", .lastChange = 1, .remoteID = "id0"});
    insert({.problem = "last", .lastChange = 2, .remoteID = "id" + std::to_string(count - 1)});
    insert({.problem = "missing", .lastChange = 3, .remoteID = "id" + std::to_string(count)});
    save();
    std::vector<json> records;
    records.reserve(count);
    // An unreadable date keeps the test to the id list, because no record leads to an insert. Each
    // one prints its own line, which is why the check below looks for one line among many.
    for (int i = 0; i < count; ++i) records.push_back(with(record("id" + std::to_string(i)), {{"lastChange", "soon"}}));
    {
        platform::ConsoleCapture console;
        merge(records);
        EXPECT_THAT(console.lines(), Contains("Found 1 entries to delete."));
    }
    reopen();
    // Both ends of the list must protect their note. If the list were cut short, or compared in
    // separate pieces that each delete what they do not name, "first" or "last" would be lost.
    EXPECT_EQ(repository().noteCount(), 2);
    EXPECT_THAT(notesWith("id" + std::to_string(count)), IsEmpty());
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

TEST_F(NotebookMergeTest, TextsThatLookLikeSqlOrPatternsAreStoredLiterally) {
    const std::vector<std::string> texts = {"it's \"q\"", "100%", "%", "a;b", "_", "x'); DROP TABLE NotebookEntryTag; --"};
    // This note has the id "%" but another problem text than its record, so finding "stored" under
    // "%" later shows that the note was updated and not inserted again. The count then equals the
    // six texts.
    insertSaved({.problem = "stored", .lastChange = 1, .remoteID = "%"});
    std::vector<json> records;
    for (const std::string& text : texts) records.push_back(with(record(text, text), {{"topic", text}, {"tags", {text}}}));
    merge(records);
    reopen();
    EXPECT_EQ(repository().noteCount(), static_cast<std::int64_t>(texts.size()));
    EXPECT_EQ(only("%")->problem(), "stored");  // matched by equality, not as a pattern
    std::set<std::string> expected(texts.begin(), texts.end());
    auto stored = repository().allTagStrings();
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), expected);
    // The set comparison above would not notice a tag stored twice, so the length of the list is
    // compared too.
    EXPECT_EQ(stored.size(), texts.size());
    for (const std::string& text : texts) {
        auto note = only(text);
        ASSERT_TRUE(note) << text;
        EXPECT_THAT(note->tagStrings(), ElementsAre(text));
        EXPECT_EQ(note->topic(), text);
        norvalix::Filter filter;
        filter.tagFilter().dict[text] = true;
        // Read as a LIKE pattern, "%" would match all six tags, and "_" would match "%" as well as
        // itself, since both are one character long. Exactly one note must come back for each
        // text.
        EXPECT_EQ(repository().entries(filter).size(), 1u) << text;
    }
}

// Ids, topics and tags holding NUL characters: the deletion step compares the whole list of ids,
// so a note whose id holds one must survive the merge that stored it, and filters must find it.
TEST_F(NotebookMergeTest, TextsWithNulCharactersSurviveTheMergeAndAreFiltered) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of each literal; built from a plain char pointer, a
    // string would end at its first NUL. Compared as C strings, the first three texts would all be
    // "id" and the last would be empty, so each needs a comparison over its whole length.
    const std::vector<std::string> texts = {"id\0a"s, "id\0b"s, "id"s, "\0"s};
    std::vector<json> records;
    for (const std::string& text : texts) records.push_back(with(record(text, text), {{"topic", text}, {"tags", {text}}}));
    {
        platform::ConsoleCapture console;
        merge(records);
        EXPECT_THAT(console.lines(), Contains("Found 0 entries to delete."));
    }
    // The second merge must find the notes the first one stored. If an id were cut at its NUL on
    // the way in or out, notes would be inserted again or deleted, and the count would no longer
    // be 4.
    merge(records);
    reopen();
    EXPECT_EQ(repository().noteCount(), static_cast<std::int64_t>(texts.size()));
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        auto note = only(text);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->problem(), text);
        struct Selection {
            const char* name;
            std::function<void(norvalix::Filter&)> select;
        };
        // The topic and the tag are chosen in separate filters, so each path through the filter
        // has to match the text by itself.
        const Selection selections[] = {
            {"topic", [&](norvalix::Filter& filter) { filter.topicFilter().dict[text] = true; }},
            {"tag", [&](norvalix::Filter& filter) { filter.tagFilter().dict[text] = true; }},
        };
        for (const Selection& selection : selections) {
            norvalix::Filter filter;
            selection.select(filter);
            EXPECT_THAT(problems(repository().entries(filter)), ElementsAre(text)) << selection.name;
        }
    }
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

// The tag reset saves first; when that save fails the loop still runs, and the tag deletions
// go out with the first record's save.
TEST_F(NotebookMergeTest, AFailedTagResetIsReportedAndWrittenByTheFirstRecord) {
    insertSaved({.problem = "a", .lastChange = 1, .remoteID = "r", .tags = {"old"}});
    const platform::Error error = platform::Error::withDescription("Test", 4, "disk full");
    // Only the next save fails, and that is the one made by the tag reset; the saves after it go
    // through to the file.
    context().failNextSave(error);
    {
        platform::ConsoleCapture console;
        merge({with(record("r"), {{"tags", {"new"}}})});
        EXPECT_THAT(console.lines(), Contains("Could not delete all NotebookEntryTag: " + error.description()));
    }
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(app.recordingCrashReporter().records().size(), 1u);
    EXPECT_EQ(app.recordingCrashReporter().records()[0].error.code, 4);
    reopen();
    EXPECT_THAT(only("r")->tagStrings(), ElementsAre("new"));
    // The deletion of "old" stayed pending in the context after the failed save, so the first
    // record's save wrote it together with the new tag.
    EXPECT_THAT(repository().allTagStrings(), ElementsAre("new"));
}

// One record's write is refused once by the file itself (a trigger installed through a second
// connection); the error is recorded and printed, and nothing is rolled back: the note goes out
// with the next record's save.
TEST_F(NotebookMergeTest, AFailedRecordSaveIsReportedAndWrittenByTheNextRecord) {
    sqlite3* db = nullptr;
    // The fixture's controller has already created this file and its tables, which the trigger
    // needs because it is attached to the NotebookEntry table.
    ASSERT_EQ(sqlite3_open((platform::documentsFolder() / "DataModel2.sqlite").c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // The trigger writes its marker row and then refuses the insert. RAISE(FAIL) leaves the
    // changes the statement has already made, so the marker stays and the next insert of r1
    // passes. With RAISE(ABORT) the marker would be undone with the statement, and every attempt
    // would be refused.
    const int rc = sqlite3_exec(db,
                                "CREATE TABLE test_refused (done INTEGER);"
                                "CREATE TRIGGER test_refuse_once BEFORE INSERT ON \"NotebookEntry\""
                                " WHEN NEW.\"remoteID\" = 'r1' AND NOT EXISTS (SELECT 1 FROM test_refused)"
                                " BEGIN INSERT INTO test_refused VALUES (1); SELECT RAISE(FAIL, 'write refused'); END;",
                                nullptr, nullptr, &message);
    // Not fatal here, so that the message is freed and the connection closed before the ASSERT
    // below can leave the test.
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);

    {
        platform::ConsoleCapture console;
        // r1 without tags: a tag lookup would flush (and retry) the insert before the save.
        merge({record("r1"), with(record("r2"), {{"tags", {"t"}}})});
        auto lines = console.lines();
        // Exactly one line may report the refusal: none would mean the error was swallowed, and a
        // second would mean that the retry with r2 was refused too.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    // Calling rfind with position 0 can only match at the start of
                                    // the line, so this is a prefix test.
                                    return line.rfind("Could not insert notebook entries: ", 0) == 0 &&
                                           line.find("write refused") != std::string::npos;
                                }),
                  1)
            << testing::PrintToString(lines);
    }
    ASSERT_EQ(app.recordingCrashReporter().records().size(), 1u);
    EXPECT_NE(app.recordingCrashReporter().records()[0].error.description().find("write refused"), std::string::npos);
    // Nothing is left pending, so r1 went out with the save made for r2.
    EXPECT_FALSE(context().hasChanges());
    reopen();
    ASSERT_TRUE(only("r1"));
    ASSERT_TRUE(only("r2"));
    EXPECT_THAT(only("r2")->tagStrings(), ElementsAre("t"));
}

TEST_F(NotebookMergeTest, MergingTheSameListAgainChangesNothing) {
    const std::vector<json> records = {with(record("r1"), {{"tags", {"a", "b"}}, {"topic", "T"}}), record("r2")};
    merge(records);
    // Both records use the default problem text, so this one call gives cached steps to both
    // notes, and the second merge must leave them in place.
    repository().updateProblemWithSteps("server problem", "cached");
    {
        platform::ConsoleCapture console;
        merge(records);
        EXPECT_THAT(console.lines(), Contains("Found 0 entries to delete."));
    }
    reopen();
    EXPECT_EQ(repository().noteCount(), 2);
    EXPECT_EQ(tagSet(*only("r1")), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(only("r1")->stepsData(), "cached");
    EXPECT_EQ(only("r2")->stepsData(), "cached");
    // The second merge builds the tags anew, so 2 shows that the objects from the first merge were
    // replaced and not added to.
    EXPECT_EQ(tagCount(), 2);
}

}  // namespace
