#include "Classes/Solution/StepsFetchingStrategy.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "platform/foundation/Console.hpp"

#include <utility>

namespace norvalix {

StepsFetchingStrategy::StepsFetchingStrategy(IApplication& application) : application_(application) {}

void StepsFetchingStrategy::fetchSingleNoteDataWithQuery(const std::string& query, bool shouldLogRequest,
                                                         SolutionOrigin origin, CompletionBlock completionBlock) {
    // Always the full steps: the finder stores what it gets for offline use.
    application_.networking().getSolutionSteps(query, shouldLogRequest, origin, /*requestOnlySolution=*/false,
                                               std::move(completionBlock));
}

std::string StepsFetchingStrategy::getMetadataFromDataWithData(const std::string& data) {
    return metadataFromData(data).value_or(std::string());
}

std::optional<std::string> StepsFetchingStrategy::metadataFromData(const std::string& data) {
    nlohmann::json parsed = nlohmann::json::parse(data, nullptr, /*allow_exceptions=*/false);
    // Like a JSON reader without fragment support, a bare scalar at the top level is no reply.
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) {
        application_.crashReporter().recordError(platform::Error::withDescription(
            metadataErrorDomain, 1, "The steps reply is not a JSON object or array"));
        platform::consolePrint("Could not deserialize json steps");
        return std::nullopt;
    }
    if (!parsed.is_object()) return std::nullopt;
    const auto topic = parsed.find("topic");
    if (topic == parsed.end() || !topic->is_string()) return std::nullopt;
    return topic->get<std::string>();
}

}  // namespace norvalix
