#pragma once
// A real notebook store in a private temporary documents folder, with helpers that write notes
// straight through the store's context. Shared by the store, repository and filter tests.
// Test thread only; the store's own queue does the work.
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/CoreData/NotebookEntryTag.hpp"
#include "support/FakeApplication.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct NoteSpec {
    std::optional<std::string> problem;
    std::optional<std::string> savedFrom = std::string("Solutions");
    std::optional<double> lastChange;  // seconds since 1970
    std::optional<std::string> stepsData;
    std::optional<double> lastCached;
    std::optional<std::string> topic;
    std::optional<std::string> remoteID;
    bool favorite = false;
    std::vector<std::string> tags;
};

class NotebookStoreFixture : public ::testing::Test {
protected:
    NotebookStoreFixture() { app.setDataController(controller.get()); }

    norvalix::NotebookEntryRepositoryType& repository() { return controller->notebookEntryRepository(); }
    platform::ManagedObjectContext& context() { return controller->managedObjectContext(); }

    // Inserts a note without saving.
    std::shared_ptr<norvalix::NotebookEntry> insert(const NoteSpec& spec) {
        std::shared_ptr<norvalix::NotebookEntry> note;
        context().performAndWait([&] {
            note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(context().insertNewObject(norvalix::NotebookEntry::EntityName));
            note->setProblem(spec.problem);
            note->setSavedFrom(spec.savedFrom);
            if (spec.lastChange) note->setLastChange(platform::Date{*spec.lastChange});
            note->setStepsData(spec.stepsData);
            if (spec.lastCached) note->setLastCached(platform::Date{*spec.lastCached});
            note->setTopic(spec.topic);
            note->setRemoteID(spec.remoteID);
            note->setIsFavorite(spec.favorite);
            if (!spec.tags.empty()) note->setTags(spec.tags, context(), app.crashReporter());
        });
        return note;
    }
    void save() {
        auto error = context().save();
        ASSERT_FALSE(error) << error->description();
    }
    std::shared_ptr<norvalix::NotebookEntry> insertSaved(const NoteSpec& spec) {
        auto note = insert(spec);
        save();
        return note;
    }
    // The problems of `notes`, in order ("<nil>" for a note without one).
    static std::vector<std::string> problems(const std::vector<std::shared_ptr<norvalix::NotebookEntry>>& notes) {
        std::vector<std::string> texts;
        for (const auto& note : notes) texts.push_back(note->problem().value_or("<nil>"));
        return texts;
    }
    std::int64_t tagCount() {
        auto counted = context().count(norvalix::NotebookEntryTag::fetchRequest());
        return counted ? *counted : -1;
    }

    FakeApplication app;
    std::unique_ptr<norvalix::DataController> controller = std::make_unique<norvalix::DataController>(app);
};

}  // namespace testsupport
