/*
 * Exercises ManagedObjectContext against a real SQLite file: its queue, fetches that see pending
 * changes, failed saves, faults and attribute conversion. Most tests share the fixture's context
 * and coordinator, insert rows through its helpers, then save and reopen so that what they read
 * next must come from the file rather than from objects in memory. Failures are provoked either
 * through the context's one-shot failNext hooks or by making SQLite itself fail. Tests that use
 * threads order them with a small latch, so the order they check doesn't depend on timing.
 */
#include "StoreTestSupport.hpp"

#include "platform/store/SqliteStore.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace storetest {
namespace {

using platform::EntityDescription;
using platform::Error;
using platform::StoreErrorCode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Strings = std::vector<std::string>;

// Waits, bounded, for a flag set on another thread.
class Latch {
public:
    // The flag changes under the mutex, so a waiter either sees it before sleeping or gets the
    // notification. Nothing sets it back to false, so a wait that starts after this returns at
    // once.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns false when the time runs out with the flag still unset, so a stuck queue fails a
    // test instead of hanging it. The predicate also covers spurious wakeups.
    bool wait(std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST_F(StoreTest, PerformAndWaitNestsInlineOnTheQueue) {
    std::vector<int> order;
    EXPECT_FALSE(context->isOnQueue());
    context->performAndWait([&] {
        EXPECT_TRUE(context->isOnQueue());
        order.push_back(1);
        context->performAndWait([&] {
            order.push_back(2);
            context->performAndWait([&] { order.push_back(3); });
        });
        // Operations called from a block run inline too (no deadlock).
        insertNote("inside");
        EXPECT_EQ(*context->count(FetchRequest("Note")), 1);
        order.push_back(4);
    });
    // 4 comes last because each nested call returns only after its own block has finished. If a
    // nested block were queued behind its caller, the outer block would wait for itself forever.
    EXPECT_THAT(order, ElementsAre(1, 2, 3, 4));
}

TEST_F(StoreTest, BlocksFromTwoThreadsRunOneAtATime) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto worker = [&](const std::string& prefix) {
        for (int i = 0; i < 50; ++i) {
            context->performAndWait([&] {
                // fetch_add returns the count from before, so anything but 0 means another outer
                // block is still running. The nested block must stay out of this count: it runs
                // while its caller is counted and would look like an overlap.
                if (inside.fetch_add(1) != 0) overlapped = true;
                // A nested block from a block that another thread is waiting behind.
                context->performAndWait([&] { insertNote(prefix + std::to_string(i)); });
                inside.fetch_sub(1);
            });
        }
    };
    std::thread first(worker, "a");
    std::thread second(worker, "b");
    first.join();
    second.join();
    EXPECT_FALSE(overlapped);
    // Two threads with 50 inserts each, a0 to a49 and b0 to b49, give 100 notes; a lost or doubled
    // block would change the sum.
    EXPECT_EQ(*context->count(FetchRequest("Note")), 100);
}

TEST_F(StoreTest, PerformRunsLaterInOrderOnTheQueue) {
    std::vector<int> order;
    Latch done;
    Latch release;
    // The first block holds the queue until the test has queued the others.
    context->perform([&] { release.wait(); });
    for (int i = 0; i < 3; ++i) {
        context->perform([&, i] {
            EXPECT_TRUE(context->isOnQueue());
            order.push_back(i);
            if (i == 2) done.open();
        });
    }
    // Reading the vector here without a lock is sound because the first block still holds the
    // queue, so no push_back can have started.
    EXPECT_THAT(order, IsEmpty());
    release.open();
    ASSERT_TRUE(done.wait());
    // The latch is opened inside the last block, which may still be running when the wait returns.
    // This empty block queues behind it, so once it returns no block is still using the local
    // variables captured by reference.
    context->performAndWait([] {});
    EXPECT_THAT(order, ElementsAre(0, 1, 2));
}

// A synchronous block may run on its caller's thread when the queue is idle; it must still keep
// its place in the queue's order, and hold off the queue's own thread while it runs.
TEST_F(StoreTest, SynchronousAndQueuedBlocksKeepTheQueuesOrderAndNeverOverlap) {
    std::mutex mutex;
    std::vector<std::string> order;
    // Blocks may run on different threads here, so the list has its own lock and stays intact even
    // if the exclusion under test fails.
    auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto exclusive = [&](const std::function<void()>& body) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        body();
        inside.fetch_sub(1);
    };

