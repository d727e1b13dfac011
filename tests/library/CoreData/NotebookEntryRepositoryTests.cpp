/*
 * Runs the notebook repository against a store file on disk and checks three outputs: the values
 * it returns, the lines it prints and the errors it hands to the crash reporter. The fixture
 * supplies the app, the data controller, the managed object context and the repository; tests seed
 * notes through it, call the repository and read the notes back. Failures are armed on the context
 * just before the call meant to meet them. Two tests replace the controller to open the store
 * afresh, so they rely on the old one being released first. Two parameterized suites cover the
 * choice of the next note to cache and the answer to a failed fetch.
 */
#include "library/CoreData/NotebookStoreFixture.hpp"

#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/Model/Filter.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/store/PredicateSql.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

using norvalix::NotebookEntryRepository;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testsupport::NoteSpec;

class NotebookEntryRepositoryTest : public testsupport::NotebookStoreFixture {};

TEST_F(NotebookEntryRepositoryTest, AnEmptyStoreGivesNeutralResults) {
    EXPECT_EQ(repository().noteCount(), 0);
    EXPECT_THAT(repository().entries(norvalix::Filter()), IsEmpty());
    EXPECT_EQ(repository().nextEntryToCache(), std::nullopt);
    EXPECT_THAT(repository().allTagStrings(), IsEmpty());
    EXPECT_EQ(repository().getNotebookEntry("x"), std::nullopt);
    auto filter = repository().blankFilter();
    // The three types are listed even without notes, while topics and tags come from what is
    // stored and so are empty here.
    EXPECT_EQ(filter->typeFilter().dict, (std::map<std::string, bool>{{"Solutions", false}, {"Practice", false},
                                                                       {"Graphing Calculator", false}}));
    EXPECT_THAT(filter->topicFilter().dict, IsEmpty());
    EXPECT_THAT(filter->tagFilter().dict, IsEmpty());
    // An empty store is a normal state, so none of the calls above may count as an error.
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

TEST_F(NotebookEntryRepositoryTest, CountPrintsItsResult) {
    insertSaved({.problem = "a", .lastChange = 1});
    // The capture starts after the insert, and ElementsAre accepts exactly one line, so a second
    // print from noteCount would fail the test.
    platform::ConsoleCapture console;
    EXPECT_EQ(repository().noteCount(), 1);
    EXPECT_THAT(console.lines(), ElementsAre("Count found 1 notes."));
}

// Which note the caching pass is offered next.
struct NextEntryCase {
    // Becomes the suffix of the test's name, so GoogleTest needs it unique within the suite and
    // made of letters and digits.
    const char* name;
    std::vector<NoteSpec> notes;
    // The problem text of the note offered, or no value when nothing is left to cache.
    std::optional<std::string> expected;
};

class NextEntryToCacheTest : public testsupport::NotebookStoreFixture, public testing::WithParamInterface<NextEntryCase> {};

TEST_P(NextEntryToCacheTest, OffersTheNewestUncachedNote) {
    // The notes go in in the order the case lists them and are saved together, so a right answer
    // must come from lastChange and not from insertion order.
    for (const NoteSpec& note : GetParam().notes) insert(note);
    save();
    EXPECT_EQ(repository().nextEntryToCache(), GetParam().expected);
}

// A note is done only when it has both steps and a caching date; with just one of them it is
// offered again. Among the rest the highest lastChange wins: of 1, 5 and 3 the note with 5 is
// offered. In the graph case the graph has 9 and the solution 1, so the solution can win only if
// graphs are left out before the ordering. A note without problem text yields no value, since the
// answer is that text.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextEntryToCacheTest,
    testing::Values(
        NextEntryCase{"NewestFirst", {{.problem = "old", .lastChange = 1}, {.problem = "new", .lastChange = 5},
                                      {.problem = "mid", .lastChange = 3}}, "new"},
        NextEntryCase{"CachedNotesAreSkipped",
                      {{.problem = "cached", .lastChange = 9, .stepsData = "s", .lastCached = 9}, {.problem = "open", .lastChange = 1}},
                      "open"},
        NextEntryCase{"StepsWithoutDateAreOfferedAgain", {{.problem = "half", .lastChange = 1, .stepsData = "s"}}, "half"},
        NextEntryCase{"DateWithoutStepsIsOfferedAgain", {{.problem = "half", .lastChange = 1, .lastCached = 1}}, "half"},
        NextEntryCase{"GraphingCalculatorNeverOffered",
                      {{.problem = "graph", .savedFrom = "Graphing Calculator", .lastChange = 9}, {.problem = "sol", .lastChange = 1}},
                      "sol"},
        NextEntryCase{"OnlyGraphs", {{.problem = "graph", .savedFrom = "Graphing Calculator", .lastChange = 9}}, std::nullopt},
        // nil is a value for !=: a note without origin is still cached.
        NextEntryCase{"NoOriginIsNotAGraph", {{.problem = "bare", .savedFrom = std::nullopt, .lastChange = 1}}, "bare"},
        NextEntryCase{"NoProblemText", {{.problem = std::nullopt, .lastChange = 1}}, std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The model as the previous release shipped it: its index of uncached notes also held the notes
// of the graphing calculator, which are never cached.
constexpr const char* previousNotebookModel = R"json({
  "versionIdentifier": "1",
  "entities": [
    { "name": "NotebookEntry", "className": "NotebookEntry",
      "attributes": [
        { "name": "graph", "type": "string" }, { "name": "isFavorite", "type": "boolean" },
        { "name": "lastCached", "type": "date" }, { "name": "lastChange", "type": "date", "indexed": true },
        { "name": "notes", "type": "string" }, { "name": "problem", "type": "string", "indexed": true },
        { "name": "remoteID", "type": "string", "indexed": true }, { "name": "savedFrom", "type": "string" },
        { "name": "stepsData", "type": "string" }, { "name": "topic", "type": "string" }, { "name": "url", "type": "string" } ],
      "relationships": [ { "name": "tags", "destination": "NotebookEntryTag", "inverse": "entries", "toMany": true } ],
      "indexes": [
        { "name": "uncachedByChange", "keys": ["lastChange", "savedFrom"], "where": "(stepsData == nil) OR (lastCached == nil)" },
        { "name": "cached", "keys": ["lastChange"], "where": "stepsData != nil" } ] },
    { "name": "NotebookEntryTag", "className": "NotebookEntryTag",
      "attributes": [ { "name": "tagText", "type": "string", "indexed": true } ],
      "relationships": [ { "name": "entries", "destination": "NotebookEntry", "inverse": "tags", "toMany": true } ] }
  ]
})json";

// How many virtual-machine steps SQLite takes, on a connection of its own to the store file, to
// find the next note to cache as the repository asks for it: a measure of how much of the index
// the query walks, without timing anything.
int stepsToFindTheNextNoteToCache(const platform::ManagedObjectModel& model) {
    // SQLite uses a partial index only when the query's condition implies the index's own, so this
    // part is kept in the form of an index condition and the test on savedFrom is added as a
    // separate term.
    auto uncached = platform::Predicate::parse("(stepsData == nil) OR (lastCached == nil)");
    auto notGraphs = platform::Predicate::parse("savedFrom != %@", {platform::Value("Graphing Calculator")});
    EXPECT_TRUE(uncached && notGraphs);
    // The alias passed here must be the one the FROM clause below gives the table, because the
    // compiled condition is pasted into that statement.
    auto condition = platform::sqlite::compilePredicate(platform::Predicate::andOf({*uncached, *notGraphs}), model,
                                                        *model.entityIndex("NotebookEntry"), "T0");
    EXPECT_TRUE(condition) << condition.error().description();
    // With an index ordered by lastChange, SQLite can walk it from the newest end and stop at the
    // first row that meets the condition. The work then depends on how many entries are passed
    // over before that row.
    const std::string sql = "SELECT T0.\"problem\" FROM \"NotebookEntry\" AS T0 WHERE " + condition->sql +
                            " ORDER BY T0.\"lastChange\" DESC LIMIT 1";
    sqlite3* db = nullptr;
    // Opened read-only, so measuring can't alter the store that the controller still has open.
    EXPECT_EQ(sqlite3_open_v2((platform::documentsFolder() / "DataModel2.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // SQLite numbers parameters from 1, hence i + 1. The text lives for one round of the loop, so
    // SQLITE_TRANSIENT is needed to make SQLite take its own copy before the statement runs.
    for (std::size_t i = 0; i < condition->bindings.size(); ++i) {
        const std::string text = condition->bindings[i].asString().value_or("");
        sqlite3_bind_text(statement, static_cast<int>(i + 1), text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // A single step runs the query up to its first row, which is all LIMIT 1 asks for. At least
    // one uncached note that isn't a graph must exist, or this returns SQLITE_DONE instead.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The counter belongs to the statement, so it is read before finalize destroys it; the last
    // argument, 0, leaves it without a reset.
    const int steps = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return steps;
}

// Graphing-calculator notes are never cached; if the index of uncached notes held them, every
// step of the caching pass would walk past all of them, and the pass would slow down with each
// one. A store of the previous model gets the index without them when it opens.
TEST_F(NotebookEntryRepositoryTest, GraphingCalculatorNotesStayOutOfTheIndexOfUncachedNotes) {
    // The graphs get lastChange 100 to 3099 and the two solutions 0 and 1. A walk from the newest
    // end of an index that held the graphs would pass all 3000 before reaching a solution.
    constexpr int graphs = 3000;
    // The controller has to let go of the store before its files are removed, and the app must not
    // keep a pointer to the destroyed controller.
    controller.reset();
    app.setDataController(nullptr);
    const auto file = platform::documentsFolder() / "DataModel2.sqlite";
    // SQLite keeps recent writes in the -wal file and its index in -shm. Left behind, they could
    // be taken as belonging to the new database of the same name.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    {
        // Everything that holds the old-model store lives in this block, so the coordinator and
        // context are gone before the new controller opens the same file.
        auto model = platform::ManagedObjectModel::fromJSON(previousNotebookModel);
        ASSERT_TRUE(model) << model.error().description();
        auto coordinator = std::make_shared<platform::PersistentStoreCoordinator>(
            std::make_shared<const platform::ManagedObjectModel>(std::move(*model)));
        // addPersistentStore and save answer with an error if there is one, so a false value means
        // success.
        ASSERT_FALSE(coordinator->addPersistentStore(file, {true, true}));
        platform::ManagedObjectContext previous(coordinator);
        previous.performAndWait([&] {
            for (int i = 0; i < graphs; ++i) {
                auto note = previous.insertNewObject("NotebookEntry");
                note->setValue("problem", "graph " + std::to_string(i));
                note->setValue("savedFrom", std::string(NotebookEntryRepository::GraphingCalculator));
                note->setValue("lastChange", platform::Date{static_cast<double>(100 + i)});
            }
            for (int i = 0; i < 2; ++i) {
                auto note = previous.insertNewObject("NotebookEntry");
                note->setValue("problem", "solution " + std::to_string(i));
                note->setValue("savedFrom", std::string(NotebookEntryRepository::Solutions));
                note->setValue("lastChange", platform::Date{static_cast<double>(i)});
            }
            ASSERT_FALSE(previous.save());
        });
    }

    // Creating the controller opens the old store under the current model. The count that follows
    // shows that no note was lost on the way.
    controller = std::make_unique<norvalix::DataController>(app);
    app.setDataController(controller.get());
    EXPECT_EQ(repository().noteCount(), graphs + 2);
    // Measured while both solutions are still uncached, as the helper needs a row to find. The
    // bound of 200 lies far below the 3000 graphs, so even one step for each graph would break it.
    EXPECT_LT(stepsToFindTheNextNoteToCache(*controller->persistentStoreCoordinator()->managedObjectModel()), 200);
    // The solutions come newest first, lastChange 1 before 0. Once both have steps the answer is
    // empty although 3000 graphs still have none.
    EXPECT_EQ(repository().nextEntryToCache(), "solution 1");
    repository().updateProblemWithSteps("solution 1", "s");
    EXPECT_EQ(repository().nextEntryToCache(), "solution 0");
    repository().updateProblemWithSteps("solution 0", "s");
    EXPECT_EQ(repository().nextEntryToCache(), std::nullopt);
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

TEST_F(NotebookEntryRepositoryTest, TheCacheLimitIsPassedAt20001) {
    // One transaction: 20000 notes with steps and one without.
    context().performAndWait([&] {
        // These notes get both steps and a date, so they count toward the limit and are not
        // candidates for caching. Going through the context directly avoids a save for each of the
        // 20000.
        for (int i = 0; i < NotebookEntryRepository::maximumEntryCountHardLimit; ++i) {
            auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(context().insertNewObject("NotebookEntry"));
            note->setProblem("cached " + std::to_string(i));
            note->setSavedFrom(std::string("Solutions"));
            note->setLastChange(platform::Date{static_cast<double>(i)});
            note->setStepsData(std::string("steps"));
            note->setLastCached(platform::Date{1});
        }
    });
    // With lastChange -1 this note is older than all the cached ones, which run from 0 to 19999.
    // It can be offered only because those are skipped.
    insertSaved({.problem = "waiting", .lastChange = -1});
    // Exactly 20000 cached notes is still within the limit; the check turns true at one more.
    EXPECT_FALSE(repository().exceededMaximumCachedEntries());
    EXPECT_EQ(repository().nextEntryToCache(), "waiting");
    // The caching loop stores that note's steps: it is the 20001st.
    repository().updateProblemWithSteps("waiting", "s");
    EXPECT_TRUE(repository().exceededMaximumCachedEntries());

    // Past the limit the check stays true, and this note has steps and a date as well, so there is
    // nothing left to offer.
    insertSaved({.problem = "one more", .lastChange = -2, .stepsData = "s", .lastCached = 1});
    EXPECT_TRUE(repository().exceededMaximumCachedEntries());
    EXPECT_EQ(repository().nextEntryToCache(), std::nullopt);
}

// The number of notes with steps behind the cache limit, as the limit check prints it, against a
// fresh count, after each kind of change: the check may keep its answer between changes.
TEST_F(NotebookEntryRepositoryTest, TheCachedNoteCountFollowsEveryChange) {
    // Two notes share one problem text so that a single steps update raises the count by two. At
    // the start only the note "done" has steps, so the count begins at 1.
    auto twin1 = insertSaved({.problem = "twin", .lastChange = 1});
    auto twin2 = insertSaved({.problem = "twin", .lastChange = 2});
    auto done = insertSaved({.problem = "done", .lastChange = 3, .stepsData = "s", .lastCached = 1});
    insertSaved({.problem = "open", .lastChange = 4});
    // Counts through the context and so doesn't depend on a number the repository may hold. A
    // failure gives -2, which differs from the -1 noteCount uses for a failed count, so two
    // failures can't pass for a match.
    const auto trueCount = [&] {
        auto request = norvalix::NotebookEntry::fetchRequest();
        auto predicate = platform::Predicate::parse("stepsData != nil");
        EXPECT_TRUE(predicate);
        request.predicate = *predicate;
        auto counted = context().count(request);
        return counted ? *counted : -2;
    };
    // A new capture for each call keeps earlier lines out. If the check prints nothing, "(none)"
    // fails the comparison, so the check has to print its number even when it didn't count again.
    const auto printedCount = [&] {
        platform::ConsoleCapture console;
        repository().exceededMaximumCachedEntries();
        const auto lines = console.lines();
        return lines.empty() ? std::string("(none)") : lines.back();
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on each other and can't be reordered freely. The first five give 1, 1, 3, 3
    // and 3: the twins add two, while replacing existing steps or naming an unknown problem adds
    // none. Later steps change notes without a repository call, or leave the change unsaved, and
    // the printed number must follow those too.
    const std::vector<Step> steps = {
        {"nothing yet", [] {}},
        {"asked again without a change", [] {}},
        {"steps stored on two notes of one problem", [&] { repository().updateProblemWithSteps("twin", "s2"); }},
        {"steps stored again on a cached note", [&] { repository().updateProblemWithSteps("done", "s3"); }},
        {"steps for a problem no note has", [&] { repository().updateProblemWithSteps("none", "s4"); }},
        {"steps removed straight through the context", [&] {
             context().performAndWait([&] { done->setStepsData(std::nullopt); });
         }},
        {"cached notes deleted", [&] { repository().removeNotes({twin1, twin2}); }},
        {"a cached note inserted unsaved", [&] { insert({.problem = "new", .lastChange = 5, .stepsData = "s", .lastCached = 1}); }},
        {"the store emptied", [&] { repository().clear(); }},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(printedCount(), "Count found " + std::to_string(trueCount()) + " notes.") << step.what;
    }

    // A count that fails is not kept: the next check counts again.
    insertSaved({.problem = "again", .lastChange = 6, .stepsData = "s", .lastCached = 1});
    EXPECT_EQ(printedCount(), "Count found 1 notes.");
    // The failed count makes the check answer true, as if the limit were passed. The line printed
    // next is 1 again, so neither the failure nor its answer is held over.
    context().failNextCount(platform::Error::withDescription("Test", 4, "count refused"));
    EXPECT_TRUE(repository().exceededMaximumCachedEntries());
    EXPECT_EQ(printedCount(), "Count found 1 notes.");
}

TEST_F(NotebookEntryRepositoryTest, AFailedCountStopsTheCaching) {
    insertSaved({.problem = "open", .lastChange = 1});
    platform::ConsoleCapture console;
    const platform::Error error = platform::Error::withDescription("Test", 3, "count refused");
    // Each armed failure serves one count, so it is armed again before every call below.
    context().failNextCount(error);
    // -1 keeps a failed count apart from the 0 of an empty store.
    EXPECT_EQ(repository().noteCount(), -1);
    EXPECT_TRUE(console.contains("Count found -1 notes."));
    EXPECT_TRUE(console.contains("Could not count notebook entries: "));
    context().failNextCount(error);
    EXPECT_TRUE(repository().exceededMaximumCachedEntries());
    context().failNextCount(error);
    // An uncached note is waiting, yet none is offered: nextEntryToCache depends on a count too,
    // and when that fails it ends the pass.
    EXPECT_EQ(repository().nextEntryToCache(), std::nullopt);
    EXPECT_EQ(app.recordingCrashReporter().records().size(), 3u);
}

TEST_F(NotebookEntryRepositoryTest, OperationsByProblemActOnEveryOrOnTheFirstMatch) {
    auto first = insert({.problem = "twin", .lastChange = 1});
    auto second = insert({.problem = "twin", .lastChange = 2});
    save();
    // Steps go to every note with this problem text, and each also gets its caching date, without
    // which it would be offered again.
    repository().updateProblemWithSteps("twin", "{\"steps\":1}");
    for (const auto& note : {first, second}) {
        EXPECT_EQ(note->stepsData(), "{\"steps\":1}");
        EXPECT_TRUE(note->lastCached().has_value());
    }
    repository().updateProblem("twin", true);
    // Just one of the twins becomes a favorite. The sum leaves open which one, and an unset flag
    // compares as false and adds 0.
    const int favourites = (first->isFavorite() == true) + (second->isFavorite() == true);
    EXPECT_EQ(favourites, 1);
    auto entry = repository().getNotebookEntry("twin");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->at("problem").asString(), "twin");
    EXPECT_EQ(entry->at("stepsData").asString(), "{\"steps\":1}");
    EXPECT_FALSE(entry->count("topic"));  // no value: absent
}

TEST_F(NotebookEntryRepositoryTest, AnUnknownProblemChangesNothingButTheStepsUpdateStillSaves) {
    auto note = insertSaved({.problem = "known", .lastChange = 1});
    repository().updateProblem("unknown", true);
    EXPECT_EQ(note->isFavorite(), false);
    // An unsaved note gives the context something to write. The ASSERT after it matters: without a
    // pending change, hasChanges being false at the end would prove nothing.
    insert({.problem = "pending", .lastChange = 2});
    ASSERT_TRUE(context().hasChanges());
    // No note matches, but the save still runs and takes the pending insert with it.
    repository().updateProblemWithSteps("unknown", "s");
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(note->stepsData(), std::nullopt);
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

// Values that would change the meaning of spliced SQL or of a LIKE pattern are stored and
// matched literally.
TEST_F(NotebookEntryRepositoryTest, HostileTextsAreStoredAndMatchedLiterally) {
    // The texts hold quotes that would end an SQL literal, a semicolon and a comment mark, and the
    // LIKE wildcards. As a pattern, "_%" would match any text of one character or more, "plain"
    // included, so a filter result of exactly one note shows a literal comparison.
    const std::vector<std::string> texts = {"it's \"x\"", "100%", "a--b", "x; DROP TABLE NotebookEntry;", "_%", "'); --"};
    double change = 0;
    for (const std::string& text : texts) insertSaved({.problem = text, .lastChange = ++change, .topic = text, .tags = {text}});
    // A control note that a match wider than intended would pick up; it must still have no steps
    // at the end.
    insertSaved({.problem = "plain", .lastChange = ++change, .topic = "plain", .tags = {"plain"}});
    for (const std::string& text : texts) {
        repository().updateProblemWithSteps(text, "steps of " + text);
        auto entry = repository().getNotebookEntry(text);
        ASSERT_TRUE(entry) << text;
        EXPECT_EQ(entry->at("problem").asString(), text);
        EXPECT_EQ(entry->at("stepsData").asString(), "steps of " + text);

        // Tag and topic get separate filters, so a fault in one can't be hidden by the other
        // narrowing the list.
        norvalix::Filter filter;
        filter.tagFilter().dict[text] = true;
        EXPECT_THAT(problems(repository().entries(filter)), ElementsAre(text));
        norvalix::Filter byTopic;
        byTopic.topicFilter().dict[text] = true;
        EXPECT_THAT(problems(repository().entries(byTopic)), ElementsAre(text));
    }
    // Six texts and the control note make 7, so no text removed the table or added a row.
    EXPECT_EQ(repository().noteCount(), static_cast<std::int64_t>(texts.size() + 1));
    EXPECT_EQ(repository().getNotebookEntry("plain")->count("stepsData"), 0u);
    // A lone "%" matches nothing because no note has exactly that problem text.
    EXPECT_EQ(repository().getNotebookEntry("%"), std::nullopt);
}

// The list comes in one read of the store with everything its rows draw: its fields, where each
// note was saved from, its graph and its tags (which read fine once the store has lost the
// tables behind them); the rest is loaded on first read.
TEST_F(NotebookEntryRepositoryTest, TheListIsNewestFirstAndLoadsWhatItsRowsDraw) {
    insertSaved({.problem = "b", .lastChange = 2, .stepsData = "big", .tags = {"x", "y"}});
    insertSaved({.problem = "c", .savedFrom = "Practice", .lastChange = 3});
    insertSaved({.problem = "a", .lastChange = 1, .tags = {"x"}});
    // A fresh context state: objects from the inserts above are released first.
    controller.reset();
    controller = std::make_unique<norvalix::DataController>(app);
    app.setDataController(controller.get());
    // The blank filter lists the stored tags, all switched off. An entry that is off must not
    // narrow the list, so all three notes come back.
    auto notes = repository().entries(*repository().blankFilter());
    EXPECT_THAT(problems(notes), ElementsAre("c", "b", "a"));
    EXPECT_EQ(repository().notebookRequiredFields(), (std::vector<std::string>{"problem", "isFavorite", "remoteID", "notes"}));
    for (const char* field : {"problem", "isFavorite", "remoteID", "notes", "savedFrom", "graph"}) {
        EXPECT_TRUE(notes[1]->isLoaded(field)) << field;
    }
    // The steps aren't drawn in a row and can be large, so they stay out of the list's read.
    EXPECT_FALSE(notes[1]->isLoaded("stepsData"));

    sqlite3* db = nullptr;
    // The tables are dropped after the list was fetched and over a separate connection. A tag read
    // that went back to the store would now fail, so the right tags below can only come from what
    // was loaded before.
    ASSERT_EQ(sqlite3_open((platform::documentsFolder() / "DataModel2.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE \"Z_NotebookEntry_tags\"; DROP TABLE \"NotebookEntryTag\"", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    // This is note "c", which was saved without tags. The check of the crash records at the end
    // tells this empty result from a failed read.
    EXPECT_THAT(notes[0]->tagStrings(), IsEmpty());
    EXPECT_THAT(notes[1]->tagStrings(), UnorderedElementsAre("x", "y"));
    EXPECT_THAT(notes[2]->tagStrings(), ElementsAre("x"));
    EXPECT_EQ(notes[0]->savedFrom(), "Practice");
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

TEST_F(NotebookEntryRepositoryTest, RemovingNotesKeepsTheirTagsUntilCleared) {
    auto a = insertSaved({.problem = "a", .lastChange = 1, .tags = {"kept"}});
    insertSaved({.problem = "b", .lastChange = 2});
    // An empty list is accepted and removes nothing.
    repository().removeNotes({});
    EXPECT_EQ(repository().noteCount(), 2);
    repository().removeNotes({a});
    EXPECT_EQ(repository().noteCount(), 1);
    // The only note with this tag is gone, yet the tag is still listed; clear is what deletes tags
    // along with notes.
    EXPECT_THAT(repository().allTagStrings(), ElementsAre("kept"));
    repository().clear();
    EXPECT_EQ(repository().noteCount(), 0);
    EXPECT_THAT(repository().allTagStrings(), IsEmpty());
}

TEST_F(NotebookEntryRepositoryTest, TheBlankFilterListsEachTopicAndTagOnce) {
    // Three notes share one topic and one tag, which must fold into a single key each.
    for (int i = 0; i < 3; ++i) insertSaved({.problem = "p" + std::to_string(i), .lastChange = double(i), .topic = "Algebra", .tags = {"t"}});
    insertSaved({.problem = "q", .lastChange = 9, .topic = "Calculus"});
    auto filter = repository().blankFilter();
    EXPECT_EQ(filter->topicFilter().dict, (std::map<std::string, bool>{{"Algebra", false}, {"Calculus", false}}));
    EXPECT_EQ(filter->tagFilter().dict, (std::map<std::string, bool>{{"t", false}}));
    // Blank means that no entry is switched on, not that there are no entries.
    EXPECT_TRUE(filter->isBlank());
}

// Every operation reports a failed fetch with its own message and answers neutrally.
struct FailureCase {
    const char* name;
    // Runs one operation and also checks its neutral answer, since each operation has its own
    // return type.
    std::function<void(norvalix::NotebookEntryRepositoryType&)> run;
    // The start of the printed line; the error's description follows it directly, which is why the
    // texts end in a colon and a space.
    const char* message;
};

class RepositoryFailureTest : public testsupport::NotebookStoreFixture, public testing::WithParamInterface<FailureCase> {};

TEST_P(RepositoryFailureTest, RecordsPrintsAndStaysNeutral) {
    insertSaved({.problem = "p", .lastChange = 1, .tags = {"t"}});
    platform::ConsoleCapture console;
    const platform::Error error = platform::Error::withDescription("Test", 9, "fetch refused");
    // Armed after the note is saved, so the failure meets the first fetch of the operation under
    // test.
    context().failNextFetch(error);
    GetParam().run(repository());
    // One refused fetch must give one record, not several. It is an ASSERT because the next line
    // reads element 0.
    ASSERT_EQ(app.recordingCrashReporter().records().size(), 1u);
    EXPECT_EQ(app.recordingCrashReporter().records()[0].error.code, 9);
    EXPECT_TRUE(console.contains(std::string(GetParam().message) + error.description())) << testing::PrintToString(console.lines());
}

// The note "p" and tag "t" exist in each case, so an empty answer comes from the failure and not
// from an empty store. In the clear case the fetch of the notes is refused but the tags are still
// deleted: clear doesn't stop at its first error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepositoryFailureTest,
    testing::Values(
        FailureCase{"NextEntry", [](auto& r) { EXPECT_EQ(r.nextEntryToCache(), std::nullopt); }, "Could not fetch notebook entries: "},
        FailureCase{"Steps", [](auto& r) { r.updateProblemWithSteps("p", "s"); },
                    "Could not fetch or save notebook entry to update for p: "},
        FailureCase{"GetEntry", [](auto& r) { EXPECT_EQ(r.getNotebookEntry("p"), std::nullopt); }, "Could not determine if problem exists: "},
        FailureCase{"Favorite", [](auto& r) { r.updateProblem("p", true); }, "Could not fetch notebook entry to update favorite for p: "},
        FailureCase{"Entries", [](auto& r) { EXPECT_THAT(r.entries(norvalix::Filter()), IsEmpty()); }, "Could not fetch notebook entries: "},
        FailureCase{"Tags", [](auto& r) { EXPECT_THAT(r.allTagStrings(), IsEmpty()); }, "Could not fetch entry tags: "},
        FailureCase{"BlankFilterTags", [](auto& r) { EXPECT_THAT(r.blankFilter()->tagFilter().dict, IsEmpty()); },
                    "Could not fetch notebook entries: "},
        FailureCase{"ClearGoesOnToTags", [](auto& r) { r.clear(); EXPECT_THAT(r.allTagStrings(), IsEmpty()); },
                    "Could not delete all NotebookEntry: "}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(NotebookEntryRepositoryTest, AFailedSaveIsReportedAndWrittenByTheNextSave) {
    auto note = insertSaved({.problem = "p", .lastChange = 1});
    platform::ConsoleCapture console;
    const platform::Error error = platform::Error::withDescription("Test", 4, "disk full");
    context().failNextSave(error);
    // The fetch succeeds and the save fails, yet the message is the one used for a failed fetch,
    // as updateProblem reports both in the same words.
    repository().updateProblem("p", true);
    EXPECT_TRUE(console.contains("Could not fetch notebook entry to update favorite for p: " + error.description()));
    EXPECT_TRUE(context().hasChanges());
    // With nothing to remove, this call still saves, and so writes the favorite flag the failed
    // save left pending in the context.
    repository().removeNotes({});
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(note->isFavorite(), true);
}

TEST_F(NotebookEntryRepositoryTest, CallersOnSeveralThreadsAreServedOneAtATime) {
    for (int i = 0; i < 20; ++i) insert({.problem = "p" + std::to_string(i), .lastChange = double(i)});
    save();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread takes every
        // fourth note from its own start, for example 1, 5, 9, 13 and 17, so together they cover
        // all 20 with no overlap.
        threads.emplace_back([this, t] {
            for (int i = t; i < 20; i += 4) repository().updateProblemWithSteps("p" + std::to_string(i), "s");
        });
    }
    // All threads must end before the result is read, and destroying a std::thread that was not
    // joined would terminate the program.
    for (auto& thread : threads) thread.join();
    // No value means that all 20 notes have steps and a date, so no update was lost between
    // threads.
    EXPECT_EQ(repository().nextEntryToCache(), std::nullopt);
}

}  // namespace
