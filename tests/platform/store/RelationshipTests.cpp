#include "StoreTestSupport.hpp"

#include "platform/store/Prefetch.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

namespace storetest {
namespace {

using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

// Two notes sharing the tag "shared"; the first also has "own".
class RelationshipTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        first = insertNote("first");
        second = insertNote("second");
        shared = insertTag("shared");
        own = insertTag("own");
        first->addRelated("tags", shared);
        first->addRelated("tags", own);
        second->addRelated("tags", shared);
    }
    // Drops every object and opens the store again, so that the next reads come from the file.
    void saveAndReopen() {
        save();
        first.reset();
        second.reset();
        shared.reset();
        own.reset();
        reopen();
        first = note("first");
        second = note("second");
        shared = tag("shared");
        own = tag("own");
    }
    std::shared_ptr<ManagedObject> note(const std::string& title) {
        FetchRequest request("Note");
        request.predicate = predicate("title == %@", {Value(title)});
        auto found = fetch(request);
        return found.empty() ? nullptr : found[0];
    }
    std::shared_ptr<ManagedObject> tag(const std::string& text) {
        FetchRequest request("Tag");
        request.predicate = predicate("text == %@", {Value(text)});
        auto found = fetch(request);
        return found.empty() ? nullptr : found[0];
    }

    std::shared_ptr<ManagedObject> first, second, shared, own;
};

TEST_F(RelationshipTest, BothSidesSeeTheLinkBeforeAndAfterSaving) {
    EXPECT_EQ(textsOf(first->relatedObjects("tags"), "text"), (Strings{"own", "shared"}));
    EXPECT_EQ(textsOf(shared->relatedObjects("notes"), "title"), (Strings{"first", "second"}));
    saveAndReopen();
    EXPECT_EQ(textsOf(first->relatedObjects("tags"), "text"), (Strings{"own", "shared"}));
    EXPECT_EQ(textsOf(shared->relatedObjects("notes"), "title"), (Strings{"first", "second"}));
    // Related objects are the same objects as fetched ones.
    auto tags = first->relatedObjects("tags");
    EXPECT_TRUE(tags[0] == own || tags[1] == own);
}

TEST_F(RelationshipTest, AddingTwiceKeepsOneAndRemovingUpdatesTheInverse) {
    first->addRelated("tags", shared);
    shared->addRelated("notes", first);  // the same link from the other side
    EXPECT_EQ(first->relatedObjects("tags").size(), 2u);
    saveAndReopen();
    first->addRelated("tags", shared);  // not loaded yet on either side
    EXPECT_EQ(first->relatedObjects("tags").size(), 2u);

    first->removeRelated("tags", shared);
    EXPECT_EQ(textsOf(first->relatedObjects("tags"), "text"), Strings{"own"});
    EXPECT_EQ(textsOf(shared->relatedObjects("notes"), "title"), Strings{"second"});
    saveAndReopen();
    EXPECT_EQ(textsOf(shared->relatedObjects("notes"), "title"), Strings{"second"});
}

TEST_F(RelationshipTest, DeletingANoteKeepsItsTags) {
    struct Case {
        const char* name;
        bool loadInverseFirst;
        bool saveFirst;
    };
    for (const Case& c : {Case{"unsaved, inverse loaded", true, false}, Case{"saved, inverse not loaded", false, true}}) {
        SCOPED_TRACE(c.name);
        if (c.saveFirst) saveAndReopen();
        if (c.loadInverseFirst) {
            EXPECT_EQ(shared->relatedObjects("notes").size(), 2u);
        }
        context->deleteObject(first);
        EXPECT_EQ(textsOf(shared->relatedObjects("notes"), "title"), Strings{"second"});
        EXPECT_THAT(own->relatedObjects("notes"), IsEmpty());
        EXPECT_THAT(first->relatedObjects("tags"), IsEmpty());
        saveAndReopen();
        EXPECT_EQ(first, nullptr);
        ASSERT_NE(own, nullptr);  // the tag stays, now without notes
        EXPECT_THAT(own->relatedObjects("notes"), IsEmpty());
        EXPECT_EQ(textsOf(shared->relatedObjects("notes"), "title"), Strings{"second"});
        // Put the first note back for the next case.
        first = insertNote("first");
        first->addRelated("tags", shared);
        first->addRelated("tags", own);
    }
}