    // Queued first, so a synchronous block asked for later waits behind them.
    Latch release;
    context->perform([&] { exclusive([&] { release.wait(); }); });
    context->perform([&] { exclusive([&] { note("queued"); }); });
    // This thread starts after both perform calls, so its block takes its place behind them
    // whether it asks before or after the latch opens.
    std::thread waiting([&] { context->performAndWait([&] { exclusive([&] { note("synchronous after queued"); }); }); });
    release.open();
    waiting.join();

    // Queued while a synchronous block runs (on the idle queue): runs once that block is done.
    Latch entered;
    Latch proceed;
    Latch done;
    // The block waits for a latch that the test thread opens later, so performAndWait needs a
    // thread of its own; called directly from the test it would block the one thread able to let
    // it go on.
    std::thread running([&] {
        context->performAndWait([&] {
            exclusive([&] {
                EXPECT_TRUE(context->isOnQueue());
                entered.open();
                proceed.wait();
                note("synchronous");
            });
        });
    });
    // Waiting for this makes sure the synchronous block is already running when the next one is
    // queued. Without it, the queued block could get in first and reverse the last two entries.
    ASSERT_TRUE(entered.wait());
    // isOnQueue is about the calling thread, not about whether the queue is busy: it's true inside
    // the running block and false here at the same moment.
    EXPECT_FALSE(context->isOnQueue());
    context->perform([&] {
        exclusive([&] { note("queued during it"); });
        done.open();
    });
    proceed.open();
    ASSERT_TRUE(done.wait());
    running.join();

    EXPECT_THAT(order, ElementsAre("queued", "synchronous after queued", "synchronous", "queued during it"));
    EXPECT_FALSE(overlapped);
}

// Compiled fetches are kept by predicate: a predicate made afresh for each call, whatever its
// value, must be compiled with that value, never answered from an earlier one's entry.
TEST_F(StoreTest, KeptCompiledFetchesNeverAnswerForAnotherPredicate) {
    for (int i = 0; i < 150; ++i) insertNote("t" + std::to_string(i), "r" + std::to_string(i));
    save();
    for (int i = 0; i < 150; ++i) {
        // Each predicate is a temporary that is gone before the next is made, so a later one may
        // occupy the same memory. An entry recognised by address alone could then answer r1 with
        // t0.
        EXPECT_EQ(titles(Predicate::compare("remoteID", Predicate::Operator::equalTo, Value("r" + std::to_string(i)))),
                  Strings{"t" + std::to_string(i)});
    }
    // One predicate kept and asked in several shapes of request.
    const Predicate kept = predicate("remoteID IN %@", {Value(Value::Array{Value("r1"), Value("r2"), Value("r3")})});
    struct Case {
        const char* name;
        platform::FetchRequestResultType type;
        std::size_t limit;
        // A limit of 0 means no limit, so all three matching rows r1, r2 and r3 are expected. The
        // limit applies to counts as well: with a limit of 1 the count is 1, not 3.
        std::int64_t expected;
    };
    const Case cases[] = {
        {"objects", platform::FetchRequestResultType::managedObject, 0, 3},
        {"objects, limited", platform::FetchRequestResultType::managedObject, 2, 2},
        {"dictionaries", platform::FetchRequestResultType::dictionary, 0, 3},
        {"count", platform::FetchRequestResultType::count, 0, 3},
        {"count, limited", platform::FetchRequestResultType::count, 1, 1},
    };
    // The second round asks for each shape again after all the others have used the same
    // predicate, so an entry kept for one shape or limit must not answer for another.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            FetchRequest request("Note");
            request.predicate = kept;
            request.resultType = c.type;
            request.fetchLimit = c.limit;
            auto found = context->execute(request);
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(found->count, c.expected) << c.name;
        }
    }
}

