/*
 * Opens real SQLite files through a PersistentStoreCoordinator and checks what happens to them
 * when the model differs from the one they were written with. Most tests seed a file with
 * version1, close it, open it again with another model and options, and then look at the result
 * twice: through a context, and through a separate SQLite connection that sees the raw schema. The
 * rest cover locking between connections, file modes, the journal mode and files that are refused.
 * The store must be closed before its files are compared or altered from outside, so the order of
 * openWith() and close() matters throughout.
 */
#include "StoreTestSupport.hpp"
#include "support/TestFiles.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <map>
#include <set>

namespace storetest {
namespace {

using platform::PersistentStoreOptions;
using platform::StoreErrorCode;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// The shape seedVersion1() writes. The other models in these tests are judged against it, so a
// change here changes what they migrate from.
const char* const version1 = R"({"versionIdentifier": "1", "entities": [
  {"name": "Note", "attributes": [{"name": "title", "type": "string", "indexed": true},
                                  {"name": "count", "type": "integer64"}]}]})";

// Adds attributes (one with a default), an entity and a relationship.
const char* const version2 = R"({"versionIdentifier": "2", "entities": [
  {"name": "Note", "attributes": [{"name": "title", "type": "string", "indexed": true},
                                  {"name": "count", "type": "integer64"},
                                  {"name": "topic", "type": "string", "defaultValue": "none"},
                                  {"name": "favorite", "type": "boolean"}],
   "relationships": [{"name": "tags", "destination": "Tag", "inverse": "notes"}]},
  {"name": "Tag", "attributes": [{"name": "text", "type": "string"}],
   "relationships": [{"name": "notes", "destination": "Note", "inverse": "tags"}]}]})";

// Moves the parsed model into the shared, const form the coordinator is constructed with. A
// mistake in one of the JSON constants shows up as a test failure with the parser's description.
std::shared_ptr<const ManagedObjectModel> modelFrom(const char* json) {
    auto model = ManagedObjectModel::fromJSON(json);
    if (!model) ADD_FAILURE() << model.error().description();
    return std::make_shared<const ManagedObjectModel>(std::move(*model));
}