TEST_F(RelationshipTest, DeletingATagRemovesItFromItsNotes) {
    EXPECT_EQ(first->relatedObjects("tags").size(), 2u);  // loaded before the delete
    context->deleteObject(shared);
    EXPECT_EQ(textsOf(first->relatedObjects("tags"), "text"), Strings{"own"});
    EXPECT_THAT(second->relatedObjects("tags"), IsEmpty());
    EXPECT_EQ(titles(predicate("SUBQUERY(tags, $t, $t.text == 'shared').@count > 0")), Strings{});
    saveAndReopen();
    EXPECT_EQ(shared, nullptr);
    EXPECT_EQ(textsOf(first->relatedObjects("tags"), "text"), Strings{"own"});
    EXPECT_THAT(second->relatedObjects("tags"), IsEmpty());
    EXPECT_EQ(titles(), (Strings{"first", "second"}));
}

TEST_F(RelationshipTest, DeletingEveryTagLeavesEveryNote) {
    save();
    FetchRequest request("Tag");
    request.includesPropertyValues = false;
    for (const auto& each : fetch(request)) context->deleteObject(each);
    saveAndReopen();
    EXPECT_EQ(titles(), (Strings{"first", "second"}));
    EXPECT_THAT(first->relatedObjects("tags"), IsEmpty());
    EXPECT_EQ(*context->count(FetchRequest("Tag")), 0);
}

// Prefetching a relationship of fetched objects brings every object's set and the related
// objects' values along: once it is done, reading them needs no table (another connection drops
// both), and unsaved links are part of the sets. A set already in memory is kept as it is.
TEST_F(RelationshipTest, PrefetchedSetsAndTheirObjectsValuesNeedNoFurtherRead) {
    saveAndReopen();
    auto third = insertNote("third");  // unsaved, with an unsaved link to a saved tag
    third->addRelated("tags", own);
    EXPECT_EQ(second->relatedObjects("tags").size(), 1u);  // in memory before the fetch
    shared.reset();
    own.reset();
    std::vector<platform::Error> errors;
    context->setErrorHandler([&](const platform::Error& error) { errors.push_back(error); });

    FetchRequest request("Note");
    request.sortDescriptors = {{"title", true}};
    auto notes = fetch(request);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_FALSE(platform::prefetchRelationship(notes, "tags"));
    save();  // ends the transaction the fetch wrote the pending changes into
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE \"Z_Note_tags\"; DROP TABLE \"Tag\"", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    EXPECT_EQ(textsOf(notes[0]->relatedObjects("tags"), "text"), (Strings{"own", "shared"}));
    EXPECT_EQ(textsOf(notes[1]->relatedObjects("tags"), "text"), Strings{"shared"});
    EXPECT_EQ(textsOf(notes[2]->relatedObjects("tags"), "text"), Strings{"own"});
    EXPECT_THAT(errors, IsEmpty());
}

// A read that fails is returned; the sets then load one by one when read.
TEST_F(RelationshipTest, AFailedPrefetchIsReturnedAndTheSetsLoadLater) {
    saveAndReopen();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE \"Z_Note_tags\" RENAME TO \"elsewhere\"", nullptr, nullptr, nullptr), SQLITE_OK);
    std::optional<platform::Error> error = platform::prefetchRelationship({first, second}, "tags");
    ASSERT_TRUE(error);
    EXPECT_THAT(error->localizedDescription(), ::testing::HasSubstr("no such table"));
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE \"elsewhere\" RENAME TO \"Z_Note_tags\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(textsOf(first->relatedObjects("tags"), "text"), (Strings{"own", "shared"}));
}

}  // namespace
}  // namespace storetest