TEST_F(StoreTest, FetchesSeeUnsavedInsertsChangesAndDeletions) {
    auto kept = insertNote("kept", "r1");
    auto removed = insertNote("removed", "r2");
    save();

    auto added = insertNote("added", "r3");
    kept->setValue("remoteID", std::string("changed"));
    context->deleteObject(removed);
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(removed->isDeleted());

    EXPECT_EQ(titles(), (Strings{"added", "kept"}));
    EXPECT_EQ(titles(predicate("remoteID == 'changed'")), Strings{"kept"});
    // The saved row still holds r1 at this point, so the query has to see the pending value in
    // place of the saved one, not in addition to it.
    EXPECT_EQ(titles(predicate("remoteID == 'r1'")), Strings{});
    EXPECT_EQ(*context->count(FetchRequest("Note")), 2);

    // Nothing of it reached the file: a context dropped without saving leaves the store as it was.
    added.reset();
    kept.reset();
    removed.reset();
    reopen();
    EXPECT_EQ(titles(), (Strings{"kept", "removed"}));
    EXPECT_EQ(titles(predicate("remoteID == 'r1'")), Strings{"kept"});
}

TEST_F(StoreTest, AFailedSaveKeepsItsChangesForTheNextSave) {
    insertNote("first");
    const Error injected{"Test", 42, {{"why", "injected"}}};
    context->failNextSave(injected);
    // The result is the error itself; an empty result means the save succeeded. ASSERT_TRUE on it
    // therefore demands a failure.
    auto failure = context->save();
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, injected);
    EXPECT_TRUE(context->hasChanges());

    insertNote("second");  // pending alongside the first
    save();
    EXPECT_FALSE(context->hasChanges());
    reopen();
    EXPECT_EQ(titles(), (Strings{"first", "second"}));
}

TEST_F(StoreTest, AFailedSaveAfterFetchesHasNotLostTheFlushedChanges) {
    auto note = insertNote("a");
    EXPECT_EQ(titles(), Strings{"a"});  // written into the open transaction
    context->failNextSave(Error{"Test", 1});
    EXPECT_TRUE(context->save());
    // The fetch has already written the insert into the transaction, and the save then failed.
    // Changing the same object now checks that its row still reaches the file with the title from
    // the insert and the new topic together.
    note->setValue("topic", std::string("later"));
    save();
    note.reset();
    reopen();
    EXPECT_EQ(titles(predicate("topic == 'later'")), Strings{"a"});
}

// A disk that fills up mid-save: SQLite may roll the whole transaction back on its own, and
// everything written into it before (and by earlier fetches) must be written again.
TEST_F(StoreTest, ChangesSurviveASaveThatSqliteRolledBack) {
    insertNote("saved");
    save();
    auto limitPages = [&](const char* pragma) {
        context->performAndWait([&] {
            auto error = coordinator->sqliteStore()->database().execute(pragma);
            ASSERT_FALSE(error) << error->description();
        });
    };
    insertNote("small");
    EXPECT_EQ(titles().size(), 2u);  // "small" is now in the open transaction
    limitPages("PRAGMA max_page_count = 1");  // below what the file already has: no page can be added
    // Twenty blobs of 8192 bytes come to 163840 bytes, which can't fit without new pages, so the
    // save fails inside SQLite and not through a hook.
    for (int i = 0; i < 20; ++i) insertNote("big" + std::to_string(i))->setValue("blob", Value::Data(8192, 7));
    auto failure = context->save();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, static_cast<long>(StoreErrorCode::sqliteFailed));
    EXPECT_TRUE(context->hasChanges());

    limitPages("PRAGMA max_page_count = 1073741823");
    save();
    reopen();
    // One "saved", one "small" and twenty "big" rows make 22. "small" is checked by name as well
    // because it was written by the earlier fetch, and would be the one missing if only the rows
    // of the failed save were written again.
    EXPECT_EQ(titles().size(), 22u);
    EXPECT_EQ(titles(predicate("title == 'small'")), Strings{"small"});
}

TEST_F(StoreTest, RequiredAttributesAreCheckedWhenSaving) {
    EntityDescription entity{"Item", "", {{"name", platform::AttributeType::string, false, false, Value()}}, {}, {}};
    auto required = ManagedObjectModel::make("1", {entity});
    ASSERT_TRUE(required);
    // The existing file was made for the fixture's model. The context and then the coordinator are
    // released before the file is deleted, so that nothing has it open when a new store is made
    // with the Item model.
    context.reset();
    coordinator.reset();
    std::filesystem::remove(storePath());
    open(std::make_shared<const ManagedObjectModel>(std::move(*required)));

    auto item = context->insertNewObject("Item");
    auto failure = context->save();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, static_cast<long>(StoreErrorCode::validationFailed));
    EXPECT_EQ(failure->userInfo["key"], "name");
    // The rejected item is still pending, so giving it the missing name is enough for the next
    // save; it needn't be inserted again.
    item->setValue("name", std::string("given"));
    save();
}