// Column names of a table, or index names when `table` is empty, read with a connection of its own.
std::set<std::string> schemaNames(const std::filesystem::path& path, const std::string& table) {
    sqlite3* db = nullptr;
    std::set<std::string> names;
    // Opened read-only, so looking at the schema can neither create the file nor change it.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return names;
    sqlite3_stmt* statement = nullptr;
    const char* sql = table.empty() ? "SELECT name FROM sqlite_master WHERE type = 'index'" : "SELECT name FROM pragma_table_info(?)";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        // Only the column query has a parameter to bind. SQLITE_TRANSIENT makes SQLite take its
        // own copy of the text.
        if (!table.empty()) sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    // The statement has to go first: sqlite3_close() refuses to close a connection that still has
    // unfinalized statements. Finalizing a null statement, as after a failed prepare, does
    // nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

// Holds one store file with the coordinator and context currently open on it. A test may open and
// close the same path many times, since the file stays in the folder until the fixture is
// destroyed.
class MigrationTest : public ::testing::Test {
protected:
    // Returns nothing on success and the error otherwise. The old context goes first and the
    // assignment then drops the fixture's old coordinator, so neither is held when the file is
    // opened again. After a failure the context stays null, which means rows() may only be called
    // once an open has succeeded.
    std::optional<platform::Error> openWith(const char* json, PersistentStoreOptions options) {
        context.reset();
        coordinator = std::make_shared<PersistentStoreCoordinator>(modelFrom(json));
        auto error = coordinator->addPersistentStore(path(), options);
        if (!error) context = std::make_unique<ManagedObjectContext>(coordinator);
        return error;
    }
    // Lets go of the context before the coordinator it works on. Further calls are harmless, as
    // both pointers are then already null.
    void close() {
        context.reset();
        coordinator.reset();
    }
    // Leaves a closed file with three rows: "note 0" to "note 2" with counts 0 to 2. Later checks
    // rely on these titles and on the number 3.
    void seedVersion1() {
        ASSERT_FALSE(openWith(version1, {}));
        for (int i = 0; i < 3; ++i) {
            auto note = context->insertNewObject("Note");
            note->setValue("title", "note " + std::to_string(i));
            note->setValue("count", i);
        }
        ASSERT_FALSE(context->save());
        close();
    }
    std::vector<Value::Dictionary> rows() {
        FetchRequest request("Note");
        // Dictionaries are values that hold no link to the context, so results can be compared
        // whole and outlive a close().
        request.resultType = platform::FetchRequestResultType::dictionary;
        // Sorting by title gives a fixed order, which the ElementsAre comparison needs.
        request.sortDescriptors = {{"title", true}};
        auto result = context->execute(request);
        if (!result) {
            ADD_FAILURE() << result.error().description();
            return {};
        }
        return result->dictionaries;
    }
    std::filesystem::path path() const { return folder / "Store.sqlite"; }

    // The order of these members matters: they are destroyed from last to first, so the context
    // goes before the coordinator, and the folder is removed only after both.
    testsupport::TempDirectory folder;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

TEST_F(MigrationTest, AnOlderStoreKeepsItsRowsAndGainsTheNewColumnsAndTables) {
    seedVersion1();
    auto error = openWith(version2, {true, true});
    ASSERT_FALSE(error) << error->description();

    // The old rows take the default "none" for topic. The other new attribute, favorite, has no
    // default and stays nil, and a nil attribute does not appear in the dictionary at all.
    EXPECT_THAT(rows(), ElementsAre(Value::Dictionary{{"title", Value("note 0")}, {"count", Value(0)}, {"topic", Value("none")}},
                                    Value::Dictionary{{"title", Value("note 1")}, {"count", Value(1)}, {"topic", Value("none")}},
                                    Value::Dictionary{{"title", Value("note 2")}, {"count", Value(2)}, {"topic", Value("none")}}));
    // The new entity and relationship work, and new rows do not collide with the old keys.
    auto tag = context->insertNewObject("Tag");
    tag->setValue("text", std::string("t"));
    auto note = context->insertNewObject("Note");
    note->setValue("title", std::string("note 3"));
    note->addRelated("tags", tag);
    ASSERT_FALSE(context->save());
    // The object handles are dropped before close() destroys the context they came from.
    tag.reset();
    note.reset();
    close();

    // The store now belongs to version 2: it opens without migration options.
    ASSERT_FALSE(openWith(version2, {}));
    EXPECT_EQ(rows().size(), 4u);
    FetchRequest tagged("Note");
    tagged.predicate = predicate("SUBQUERY(tags, $t, $t.text == 't').@count > 0");
    // Only "note 3" was given the tag; the three migrated rows have no related objects, so the
    // count is 1 out of 4.
    EXPECT_EQ(*context->count(tagged), 1);
    EXPECT_THAT(schemaNames(path(), "Note"), IsSupersetOf({"Z_PK", "title", "count", "topic", "favorite"}));
}

TEST_F(MigrationTest, AModelMismatchWithoutBothOptionsIsAnError) {
    seedVersion1();
    // The three combinations that lack at least one option. Each must give the same error, which
    // also names the store's path for the caller.
    for (PersistentStoreOptions options : {PersistentStoreOptions{false, false}, PersistentStoreOptions{true, false},
                                           PersistentStoreOptions{false, true}}) {
        auto error = openWith(version2, options);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, static_cast<long>(StoreErrorCode::incompatibleModel));
        EXPECT_EQ(error->userInfo["storePath"], path().string());
    }
    // The refused attempts must not have touched the file: it still opens with its first model and
    // has its three rows.
    ASSERT_FALSE(openWith(version1, {}));
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(MigrationTest, ChangesThatCannotBeMappedLeaveTheFileAsItWas) {
    struct Case {
        const char* name;
        const char* model;
        const char* reason;
    };
    // Both models also add an attribute "extra". It serves as a probe: if part of the migration
    // stayed behind, its column would show up in the table afterwards.
    const Case cases[] = {
        {"type change",
         R"({"entities": [{"name": "Note", "attributes": [{"name": "title", "type": "string"},
                {"name": "count", "type": "string"}, {"name": "extra", "type": "string"}]}]})",
         "type of Note.count changed from integer64 to string"},
        {"required without default",
         R"({"entities": [{"name": "Note", "attributes": [{"name": "title", "type": "string"},
                {"name": "count", "type": "integer64"}, {"name": "extra", "type": "string", "optional": false}]}]})",
         "new required attribute Note.extra has no default"},
    };
    seedVersion1();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = openWith(c.model, {true, true});
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, static_cast<long>(StoreErrorCode::migrationFailed));
        EXPECT_THAT(error->localizedDescription(), ::testing::HasSubstr(c.reason));
        // Drops the coordinator left by the failed open, so that the schema is read from a file
        // this fixture no longer holds.
        close();
        EXPECT_EQ(schemaNames(path(), "Note").count("extra"), 0u);  // the transaction was rolled back
        ASSERT_FALSE(openWith(version1, {}));
        EXPECT_EQ(rows().size(), 3u);
        close();
    }
}

// The counterpart of the refused case above: a required attribute is acceptable once a default,
// here 1.5, can be written into the rows that already exist.
TEST_F(MigrationTest, ANewRequiredAttributeWithADefaultFillsTheExistingRows) {
    seedVersion1();
    auto error = openWith(R"({"entities": [{"name": "Note", "attributes": [{"name": "title", "type": "string"},
        {"name": "count", "type": "integer64"}, {"name": "rank", "type": "double", "optional": false, "defaultValue": 1.5}]}]})",
                          {true, true});
    ASSERT_FALSE(error) << error->description();
    for (const auto& row : rows()) EXPECT_EQ(row.at("rank"), Value(1.5));
}

