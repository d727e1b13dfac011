/*
 * Checks a DataController and its notebook repository against a real SQLite store file in the
 * documents folder: opening and reopening it, logging out, upgrading an older model, sharing tags,
 * and meeting read errors or a damaged file. The fixture supplies the app, the controller and the
 * helpers; insert leaves a note pending in the context, while insertSaved also commits it. Tests
 * that swap the file close the controller first, change the file, then build a new controller and
 * hand it to the app again. The death tests build their own app and controller inside the dying
 * statement.
 */
#include "library/CoreData/NotebookStoreFixture.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace {

using norvalix::DataController;
using norvalix::NotebookEntry;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testsupport::NoteSpec;

class DataControllerTest : public testsupport::NotebookStoreFixture {};

TEST_F(DataControllerTest, FirstLaunchCreatesTheStoreFileEmptyAndCountsOnlyItsMainFile) {
    const auto file = platform::documentsFolder() / "DataModel2.sqlite";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(repository().noteCount(), 0);
    // The comparison is exact, so counting the bytes of a non-empty "-wal" or "-shm" file beside
    // the store would make it fail.
    EXPECT_EQ(controller->getStorageBytes(), *platform::fileSize(file));
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

TEST_F(DataControllerTest, NotesSurviveReopeningTheStore) {
    insertSaved({.problem = "x+1=2", .lastChange = 10, .tags = {"algebra"}});
    // Closing the first controller drops its context, so the note and tag checked below can only
    // come from the file.
    controller.reset();
    controller = std::make_unique<DataController>(app);
    // The app gets a plain pointer that does not follow the unique_ptr, so it has to be set again
    // after each replacement.
    app.setDataController(controller.get());
    auto notes = repository().entries(*repository().blankFilter());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->problem(), "x+1=2");
    EXPECT_THAT(notes[0]->tagStrings(), ElementsAre("algebra"));
}

TEST_F(DataControllerTest, LogoutEmptiesTheStoreQuietlyAndLeavesItOpen) {
    controller->logout();  // empty store
    // Both notes carry "t1", so logout also has to clear a tag that is linked from more than one
    // note.
    insertSaved({.problem = "a", .lastChange = 1, .tags = {"t1", "t2"}});
    insertSaved({.problem = "b", .lastChange = 2, .tags = {"t1"}});
    controller->logout();
    EXPECT_EQ(repository().noteCount(), 0);
    EXPECT_EQ(tagCount(), 0);
    // The crash reporter collects over the whole test, so this covers both logouts, the one on the
    // empty store included.
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
    insertSaved({.problem = "c", .lastChange = 3});
    EXPECT_EQ(repository().noteCount(), 1);
}

// A second opener of the store file while this store has unsaved changes in its open write
// transaction: opening a store that needs no migration writes nothing, so it must not stop on
// the lock, and each side sees what the other committed.
TEST_F(DataControllerTest, ASecondOpenerIsNotStoppedByThisStoresWriteTransaction) {
    insertSaved({.problem = "saved", .lastChange = 1});
    insert({.problem = "pending", .lastChange = 2});
    ASSERT_EQ(repository().noteCount(), 2);  // the count wrote the pending note into the transaction

    {
        // Built while the first controller's write transaction is still open; a write during
        // opening would have to wait for that lock.
        DataController second(app);
        EXPECT_EQ(second.notebookEntryRepository().noteCount(), 1);
        // The pending note has the later lastChange and would come first in the caching order if
        // it were visible here, so "saved" shows that uncommitted rows stay hidden.
        EXPECT_EQ(second.notebookEntryRepository().nextEntryToCache(), "saved");
    }
    // The second controller is gone by now, and the commit makes both notes visible to the third
    // one.
    save();
    EXPECT_EQ(repository().noteCount(), 2);
    DataController third(app);
    EXPECT_EQ(third.notebookEntryRepository().noteCount(), 2);
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
}