TEST_F(StoreTest, FailNextHooksFailOnlyTheNextCallOfTheirKind) {
    insertNote("a");
    save();
    const Error fetchError{"Test", 1};
    const Error countError{"Test", 2};
    context->failNextFetch(fetchError);
    context->failNextCount(countError);

    // The fetch hook was armed first but the count is called first. It must return its own error,
    // which shows that the two hooks are held separately and that a count doesn't use up the fetch
    // failure.
    auto counted = context->count(FetchRequest("Note"));
    ASSERT_FALSE(counted);
    EXPECT_EQ(counted.error(), countError);
    EXPECT_EQ(*context->count(FetchRequest("Note")), 1);

    auto fetched = context->execute(FetchRequest("Note"));
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), fetchError);
    EXPECT_EQ(titles(), Strings{"a"});

    insertNote("b");
    context->failNextFetch(fetchError);
    EXPECT_FALSE(context->execute(FetchRequest("Note")));
    EXPECT_TRUE(context->hasChanges());  // a failed fetch changes nothing pending
    save();
    reopen();
    EXPECT_EQ(titles(), (Strings{"a", "b"}));
}

TEST_F(StoreTest, TheChangeCountMovesWithEveryChangeAndOnlyThen) {
    auto note = insertNote("a");
    auto tag = insertTag("t");
    save();
    struct Step {
        const char* what;
        std::function<void()> run;
        // Whether the counter must differ after the step. By how much it moves isn't checked, so
        // callers can compare it only for equality.
        bool moves;
    };
    // The steps run in order and build on each other: setting "c" again is no change only because
    // the step before set it, and the second link and second deletion likewise depend on the
    // first.
    const std::vector<Step> steps = {
        {"a new value", [&] { note->setValue("title", std::string("b")); }, true},
        {"another value of an object already changed", [&] { note->setValue("title", std::string("c")); }, true},
        {"the value it already has", [&] { note->setValue("title", std::string("c")); }, false},
        {"a fetch", [&] { ASSERT_TRUE(context->execute(FetchRequest("Note"))); }, false},
        {"a count", [&] { ASSERT_TRUE(context->count(FetchRequest("Note"))); }, false},
        {"a save", [&] { save(); }, false},
        {"a link", [&] { note->addRelated("tags", tag); }, true},
        {"the same link again", [&] { note->addRelated("tags", tag); }, false},
        {"an insert", [&] { insertNote("d"); }, true},
        {"a failed save", [&] {
             context->failNextSave(Error{"Test", 1});
             // Read after the hook is armed, so this comparison covers the failing save alone. The
             // loop's own reading is taken before the step and so includes the arming.
             const auto before = context->changeCount();
             ASSERT_TRUE(context->save().has_value());
             EXPECT_EQ(context->changeCount(), before) << "the failure itself changes nothing";
         }, true},  // arming the hook moved it
        {"a deletion", [&] { context->deleteObject(tag); }, true},
        {"deleting it again", [&] { context->deleteObject(tag); }, false},
        {"an armed count failure", [&] { context->failNextCount(Error{"Test", 2}); }, true},
    };
    for (const Step& step : steps) {
        const auto before = context->changeCount();
        context->performAndWait(step.run);
        EXPECT_EQ(context->changeCount() != before, step.moves) << step.what;
    }
}

TEST_F(StoreTest, OneRowIsOneObject) {
    auto note = insertNote("a");
    save();
    auto fetched = fetch(FetchRequest("Note"));
    ASSERT_EQ(fetched.size(), 1u);
    // These are shared pointers, so equality means the very same object in memory, not merely
    // equal values.
    EXPECT_EQ(fetched[0], note);
    EXPECT_EQ(context->object(note->objectID()), note);
    EXPECT_EQ(context->object(platform::ManagedObjectID{"Nothing", 1}), nullptr);

    const auto id = note->objectID();
    // Every strong reference has to go, including the one in the fetched list. Otherwise the
    // context could return the object that is still loaded, and the fault would not be tested. The
    // ID was copied beforehand for this reason.
    note.reset();
    fetched.clear();
    auto fault = context->object(id);  // no longer in memory: a fault of the same row
    EXPECT_FALSE(fault->isLoaded("title"));
    EXPECT_EQ(fault->value("title"), Value("a"));
}

