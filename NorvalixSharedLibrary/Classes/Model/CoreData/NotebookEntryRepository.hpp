#pragma once
// The notebook store's repository (NotebookEntryRepositoryType) over the store's one context.
// Each operation is one performAndWait block on that context; operations nest (the cache lookup
// counts inside its own block), which the context's re-entrant queue allows.
//
// Threads: any thread (see NotebookEntryRepositoryType); no lock of its own. Ownership: created
// and owned by DataController; it keeps references to the context and the application object,
// both of which outlive it.
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Error.hpp"
#include "platform/store/ManagedObjectContext.hpp"
#include "platform/store/Predicate.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class IApplication;

class NotebookEntryRepository final : public NotebookEntryRepositoryType {
public:
    // The most notes that may hold cached steps before the background caching stops.
    static constexpr std::int64_t maximumEntryCountHardLimit = 20000;
    static constexpr const char* Solutions = "Solutions";
    static constexpr const char* Practice = "Practice";
    static constexpr const char* GraphingCalculator = "Graphing Calculator";

    NotebookEntryRepository(platform::ManagedObjectContext& managedObjectContext, IApplication& application);

    platform::ManagedObjectContext& managedObjectContext() { return context_; }
    // Reads the service's note dates ("MMM dd, yyyy hh:mm:ss a", en_US_POSIX, the device's zone
    // when the repository was made).
    const platform::DateFormatter& dateFormatter() const { return dateFormatter_; }

    void insertNotebookEntries(const std::vector<nlohmann::json>& entries) override;
    std::optional<std::string> nextEntryToCache() override;
    void updateProblemWithSteps(const std::string& problem, const std::string& steps) override;
    std::optional<platform::Value::Dictionary> getNotebookEntry(const std::string& problem) override;
    void clear() override;
    void updateProblem(const std::string& query, bool favorite) override;
    void removeNotes(const std::vector<std::shared_ptr<NotebookEntry>>& notes) override;
    std::int64_t noteCount() override;
    std::vector<std::shared_ptr<NotebookEntry>> entries(const Filter& forFilter) override;
    bool exceededMaximumCachedEntries() override;
    std::vector<std::string> notebookRequiredFields() override;
    std::shared_ptr<Filter> blankFilter() override;
    std::vector<std::string> allTagStrings() override;

private:
    // The number of notes matching the predicate format (none: every note); -1 on failure.
    std::int64_t count(const std::optional<std::string>& predicateText);
    // Deletes every object of the entity without loading its values, then saves.
    void clearAll(const std::string& entityName);
    std::vector<std::string> allTags();
    std::vector<std::string> allTopics();
    // The texts under `key` of what `request` finds (only its one property fetched).
    std::vector<std::string> fetchTexts(platform::FetchRequest request, const std::string& key);
    // The two steps of the merge, each one block on the context: the tag reset and the record
    // loop, then the deletion of the notes missing from the list.
    void addAndUpdateExistingNotebookEntries(const std::vector<nlohmann::json>& existingEntries);
    void removeDeletedNotebookEntries(const std::vector<nlohmann::json>& existingEntries);
    // Inserts or updates the notes of one server record and saves; context queue only.
    void mergeNotebookEntry(const nlohmann::json& record);

    // The number of notes holding cached steps, as counted (or last adjusted) at the context's
    // change count `atChange`. The caching loop asks for it before every note; counting would make
    // the loop quadratic, so the answer is kept while the context has not changed since, and moved
    // along by the repository's own step stores. Context queue only.
    struct CachedStepsCount {
        std::uint64_t atChange;
        std::int64_t count;
    };
    std::int64_t cachedStepsCount();

    // Records the error and prints `message` followed by its description.
    void report(const std::string& message, const platform::Error& error);

    platform::ManagedObjectContext& context_;
    platform::DateFormatter dateFormatter_;
    IApplication& application_;
    // The fixed predicates of the caching pass, parsed once.
    const platform::Predicate nextToCachePredicate_;
    const std::string cachedStepsPredicateText_;
    const platform::Predicate cachedStepsPredicate_;
    std::optional<CachedStepsCount> cachedStepsCount_;  // context queue only
};

}  // namespace norvalix
