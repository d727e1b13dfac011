/*
 * Tests derived from the fixture work on a live stack: the JSON text becomes a model, the model a
 * coordinator with a store file, and the coordinator a context that the helpers insert, save and
 * fetch through. The base SetUp() has to run before any helper, since it creates the context.
 * Inserts stay unsaved until save(), and reopen() rebuilds the coordinator and context over the
 * same file, so what is read afterwards comes from what was saved. Store and parse errors are
 * reported as test failures, not returned.
 */
#pragma once
// Shared by the object-store tests: a small model of notes and tags, and a fixture that opens a
// real SQLite store in a temporary folder. Test thread only.
#include "platform/store/ManagedObjectContext.hpp"
#include "platform/store/ManagedObjectModel.hpp"
#include "platform/store/PersistentStoreCoordinator.hpp"
#include "platform/store/Predicate.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace storetest {

using platform::FetchRequest;
using platform::ManagedObject;
using platform::ManagedObjectContext;
using platform::ManagedObjectModel;
using platform::PersistentStoreCoordinator;
using platform::Predicate;
using platform::Value;

// Notes with typed attributes and a many-to-many "tags" <-> "notes"; "uncached" is a partial
// index like the one the app's cache query relies on (its second key lets SQLite test the
// query's other condition on the index alone, without reading rows).
inline const char* const noteModelJson = R"json({
  "versionIdentifier": "1",
  "entities": [
    { "name": "Note",
      "attributes": [
        { "name": "title", "type": "string", "indexed": true },
        { "name": "remoteID", "type": "string", "indexed": true },
        { "name": "favorite", "type": "boolean" },
        { "name": "changed", "type": "date", "indexed": true },
        { "name": "cached", "type": "date" },
        { "name": "steps", "type": "string" },
        { "name": "topic", "type": "string" },
        { "name": "count", "type": "integer64" },
        { "name": "score", "type": "double" },
        { "name": "blob", "type": "binaryData" }
      ],
      "relationships": [ { "name": "tags", "destination": "Tag", "inverse": "notes", "toMany": true } ],
      "indexes": [ { "name": "uncached", "keys": ["changed", "topic"], "where": "(steps == nil) OR (cached == nil)" } ] },
    { "name": "Tag",
      "attributes": [ { "name": "text", "type": "string", "indexed": true } ],
      "relationships": [ { "name": "notes", "destination": "Note", "inverse": "tags", "toMany": true } ] }
  ]
})json";

// Parses the JSON anew on each call, so two calls give two separate model objects. reopen() avoids
// this by handing the current model back to open().
inline std::shared_ptr<const ManagedObjectModel> noteModel() {
    auto model = ManagedObjectModel::fromJSON(noteModelJson);
    if (!model) ADD_FAILURE() << model.error().description();
    return std::make_shared<const ManagedObjectModel>(std::move(*model));
}

// Gives a predicate even when the format does not parse. The failure is recorded with ADD_FAILURE,
// because the ASSERT macros need a function returning void, and the constant false predicate lets
// the test run on to its end.
inline Predicate predicate(const std::string& format, std::vector<Value> arguments = {}) {
    auto parsed = Predicate::parse(format, std::move(arguments));
    if (!parsed) {
        ADD_FAILURE() << parsed.error().description();
        return Predicate::constant(false);
    }
    return *parsed;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // Without an argument a new noteModel() is used; otherwise the given model is kept. The order
    // is fixed: the coordinator needs the model, and the store is added before the context is
    // built on the coordinator.
    void open(std::shared_ptr<const ManagedObjectModel> withModel = nullptr) {
        model = withModel ? withModel : noteModel();
        coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        auto error = coordinator->addPersistentStore(storePath(), {true, true});
        // A failed assertion returns from open() alone, before a context is made, so context is
        // null afterwards.
        ASSERT_FALSE(error) << error->description();
        context = std::make_unique<ManagedObjectContext>(coordinator);
    }
    // Drops the context before the coordinator it was built on, then opens the same file with the
    // same model. Changes that were not saved are lost, and objects held from before belong to the
    // old context, so tests fetch them again.
    void reopen() {
        context.reset();
        coordinator.reset();
        open(model);
    }
    // The path is the same for the whole test, which is how reopen() finds the earlier data.
    std::filesystem::path storePath() const { return folder / "Store.sqlite"; }

    // The two optional values are set even when left out, as an empty Value. The note is only
    // inserted in the context; nothing reaches the file through this call alone.
    std::shared_ptr<ManagedObject> insertNote(const std::string& title, Value remoteID = Value(), Value topic = Value()) {
        auto note = context->insertNewObject("Note");
        note->setValue("title", title);
        note->setValue("remoteID", std::move(remoteID));
        note->setValue("topic", std::move(topic));
        return note;
    }
    std::shared_ptr<ManagedObject> insertTag(const std::string& text) {
        auto tag = context->insertNewObject("Tag");
        tag->setValue("text", text);
        return tag;
    }
    void save() {
        auto error = context->save();
        ASSERT_FALSE(error) << error->description();
    }

    // An error gives an empty list and a recorded failure, so a test that expects no objects still
    // fails when the fetch itself went wrong.
    std::vector<std::shared_ptr<ManagedObject>> fetch(const FetchRequest& request) {
        auto result = context->execute(request);
        if (!result) {
            ADD_FAILURE() << result.error().description();
            return {};
        }
        return result->objects;
    }
    // The titles of the notes matching `where` (all notes without one), sorted by title.
    std::vector<std::string> titles(std::optional<Predicate> where = std::nullopt) {
        FetchRequest request("Note");
        request.predicate = std::move(where);
        std::vector<std::string> result;
        // A title that is not a string shows up as "<nil>" instead of being dropped, so the number
        // of results still equals the number of notes.
        for (const auto& note : fetch(request)) result.push_back(note->value("title").asString().value_or("<nil>"));
        std::sort(result.begin(), result.end());
        return result;
    }
    // Sorted, so that expectations do not depend on the order of the objects. Duplicates stay: two
    // objects with the text "own" give "own" twice.
    static std::vector<std::string> textsOf(const std::vector<std::shared_ptr<ManagedObject>>& objects, const char* key) {
        std::vector<std::string> result;
        for (const auto& object : objects) result.push_back(object->value(key).asString().value_or("<nil>"));
        std::sort(result.begin(), result.end());
        return result;
    }

    // Members are destroyed in reverse order, so the context and this reference to the coordinator
    // go before the folder that holds the store file.
    testsupport::TempDirectory folder;
    std::shared_ptr<const ManagedObjectModel> model;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

}  // namespace storetest