TEST_F(MigrationTest, IndexChangesApplyWithoutMigration) {
    seedVersion1();
    // An attribute marked as indexed gets an index named Z_IDX_ plus entity and attribute, while
    // an entry under "indexes" gets Z_FIDX_ plus entity and its own name.
    EXPECT_EQ(schemaNames(path(), "").count("Z_IDX_Note.title"), 1u);
    // Same stored shape (same hash), other indexes.
    auto error = openWith(R"({"versionIdentifier": "1", "entities": [
        {"name": "Note", "attributes": [{"name": "title", "type": "string"}, {"name": "count", "type": "integer64"}],
         "indexes": [{"name": "byCount", "keys": ["count", "title"], "where": "count != nil"}]}]})",
                          {});
    // Success with empty options is the point here: the hash is equal, so no migration is asked
    // for, and yet the old index disappears and the new one is created.
    ASSERT_FALSE(error) << error->description();
    close();
    auto indexes = schemaNames(path(), "");
    EXPECT_EQ(indexes.count("Z_IDX_Note.title"), 0u);
    EXPECT_EQ(indexes.count("Z_FIDX_Note.byCount"), 1u);
}

// Indexes are compared by their SQL text; reopening must find them equal, or every launch would
// rebuild every index of a large store.
TEST_F(MigrationTest, ReopeningWithTheSameModelRebuildsNothing) {
    // Maps each index to its root page, the page of the file where its tree begins. Dropping an
    // index and creating it again can move that page, so equal maps speak against a rebuild.
    auto rootPages = [&] {
        std::map<std::string, long> pages;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, rootpage FROM sqlite_master WHERE type = 'index'", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            pages[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] = sqlite3_column_int(statement, 1);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return pages;
    };
    ASSERT_FALSE(openWith(noteModelJson, {}));
    close();
    auto before = rootPages();
    // Makes sure the comparison below covers an index from the "indexes" list and is not made
    // between two empty maps.
    ASSERT_EQ(before.count("Z_FIDX_Note.uncached"), 1u);
    const auto size = std::filesystem::file_size(path());
    // Migration is allowed this time, so the test also shows that permission alone sets no work in
    // motion. The unchanged file size is a second sign beside the root pages.
    ASSERT_FALSE(openWith(noteModelJson, {true, true}));
    close();
    EXPECT_EQ(rootPages(), before);
    EXPECT_EQ(std::filesystem::file_size(path()), size);
}

// Holds another connection's write lock on the store file until released.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::filesystem::path& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock right away; a plain BEGIN would put it off until
        // the first write and hold up nobody.
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    }
    // If release() was not reached, closing the connection rolls the open transaction back and so
    // frees the lock as well.
    ~WriteLockHolder() { sqlite3_close(db_); }
    // To be called once: a second COMMIT would find no transaction and report a failure.
    void release() { EXPECT_EQ(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_); }

private:
    sqlite3* db_ = nullptr;
};

TEST_F(MigrationTest, OpeningAStoreThatNeedsNoChangeTakesNoWriteLock) {
    seedVersion1();
    WriteLockHolder holder(path());
    // Runs while the other connection holds the lock. A write during the opening would have to
    // wait for it and end in an error, as the lock is not released until after the rows are read.
    auto error = openWith(version1, {true, true});
    ASSERT_FALSE(error) << error->description();
    EXPECT_EQ(rows().size(), 3u);
    holder.release();
}

// Whether the thread with the Linux thread id `tid` is asleep (state 'S' in /proc).
bool threadIsSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line reads like "123 (name) S 1 ...". The name may itself contain spaces and
    // parentheses, so the search starts from the last ')' and the state letter stands two
    // characters after it.
    auto end = text.rfind(')');
    // A thread that has ended has no such file; the text is then empty and the answer is false.
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

