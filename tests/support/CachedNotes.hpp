#pragma once
// A saved problem whose steps the store has cached, written straight into the notebook store (as
// the synchronisation leaves one): what the tests that open a note offline start from.
//
// Thread: the test's (main) thread; the store's context does the work on its own queue.
#include "Classes/Model/CoreData/NotebookEntry.hpp"

#include "platform/store/ManagedObjectContext.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// A note of `problem`, saved from the solutions with `steps` cached, under `remoteID` when given.
inline void insertCachedNote(platform::ManagedObjectContext& context, const std::string& problem,
                             const std::string& steps, std::optional<std::string> remoteID = std::nullopt) {
    context.performAndWait([&] {
        auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(
            context.insertNewObject(norvalix::NotebookEntry::EntityName));
        if (remoteID) note->setRemoteID(*remoteID);
        note->setProblem(problem);
        note->setSavedFrom(std::string("Solutions"));
        note->setLastChange(platform::Date{1000});
        note->setStepsData(steps);
        note->setLastCached(platform::Date{1000});
    });
    ASSERT_FALSE(context.save());
}

}  // namespace testsupport
