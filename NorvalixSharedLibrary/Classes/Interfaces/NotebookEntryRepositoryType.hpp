#pragma once
// The one way into the notebook store: every read and write of notes and tags. Implemented by
// NotebookEntryRepository and reached as IApplication::dataController().notebookEntryRepository().
// Operations never fail towards the caller: a failure is recorded with the crash reporter, printed
// and answered with a neutral result (nothing, an empty list, -1).
//
// Threads: any thread. Each operation runs as one synchronous block on the store's context queue,
// so callers are served one at a time; the caller waits for it. Returned NotebookEntry objects
// belong to the store's context (see NotebookEntry for reading them off its queue).
#include <nlohmann/json.hpp>

#include "platform/foundation/Value.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class Filter;
class NotebookEntry;

class NotebookEntryRepositoryType {
public:
    virtual ~NotebookEntryRepositoryType() = default;

    // Makes the store hold the service's list of note records (JSON objects).
    virtual void insertNotebookEntries(const std::vector<nlohmann::json>& entries) = 0;
    // The problem of the newest note still without cached steps (never one from the graphing
    // calculator); nothing when none is left or too many notes hold steps already.
    virtual std::optional<std::string> nextEntryToCache() = 0;
    // Stores the steps reply on every note with that problem and saves.
    virtual void updateProblemWithSteps(const std::string& problem, const std::string& steps) = 0;
    // The attributes of one note with that problem, keyed by attribute name (absent when empty).
    virtual std::optional<platform::Value::Dictionary> getNotebookEntry(const std::string& problem) = 0;
    // Deletes every note, then every tag.
    virtual void clear() = 0;
    // Sets the favourite flag of the first note with that problem.
    virtual void updateProblem(const std::string& query, bool favorite) = 0;
    virtual void removeNotes(const std::vector<std::shared_ptr<NotebookEntry>>& notes) = 0;
    virtual std::int64_t noteCount() = 0;
    // The notes that the filter selects, newest change first.
    virtual std::vector<std::shared_ptr<NotebookEntry>> entries(const Filter& forFilter) = 0;
    virtual bool exceededMaximumCachedEntries() = 0;
    virtual std::vector<std::string> notebookRequiredFields() = 0;
    // A new filter listing every known type, topic and tag, nothing selected.
    virtual std::shared_ptr<Filter> blankFilter() = 0;
    virtual std::vector<std::string> allTagStrings() = 0;
};

}  // namespace norvalix
