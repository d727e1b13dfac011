// The solution, verification and suggestion endpoints. Not built yet: every operation fails on
// the main queue, so the client links and callers see a plain failure.
#include "Classes/Networking/Networking.hpp"
#include "Classes/Networking/NorvalixNetworkingError.hpp"
#include "platform/dispatch/Dispatch.hpp"

namespace norvalix {

void Networking::dismissNotification(const std::string&) {}

void Networking::hasWebNotes(std::function<void(bool hasNotes)> completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false); });
}

void Networking::getSolutionSteps(const std::string&, bool, SolutionOrigin, bool, StepsBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false, false, std::nullopt); });
}

void Networking::querySuggestions(const std::string&, SuggestionsBlock completionHandler) {
    platform::DispatchQueue::main().async([completionHandler] { completionHandler(false, std::nullopt); });
}

void Networking::verify(const std::string&, const std::string&, SolutionOrigin, VerifyBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false, std::nullopt); });
}

std::optional<StepsMetadataParse> Networking::parseJsonSteps(const std::string&) { return std::nullopt; }

platform::Task<std::string> Networking::requestImage(const std::string&, long long) {
    return platform::Task<std::string>::fromError(NorvalixNetworkingError::internalRequestFailure().asError());
}

void Networking::getPlotInfo(const std::string&, bool, StepsBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false, false, std::nullopt); });
}

}  // namespace norvalix
