#pragma once
// Where the solution screen gets a problem's steps: from the notebook's offline cache when the
// problem was opened from it, otherwise from the service. Implemented by NoteDataFinder and
// reached as IApplication::noteDataFinder().
//
// Thread: main thread. Every call ends in exactly one of its two blocks: before `findData`
// returns when the answer comes from the cache (or the cache limit), later on the main thread
// when it comes from a request.
//
//   application.noteDataFinder().findData(problem, problem, false, SolutionOrigin::notebook,
//       [](const std::string& steps, const std::string& metadata) { ... }, [](const std::string& message) { ... });
#include "Classes/Model/SolutionOrigin.hpp"

#include <functional>
#include <string>

namespace norvalix {

class NoteDataFinderType {
public:
    using SuccessBlock = std::function<void(const std::string& steps, const std::string& metadata)>;
    // A localised message for the user.
    using FailureBlock = std::function<void(const std::string& message)>;

    virtual ~NoteDataFinderType() = default;

    // `forKey` names the note in the store (its problem); `noteQuery` is what the service is asked
    // and what the cached-steps log reports. `forceWeb` skips the cache.
    virtual void findData(const std::string& forKey, const std::string& noteQuery, bool forceWeb, SolutionOrigin origin,
                          SuccessBlock onSuccess, FailureBlock onFailure) = 0;
};

}  // namespace norvalix