// A migration needs the write lock; while another connection holds it, the opener waits for it
// (SQLite's busy timeout) instead of failing at once with "database is locked".
TEST_F(MigrationTest, AMigrationWaitsForAnotherConnectionsWriteLock) {
    seedVersion1();
    WriteLockHolder holder(path());
    // Zero means the opener has not yet published its id. Both atomics are read while the thread
    // runs; the plain error variable is read only after join().
    std::atomic<pid_t> openerThread{0};
    std::atomic<bool> finished{false};
    std::optional<platform::Error> error;
    std::thread opener([&] {
        // The kernel's thread id is needed because it names the folder under /proc/self/task;
        // std::thread::id does not offer it portably.
        openerThread = static_cast<pid_t>(::syscall(SYS_gettid));
        error = openWith(version2, {true, true});
        finished = true;
    });
    // The lock is released once the opener is asleep waiting for it (or has given up already).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Ends when the opener has finished, is asleep, or 20 seconds have passed, so the test cannot
    // hang here. Sleeping for some other reason merely releases the lock a little earlier.
    while (!finished && !(openerThread != 0 && threadIsSleeping(openerThread)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    holder.release();
    // From here on the error, coordinator and context set by the other thread can be read by this
    // one.
    opener.join();
    ASSERT_FALSE(error) << error->description();
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(schemaNames(path(), "Note").count("topic"), 1u);
}

TEST_F(MigrationTest, ANewStoreIsCreatedInWalModeAndReportsItsMainFileSize) {
    ASSERT_FALSE(openWith(version2, {true, true}));
    ASSERT_TRUE(std::filesystem::exists(path()));
    ASSERT_EQ(coordinator->persistentStores().size(), 1u);
    EXPECT_EQ(coordinator->persistentStores()[0].url, path());
    EXPECT_EQ(coordinator->persistentStores()[0].type, "SQLite");
    EXPECT_GT(coordinator->storageBytes(), 0u);
    // The size is that of the main file alone; the write-ahead log and shared memory beside it are
    // not counted.
    EXPECT_EQ(coordinator->storageBytes(), std::filesystem::file_size(path()));
    EXPECT_THAT(schemaNames(path(), ""), IsSupersetOf({"Z_IDX_Note.title", "Z_JIDX_Z_Note_tags"}));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // WAL mode is recorded in the database file itself, so a fresh connection reports what the
    // store has set.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);

    auto again = coordinator->addPersistentStore(folder / "Other.sqlite");
    ASSERT_TRUE(again);  // one store per coordinator
}

using testsupport::modeOf;

// The store's files are the user's alone, whatever the umask: a new store's file, its WAL and its
// shared memory are 0600; the files of an earlier, looser release are narrowed; an owner's
// tighter mode stays (root may still write, so the bits are what is checked).
TEST_F(MigrationTest, TheStoresFilesAreTheUsersAlone) {
    // With this mask a file created with mode 0666 would come out as 0644, so 0600 has to be the
    // store's own doing. The mask belongs to the whole process and is put back at the end.
    const mode_t oldMask = ::umask(022);
    // Saving a row makes SQLite write to the log, so that the -wal and -shm files exist when their
    // modes are checked.
    auto writeNote = [&] {
        auto note = context->insertNewObject("Note");
        note->setValue("title", std::string("t"));
        ASSERT_FALSE(context->save());
    };
    const std::string main = path().string();
    ASSERT_FALSE(openWith(version1, {}));
    writeNote();
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(main + suffix), 0600u) << suffix;
    close();

    // SQLite normally deletes both side files when the last connection closes, so they are created
    // again as leftovers. Append mode leaves the content alone if one is still there.
    for (const char* suffix : {"-wal", "-shm"}) std::ofstream(main + suffix, std::ios::app).flush();
    for (const char* suffix : {"", "-wal", "-shm"}) ASSERT_EQ(::chmod((main + suffix).c_str(), 0644), 0);
    ASSERT_FALSE(openWith(version1, {}));
    writeNote();
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(main + suffix), 0600u) << "narrowed " << suffix;
    close();

    ASSERT_EQ(::chmod(main.c_str(), 0400), 0);
    ASSERT_FALSE(openWith(version1, {}));
    // Narrowing only takes bits away: 0644 became 0600 above, while 0400 has nothing to lose and
    // must not be widened to 0600.
    EXPECT_EQ(modeOf(main), 0400u);
    close();
    ::umask(oldMask);
}

TEST_F(MigrationTest, FilesThatAreNotStoresOfOursAreRefused) {
    {
        // Two pages' worth of the letter x, which lacks the header every SQLite file starts with.
        std::ofstream(folder / "garbage.sqlite", std::ios::binary) << std::string(8192, 'x');
    }
    sqlite3* db = nullptr;
    // A valid SQLite database this time, but with a table that no store of ours has made.
    ASSERT_EQ(sqlite3_open((folder / "foreign.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE people (name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    for (const char* name : {"garbage.sqlite", "foreign.sqlite", "missing-folder/store.sqlite"}) {
        // A new coordinator for each name, because a coordinator takes only one store. The third
        // name lies in a folder that does not exist and is not created on the way.
        PersistentStoreCoordinator refusing(modelFrom(version1));
        auto error = refusing.addPersistentStore(folder / name, {true, true});
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->code, static_cast<long>(StoreErrorCode::storeOpenFailed)) << name << ": " << error->description();
        EXPECT_EQ(refusing.storageBytes(), 0u);
    }
}

}  // namespace
}  // namespace storetest
