#pragma once
// The app's way for the notebook's steps finder to reach the service: one steps request per
// problem, always for the full steps, and the topic read out of a steps reply. The finder (in
// the shared library) knows only NoteFetchingStrategyType; the application object makes this
// strategy at launch and hands it to the finder.
//
// Thread: main thread only; the completion of a fetch runs once, later, on the main thread.
// Ownership: the application object owns the strategy; the strategy keeps a reference to the
// application, which outlives it.
//
//   StepsFetchingStrategy strategy(application);
//   strategy.fetchSingleNoteDataWithQuery("x^2=4", true, SolutionOrigin::input, [](bool ok, bool null, auto steps) {});
#include "Classes/Interfaces/NoteFetchingStrategyType.hpp"

#include <optional>
#include <string>

namespace norvalix {

class IApplication;

class StepsFetchingStrategy final : public NoteFetchingStrategyType {
public:
    // Domain of the error recorded when a steps reply cannot be read as JSON.
    static constexpr const char* metadataErrorDomain = "NorvalixStepsMetadata";

    explicit StepsFetchingStrategy(IApplication& application);

    // One getSolutionSteps call with requestOnlySolution false; the service client's outcome is
    // handed on unchanged: (true, false, text), (false, true, nothing) for "null", (false, false,
    // nothing) for a failed request.
    void fetchSingleNoteDataWithQuery(const std::string& query, bool shouldLogRequest, SolutionOrigin origin,
                                      CompletionBlock completionBlock) override;
    // The reply's "topic" text; an empty text when there is none (see metadataFromData).
    std::string getMetadataFromDataWithData(const std::string& data) override;
    // The reply's "topic" when its top level is an object holding a text there; nothing otherwise.
    // A reply that is not JSON (a bare scalar included) is recorded with the crash reporter and
    // printed as "Could not deserialize json steps".
    std::optional<std::string> metadataFromData(const std::string& data);

    IApplication& application() const { return application_; }

private:
    IApplication& application_;
};

}  // namespace norvalix
