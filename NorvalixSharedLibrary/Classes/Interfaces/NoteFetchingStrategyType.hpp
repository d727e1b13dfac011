#pragma once
// How the steps finder asks the service for a problem's steps: implemented by the app (its steps
// request and the topic it reads from a reply), handed to NoteDataFinder when it is created.
//
// Thread: called on the main thread; the completion runs once, on the main thread.
// Ownership: the application object owns the strategy; it outlives the finder that uses it.
//
//   strategy.fetchSingleNoteDataWithQuery(query, true, SolutionOrigin::input,
//       [](bool success, bool nullReply, const std::optional<std::string>& steps) { ... });
#include "Classes/Model/SolutionOrigin.hpp"

#include <functional>
#include <optional>
#include <string>

namespace norvalix {

class NoteFetchingStrategyType {
public:
    // success, the service's reply was the text "null", the steps text
    using CompletionBlock = std::function<void(bool success, bool nullReply, const std::optional<std::string>& steps)>;

    virtual ~NoteFetchingStrategyType() = default;

    virtual void fetchSingleNoteDataWithQuery(const std::string& query, bool shouldLogRequest, SolutionOrigin origin,
                                              CompletionBlock completionBlock) = 0;
    // The metadata of a steps text (the app gives its topic, or an empty text).
    virtual std::string getMetadataFromDataWithData(const std::string& data) = 0;
};

}  // namespace norvalix