// The notebook as an earlier release of the app stored it: notes only, without the graph, notes
// and url texts, without tags and without the caching indexes.
constexpr const char* olderNotebookModel = R"({
  "versionIdentifier": "0",
  "entities": [
    { "name": "NotebookEntry", "className": "NotebookEntry",
      "attributes": [
        { "name": "isFavorite", "type": "boolean" },
        { "name": "lastCached", "type": "date" },
        { "name": "lastChange", "type": "date", "indexed": true },
        { "name": "problem", "type": "string", "indexed": true },
        { "name": "remoteID", "type": "string" },
        { "name": "savedFrom", "type": "string" },
        { "name": "stepsData", "type": "string" },
        { "name": "topic", "type": "string" }
      ] }
  ]
})";

TEST_F(DataControllerTest, AStoreOfAnEarlierModelKeepsItsNotesAndGainsTags) {
    // The fixture has already created a store of the current model. It is closed and its side
    // files are deleted with it, because a leftover write-ahead log would belong to the former
    // database.
    controller.reset();
    app.setDataController(nullptr);
    const auto file = platform::documentsFolder() / "DataModel2.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    {
        auto model = platform::ManagedObjectModel::fromJSON(olderNotebookModel);
        ASSERT_TRUE(model) << model.error().description();
        auto coordinator = std::make_shared<platform::PersistentStoreCoordinator>(
            std::make_shared<const platform::ManagedObjectModel>(std::move(*model)));
        // The call returns an error if there is one, so false means success; the same holds for
        // save below.
        ASSERT_FALSE(coordinator->addPersistentStore(file));
        platform::ManagedObjectContext old(coordinator);
        old.performAndWait([&] {
            for (int i = 0; i < 3; ++i) {
                auto note = old.insertNewObject("NotebookEntry");
                note->setValue("problem", "x+" + std::to_string(i));
                note->setValue("remoteID", "r" + std::to_string(i));
                note->setValue("savedFrom", std::string("Solutions"));
                // The dates are 0, 1 and 2, so the newest-first list expected below reads x+2,
                // x+1, x+0.
                note->setValue("lastChange", platform::Date{static_cast<double>(i)});
                // Only the middle note has steps and a caching date: it shows that stored values
                // survive the upgrade, and the other two stay uncached for the check of the
                // caching order.
                if (i == 1) note->setValue("stepsData", std::string("{\"steps\":[]}"));
                if (i == 1) note->setValue("lastCached", platform::Date{5});
            }
            ASSERT_FALSE(old.save());
        });
    }

    // The old context and coordinator ended with the block above, so this controller opens the
    // file alone and upgrades it while being constructed.
    controller = std::make_unique<DataController>(app);
    app.setDataController(controller.get());
    EXPECT_THAT(app.recordingCrashReporter().records(), IsEmpty());
    auto notes = repository().entries(*repository().blankFilter());
    EXPECT_THAT(problems(notes), ElementsAre("x+2", "x+1", "x+0"));
    auto cached = repository().getNotebookEntry("x+1");
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->at("stepsData").asString(), "{\"steps\":[]}");
    EXPECT_EQ(cached->count("url"), 0u) << "a new attribute starts empty";
    // The caching order still runs, over the old rows, and the new tag table takes tags.
    EXPECT_EQ(repository().nextEntryToCache(), "x+2");
    context().performAndWait([&] { notes[0]->setTags(std::vector<std::string>{"kept"}, context(), app.crashReporter()); });
    save();
    EXPECT_THAT(repository().allTagStrings(), ElementsAre("kept"));
}

// setTags: the tags a note ends with, and how many tag objects the store then holds.
struct SetTagsCase {
    // Becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> existingTags;     // tags stored beforehand on another note
    std::vector<std::string> noteTags;         // the note's own tags before the call
    // No value means that no list was given at all, which is a different input from an empty list;
    // neither may take a tag away from the note.
    std::optional<std::vector<std::string>> given;
    std::vector<std::string> expectedNoteTags;
    // Counted over the whole store, so tags held by the other note are included.
    std::int64_t expectedTagObjects;
};

class SetTagsTest : public testsupport::NotebookStoreFixture, public testing::WithParamInterface<SetTagsCase> {};

