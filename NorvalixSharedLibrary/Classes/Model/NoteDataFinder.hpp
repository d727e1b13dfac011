#pragma once
// The steps finder: serves a problem opened from the notebook from the steps that the
// synchronisation job cached in the store (no request, also without a connection, and one
// cached-steps log for the use), falls back to the service when nothing is cached and the cache
// is under its limit, and always asks the service when told to. The request itself is the app's
// steps-fetching strategy. A text received online is not stored here; only the job fills the cache.
//
// Failures reach the caller as one localised message: "EXCEEDED_CACHED_NOTES" (nothing cached
// and the cache is full, or its count failed), "CACHE_NOT_YET_RETRIEVED" (nothing cached and the
// fallback request failed in any way), "NULL_STEPS_RESPONSE" (forced online, the service answered
// null), "NO_INTERNET_CONNECTION_OFFLINE" (forced online, any other failure).
//
// Thread: main thread. The store reads block the caller on the store's queue. Cached answers and
// the cache-limit failure are delivered before `findData` returns; request outcomes later, on the
// main thread.
// Ownership: the application object creates one at launch and keeps it for the process; the
// finder keeps references to the application and to the strategy, which both outlive it, and no
// state between calls.
//
//   NoteDataFinder finder(application, strategy);
//   finder.findData(problem, problem, false, SolutionOrigin::notebook, showSteps, showMessage);
#include "Classes/Interfaces/NoteDataFinderType.hpp"
#include "Classes/Interfaces/NoteFetchingStrategyType.hpp"

#include <string>

namespace norvalix {

class IApplication;

class NoteDataFinder final : public NoteDataFinderType {
public:
    NoteDataFinder(IApplication& application, NoteFetchingStrategyType& noteFetchingStrategy);
    NoteDataFinder(const NoteDataFinder&) = delete;
    NoteDataFinder& operator=(const NoteDataFinder&) = delete;

    void findData(const std::string& forKey, const std::string& noteQuery, bool forceWeb, SolutionOrigin origin,
                  SuccessBlock onSuccess, FailureBlock onFailure) override;

private:
    void tryOfflineSteps(const std::string& forKey, const std::string& noteQuery, SolutionOrigin origin,
                         SuccessBlock onSuccess, FailureBlock onFailure);
    void tryOnlineSteps(const std::string& noteQuery, SolutionOrigin origin, bool fallbackFromOffline,
                        SuccessBlock onSuccess, FailureBlock onFailure);

    IApplication& application_;
    NoteFetchingStrategyType& noteFetchingStrategy_;
};

}  // namespace norvalix