TEST_F(StoreTest, ObjectsReadOnAnotherThreadLoadTheirFaultsThroughTheQueue) {
    insertNote("a", "r1", "algebra")->setValue("count", 9);
    save();
    reopen();

    std::vector<std::shared_ptr<ManagedObject>> notes;
    context->performAndWait([&] {
        FetchRequest request("Note");
        // Only the title is loaded, so the first read of topic or count from a reader thread has
        // to go to the store.
        request.propertiesToFetch = {"title"};
        notes = fetch(request);
    });
    ASSERT_EQ(notes.size(), 1u);
    auto note = notes[0];
    ASSERT_FALSE(note->isLoaded("topic"));

    // Two readers at once while the queue is busy with other work.
    std::atomic<int> matches{0};
    auto reader = [&] {
        for (int i = 0; i < 20; ++i) {
            if (note->value("topic") == Value("algebra") && note->value("count") == Value(9) &&
                note->value("title") == Value("a")) {
                ++matches;
            }
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    for (int i = 0; i < 20; ++i) context->performAndWait([&] { insertNote("other" + std::to_string(i)); });
    first.join();
    second.join();
    // Two readers with 20 passes each give 40. A single read that came back null or half loaded
    // would leave the sum short.
    EXPECT_EQ(matches.load(), 40);
}

TEST_F(StoreTest, ChangingAFaultKeepsTheAttributesItDidNotLoad) {
    insertNote("a", "r1", "algebra");
    save();
    reopen();
    FetchRequest request("Note");
    request.includesPropertyValues = false;
    auto notes = fetch(request);
    ASSERT_EQ(notes.size(), 1u);
    // The object knows only this one value. If the save wrote the unloaded attributes as nulls,
    // the title, remoteID and topic would be wiped from the row.
    notes[0]->setValue("steps", std::string("cached"));
    save();
    notes.clear();
    reopen();
    FetchRequest all("Note");
    all.resultType = platform::FetchRequestResultType::dictionary;
    auto rows = context->execute(all);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->dictionaries.size(), 1u);
    // The whole dictionary is compared, so this also fixes that attributes without a value, such
    // as count, are left out rather than returned as nulls.
    EXPECT_EQ(rows->dictionaries[0], (Value::Dictionary{{"title", Value("a")},
                                                        {"remoteID", Value("r1")},
                                                        {"topic", Value("algebra")},
                                                        {"steps", Value("cached")}}));
}

// Reads that have no result to fail with (a fault's values, a relationship's objects) hand their
// SQLite errors to the context's error handler, read as nothing, and try again next time. The
// failures come from another connection dropping the table that the read needs.
TEST_F(StoreTest, ReadsWithoutAResultReportTheirErrorsToTheHandler) {
    struct Case {
        const char* name;
        const char* droppedTable;
        std::function<void(StoreTest&, const std::shared_ptr<ManagedObject>&, const std::shared_ptr<ManagedObject>&)> read;
    };
    const Case cases[] = {
        {"the values of a fault", "Note",
         [](StoreTest&, const std::shared_ptr<ManagedObject>& note, const std::shared_ptr<ManagedObject>&) {
             EXPECT_TRUE(note->value("title").isNull());
             EXPECT_FALSE(note->isLoaded("title"));
         }},
        {"a relationship with a pending link to write first", "Z_Note_tags",
         [](StoreTest&, const std::shared_ptr<ManagedObject>& note, const std::shared_ptr<ManagedObject>& tag) {
             note->addRelated("tags", tag);
             EXPECT_THAT(tag->relatedObjects("notes"), IsEmpty());
         }},
        {"a relationship", "Z_Note_tags",
         [](StoreTest&, const std::shared_ptr<ManagedObject>& note, const std::shared_ptr<ManagedObject>&) {
             EXPECT_THAT(note->relatedObjects("tags"), IsEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends by destroying the context and the store, so every case after the first
        // has to open a new one.
        if (!context) open(model);
        insertNote("a");
        insertTag("t");
        save();
        reopen();  // nothing of the rows in memory
        std::vector<Error> errors;
        // The handler holds a reference to a list that lives for one pass of the loop; the context
        // is reset at the end of the pass, before that list goes away.
        context->setErrorHandler([&](const Error& error) {
            EXPECT_TRUE(context->isOnQueue());
            errors.push_back(error);
        });
        FetchRequest notes("Note");
        // The note must come back without values so that reading its title goes to SQLite. Both
        // objects are fetched before the table is dropped, since a fetch from a missing table
        // would fail by itself.
        notes.includesPropertyValues = false;
        auto note = fetch(notes).at(0);
        auto tag = fetch(FetchRequest("Tag")).at(0);

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, ("DROP TABLE \"" + std::string(c.droppedTable) + "\"").c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);

        c.read(*this, note, tag);
        // Exactly one report per case: asking isLoaded afterwards doesn't read, and a failed write
        // of the pending link must not be followed by a second error from the read behind it.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, static_cast<long>(StoreErrorCode::sqliteFailed));
        EXPECT_THAT(errors[0].localizedDescription(), ::testing::HasSubstr("no such table"));
        // Objects, context and coordinator are let go before the files are deleted. SQLite's -wal
        // and -shm files go too, as they belong to the old database; removing one that doesn't
        // exist is not an error.
        note.reset();
        tag.reset();
        context.reset();
        coordinator.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(storePath().string() + suffix);
    }
}

TEST_F(StoreTest, AFaultReadAfterTheContextIsGoneIsNil) {
    insertNote("a");
    save();
    reopen();
    FetchRequest request("Note");
    request.includesPropertyValues = false;
    auto notes = fetch(request);
    ASSERT_EQ(notes.size(), 1u);
    // The note outlives its context here, and its values were never loaded. Reads must then give
    // null and an empty list instead of reaching for a context that no longer exists.
    context.reset();
    EXPECT_EQ(notes[0]->value("title"), Value());
    EXPECT_THAT(notes[0]->relatedObjects("tags"), IsEmpty());
}

TEST_F(StoreTest, ValuesOfOtherKindsAreConvertedWhereTheTypeAllows) {
    auto note = insertNote("a");
    note->setValue("favorite", 1);
    note->setValue("count", true);
    note->setValue("score", 2);
    // Checked before saving, so the conversion happens in the object and not on the way through
    // SQLite: 1 becomes true, true becomes 1 and 2 becomes 2.0, following the attribute's type.
    EXPECT_EQ(note->value("favorite"), Value(true));
    EXPECT_EQ(note->value("count"), Value(1));
    EXPECT_EQ(note->value("score"), Value(2.0));
    save();
    reopen();
    // Read again from the file, because SQLite has no boolean type of its own: the stored value
    // has to be turned back into true by the attribute's type.
    auto notes = fetch(FetchRequest("Note"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->value("favorite"), Value(true));
    EXPECT_EQ(notes[0]->value("score"), Value(2.0));
}

TEST(StoreDeathTest, MisusedKeysAndValuesStopTheProcess) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // fork, which matters because threads of the parent don't survive a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The store is set up inside the statement so that it exists in the child process. If that
    // setup fails, abort also ends the process, but without the expected message, so the test
    // still fails. An integer is not converted for a string attribute.
    EXPECT_DEATH(
        {
            testsupport::TempDirectory folder;
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(noteModel());
            if (coordinator->addPersistentStore(folder / "s.sqlite")) std::abort();
            ManagedObjectContext context(coordinator);
            context.insertNewObject("Note")->setValue("title", 3);
        },
        "not of its type string");
    // A key that the entity doesn't declare stops the process, unlike a declared attribute without
    // a value, which reads as null.
    EXPECT_DEATH(
        {
            testsupport::TempDirectory folder;
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(noteModel());
            if (coordinator->addPersistentStore(folder / "s.sqlite")) std::abort();
            ManagedObjectContext context(coordinator);
            context.insertNewObject("Note")->value("missing");
        },
        "has no attribute missing");
}

}  // namespace
}  // namespace storetest