TEST_P(SetTagsTest, AddsOneSharedTagPerText) {
    const SetTagsCase& c = GetParam();
    // Saved beforehand, so that setTags has to find these tags in the store instead of creating
    // them again.
    if (!c.existingTags.empty()) insertSaved({.problem = "other", .lastChange = 1, .tags = c.existingTags});
    auto note = insert({.problem = "p", .lastChange = 2, .tags = c.noteTags});
    context().performAndWait([&] { note->setTags(c.given, context(), app.crashReporter()); });
    // The note is still unsaved at this point, so a save inside setTags would leave the context
    // without changes. The case without a list is exempt.
    EXPECT_TRUE(context().hasChanges() || !c.given);  // setTags never saves
    save();
    std::vector<std::string> tags = note->tagStrings();
    EXPECT_THAT(tags, testing::UnorderedElementsAreArray(c.expectedNoteTags));
    EXPECT_EQ(tagCount(), c.expectedTagObjects);
}

// In EmptyAndRepeatedText the texts "", "a", "a" give one tag: the empty text is skipped and the
// second "a" reuses the first. In ReusesAStoredTag the other note already holds "a", so the store
// still has 1 tag object and not 2, whereas "new" beside "old" makes 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTagsTest,
    testing::Values(SetTagsCase{"NoList", {}, {"kept"}, std::nullopt, {"kept"}, 1},
                    SetTagsCase{"EmptyAndRepeatedText", {}, {}, std::vector<std::string>{"", "a", "a"}, {"a"}, 1},
                    SetTagsCase{"ReusesAStoredTag", {"a"}, {}, std::vector<std::string>{"a"}, {"a"}, 1},
                    SetTagsCase{"NewTextBesideAnExistingTag", {}, {"old"}, std::vector<std::string>{"new"}, {"old", "new"}, 2},
                    SetTagsCase{"NeverRemoves", {}, {"old"}, std::vector<std::string>{}, {"old"}, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DataControllerTest, TagsOfOneUnsavedBatchShareOneObject) {
    auto first = insert({.problem = "a", .lastChange = 1, .tags = {"shared"}});
    // Nothing has been saved yet, so the tag made for the first note must be found among the
    // context's unsaved objects.
    auto second = insert({.problem = "b", .lastChange = 2, .tags = {"shared"}});
    save();
    EXPECT_EQ(tagCount(), 1);
    ASSERT_EQ(first->tags().size(), 1u);
    // The count alone would not show that both notes link to that one object.
    EXPECT_EQ(first->tags()[0], second->tags()[0]);
}

TEST_F(DataControllerTest, AFailedTagLookupIsReportedAndSkipsOnlyThatText) {
    auto note = insert({.problem = "p", .lastChange = 1});
    platform::ConsoleCapture console;
    context().performAndWait([&] {
        // Only the next fetch fails. It is armed right before setTags, so the lookup for "first"
        // takes the error and the one for "second" runs normally.
        context().failNextFetch(platform::Error::withDescription("Test", 7, "lookup refused"));
        note->setTags(std::vector<std::string>{"first", "second"}, context(), app.crashReporter());
    });
    EXPECT_THAT(note->tagStrings(), ElementsAre("second"));
    ASSERT_EQ(app.recordingCrashReporter().records().size(), 1u);
    EXPECT_TRUE(console.contains("Could not fetch existing notebook entry tags for 'first': "));
}

// Reading a note's tags has no result to fail with: a store error on the way is recorded and
// printed like the repository's own, and the tags read as none.
TEST_F(DataControllerTest, AFailedTagReadIsRecordedAndPrinted) {
    insertSaved({.problem = "p", .lastChange = 1, .tags = {"t"}});
    controller = std::make_unique<DataController>(app);  // a fresh context: the tags are not in memory
    app.setDataController(controller.get());
    // A plain fetch (the list reads its tags up front).
    auto found = context().execute(norvalix::NotebookEntry::fetchRequest());
    ASSERT_TRUE(found);
    std::vector<std::shared_ptr<norvalix::NotebookEntry>> notes;
    for (const auto& object : found->objects) notes.push_back(std::dynamic_pointer_cast<norvalix::NotebookEntry>(object));
    ASSERT_EQ(notes.size(), 1u);
    // A separate connection drops the table that links notes to tags, behind the store's back. The
    // note is already in memory, so only the later read of its tags meets the missing table.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((platform::documentsFolder() / "DataModel2.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE \"Z_NotebookEntry_tags\"", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    platform::ConsoleCapture console;
    // The tags are first read here, which is why the console capture starts just before.
    EXPECT_THAT(notes[0]->tagStrings(), IsEmpty());
    ASSERT_EQ(app.recordingCrashReporter().records().size(), 1u);
    EXPECT_TRUE(console.contains("Could not read from the notebook store: ")) << testing::PrintToString(console.lines());
}

TEST_F(DataControllerTest, TagStringsSkipTagsWithoutText) {
    auto plain = insertSaved({.problem = "none", .lastChange = 1});
    EXPECT_THAT(plain->tagStrings(), IsEmpty());
    auto note = insert({.problem = "p", .lastChange = 2, .tags = {"named"}});
    context().performAndWait([&] {
        // This tag never gets a text. It is linked directly because setTags skips empty texts and
        // could not produce it.
        auto blank = std::dynamic_pointer_cast<norvalix::NotebookEntryTag>(context().insertNewObject("NotebookEntryTag"));
        note->addTagsObject(blank);
    });
    save();
    // The link itself exists; only the list of texts leaves the blank tag out.
    EXPECT_EQ(note->tags().size(), 2u);
    EXPECT_THAT(note->tagStrings(), ElementsAre("named"));
}

TEST_F(DataControllerTest, DeletingANoteKeepsItsTagsAndDeletingATagKeepsItsNotes) {
    auto a = insertSaved({.problem = "a", .lastChange = 1, .tags = {"t"}});
    auto b = insertSaved({.problem = "b", .lastChange = 2, .tags = {"t"}});
    repository().removeNotes({a});
    EXPECT_THAT(repository().allTagStrings(), ElementsAre("t"));
    // The tag is reached through the remaining note, since the removal of the other one must have
    // left it in place.
    auto tag = b->tags().at(0);
    context().performAndWait([&] {
        context().deleteObject(tag);
        save();
    });
    EXPECT_EQ(repository().noteCount(), 1);
    EXPECT_THAT(b->tags(), IsEmpty());
}

// Returns the whole file unchanged, hence the binary mode; a file that cannot be opened gives an
// empty string.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A store file that cannot be read (not a database, or cut in the middle of a page) is set aside
// with its bytes and its side files, never deleted, and the app goes on with an empty store.
TEST_F(DataControllerTest, ADamagedStoreIsSetAsideAndAnEmptyStoreTakesItsPlace) {
    const auto file = platform::documentsFolder() / "DataModel2.sqlite";
    // Each note holds over 400 characters, so 40 of them come to more than 16,000 bytes and fill
    // the three pages of 4096 bytes (12,288) required below.
    for (int i = 0; i < 40; ++i) insertSaved({.problem = "note " + std::to_string(i) + std::string(400, 'x'), .lastChange = 1.0 * i});
    // Closing comes before reading the bytes: SQLite moves the content of the write-ahead log into
    // the main file when the last connection closes.
    controller.reset();
    app.setDataController(nullptr);
    const std::string stored = readBytes(file);
    ASSERT_GT(stored.size(), 3 * 4096u);

    // The second case keeps 2 * 4096 + 1000 = 9192 bytes, so the header is intact but the third
    // page breaks off after 1000 bytes.
    const struct {
        const char* label;
        std::string bytes;
        bool withSideFile;
    } cases[] = {
        {"not a database", std::string(4096, 'x'), false},
        {"cut in the middle of a page", stored.substr(0, 2 * 4096 + 1000), true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The temporary stream is destroyed at the end of the statement, so the bytes are on file
        // before the controller opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << testCase.bytes;
        if (testCase.withSideFile) std::ofstream(file.string() + "-wal", std::ios::binary | std::ios::trunc).flush();
        // Records pile up over both rounds, so each round compares with the count at its own
        // start.
        const std::size_t recordsBefore = app.recordingCrashReporter().records().size();

        // Must exist before the controller, which prints its message about the damage while it is
        // being constructed.
        platform::ConsoleCapture console;
        controller = std::make_unique<DataController>(app);
        app.setDataController(controller.get());
        EXPECT_EQ(repository().noteCount(), 0);
        insertSaved({.problem = "after", .lastChange = 1});
        EXPECT_EQ(repository().noteCount(), 1);

        std::vector<std::filesystem::path> setAside;
        for (const auto& entry : std::filesystem::directory_iterator(platform::documentsFolder())) {
            const std::string name = entry.path().filename().string();
            // The name after the prefix varies, so the file is found by listing the folder; a log
            // set aside with it is left out, to count each damaged store once.
            if (name.starts_with("DataModel2.sqlite.damaged-") && !name.ends_with("-wal")) setAside.push_back(entry.path());
        }
        ASSERT_EQ(setAside.size(), 1u);
        EXPECT_EQ(readBytes(setAside[0]), testCase.bytes);
        // An empty write-ahead log beside it holds nothing: SQLite may drop it before the damage shows.
        EXPECT_TRUE(console.contains("The notebook store " + file.string() + " is damaged (")) << testing::PrintToString(console.lines());
        EXPECT_TRUE(console.contains("; it was set aside as " + setAside[0].string() +
                                     ", and the notebook starts empty until the next sync fills it."));
        EXPECT_EQ(app.recordingCrashReporter().records().size(), recordsBefore + 1);

        // The store is closed before the next round overwrites its file, and the set-aside files
        // are removed so that the next round again finds exactly one.
        controller.reset();
        app.setDataController(nullptr);
        for (const auto& damaged : setAside) {
            std::filesystem::remove(damaged);
            // The log may not be there; remove then just returns false.
            std::filesystem::remove(damaged.string() + "-wal");
        }
    }
}

// Set-up faults stop the process with the fixed texts.
class DataControllerDeathTest : public testing::Test {
protected:
    // In this style the child process runs the test binary again up to the dying statement instead
    // of going on from a fork, which suits a process that may have threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // The folder is set through a static function and outlasts the test, so it is cleared for the
    // tests that follow.
    void TearDown() override { DataController::setModelFolderForTesting(std::nullopt); }
    testsupport::TempDirectory modelFolder;
};

TEST_F(DataControllerDeathTest, MissingModelResource) {
    // The folder is still empty, so there is no model in it to find.
    DataController::setModelFolderForTesting(modelFolder.path());
    // App and controller are created inside the statement, so they exist only in the child process
    // and the parent opens no store.
    EXPECT_DEATH(
        {
            testsupport::FakeApplication app;
            DataController controller(app);
        },
        "Error loading model from bundle");
}

TEST_F(DataControllerDeathTest, UnreadableModel) {
    std::filesystem::create_directories(modelFolder / "DataModel.momd");
    // The model file is present but is not valid JSON, which leads to the parsing error and not to
    // the one for a missing model.
    std::ofstream(modelFolder / "DataModel.momd" / "DataModel.json") << "{ not json";
    DataController::setModelFolderForTesting(modelFolder.path());
    EXPECT_DEATH(
        {
            testsupport::FakeApplication app;
            DataController controller(app);
        },
        "Error initializing mom from: .*DataModel.momd");
}

// A database of something else is not damage: it is left where it is.
TEST_F(DataControllerDeathTest, StoreFileThatHoldsAnotherDatabase) {
    // The file is a sound SQLite database whose only table is foreign to the model, so opening it
    // ends in the migration error and not in setting it aside. No model folder is set here, so the
    // regular model is loaded.
    EXPECT_DEATH(
        {
            testsupport::FakeApplication app;
            sqlite3* db = nullptr;
            sqlite3_open((platform::documentsFolder() / "DataModel2.sqlite").c_str(), &db);
            sqlite3_exec(db, "CREATE TABLE people (name TEXT)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            DataController controller(app);
        },
        "Error migrating store: ");
}

}  // namespace
