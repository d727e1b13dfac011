/*
 * Finds the steps of a problem in the notebook store or through the fetching strategy, and reports
 * them through one of two callbacks. Control starts in findData and moves one way: the offline
 * route may hand over to the online one, never back. The fallbackFromOffline flag travels with the
 * request so that its failure message can tell the two routes apart. Both routes derive the
 * metadata from the steps text with the same strategy call, so the success callback gets the same
 * kind of pair from either source.
 */
#include "Classes/Model/NoteDataFinder.hpp"

#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Interfaces/NetworkReachabilityType.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/Localization.hpp"

#include <optional>
#include <utility>

namespace norvalix {

NoteDataFinder::NoteDataFinder(IApplication& application, NoteFetchingStrategyType& noteFetchingStrategy)
    : application_(application), noteFetchingStrategy_(noteFetchingStrategy) {}

void NoteDataFinder::findData(const std::string& forKey, const std::string& noteQuery, bool forceWeb,
                              SolutionOrigin origin, SuccessBlock onSuccess, FailureBlock onFailure) {
    if (forceWeb) {
        // forKey is not needed here: the forced route neither reads the store nor looks at the
        // cache limit.
        tryOnlineSteps(noteQuery, origin, false, std::move(onSuccess), std::move(onFailure));
        return;
    }
    tryOfflineSteps(forKey, noteQuery, origin, std::move(onSuccess), std::move(onFailure));
}

void NoteDataFinder::tryOfflineSteps(const std::string& forKey, const std::string& noteQuery, SolutionOrigin origin,
                                     SuccessBlock onSuccess, FailureBlock onFailure) {
    NotebookEntryRepositoryType& repository = application_.dataController().notebookEntryRepository();
    const std::optional<platform::Value::Dictionary> note = repository.getNotebookEntry(forKey);
    // Stays null for a missing entry, an entry without "stepsData" and a value that stringIf does
    // not give as text. The pointer comes from a value inside `note`, so `note` must live as long
    // as it is used.
    const std::string* steps = nullptr;
    if (note) {
        if (const auto found = note->find("stepsData"); found != note->end()) steps = found->second.stringIf();
    }
    if (steps != nullptr) {
        const std::string metadata = noteFetchingStrategy_.getMetadataFromDataWithData(*steps);
        // The connectivity state goes out as the report's flag as it is.
        application_.logger().logCachedSteps(noteQuery, metadata,
                                             application_.networkReachability().hasInternetConnection());
        onSuccess(*steps, metadata);
        return;
    }
    // Checked only after a miss, so a full cache still serves the entries it holds.
    if (!repository.exceededMaximumCachedEntries()) {
        tryOnlineSteps(noteQuery, origin, true, std::move(onSuccess), std::move(onFailure));
        return;
    }
    onFailure(localized("EXCEEDED_CACHED_NOTES"));
}

void NoteDataFinder::tryOnlineSteps(const std::string& noteQuery, SolutionOrigin origin, bool fallbackFromOffline,
                                    SuccessBlock onSuccess, FailureBlock onFailure) {
    NoteFetchingStrategyType& strategy = noteFetchingStrategy_;
    // The reply handler captures the strategy and the two callbacks but not `this`, so it touches
    // no member of the finder; the strategy must still exist when the reply arrives.
    strategy.fetchSingleNoteDataWithQuery(
        noteQuery, true, origin,
        [&strategy, fallbackFromOffline, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](
            bool success, bool nullReply, const std::optional<std::string>& steps) {
            if (success && steps) {
                onSuccess(*steps, strategy.getMetadataFromDataWithData(*steps));
                return;
            }
            // This test comes first, so a null reply to a fallback request reports
            // CACHE_NOT_YET_RETRIEVED and not NULL_STEPS_RESPONSE.
            if (fallbackFromOffline) {
                onFailure(localized("CACHE_NOT_YET_RETRIEVED"));
            } else if (nullReply) {
                onFailure(localized("NULL_STEPS_RESPONSE"));
            } else {
                onFailure(localized("NO_INTERNET_CONNECTION_OFFLINE"));
            }
        });
}

}  // namespace norvalix
