// The usage-log endpoints. Not built yet: the logs send nothing and the cached-steps log fails
// on the main queue, so the client links and callers see a plain failure.
#include "Classes/Networking/Networking.hpp"
#include "platform/dispatch/Dispatch.hpp"

namespace norvalix {

void Networking::sendDetailedLog(LogActivityType, const std::string&, const Text&, const Text&, long long, bool, bool) {}

void Networking::sendDetailedLogExtraFields(LogActivityType, const std::string&, const Text&, const Text&, const Text&,
                                            const Text&, const Text&, long long, bool, bool) {}

void Networking::logCachedSteps(const std::string&, const Text&, bool, SuccessBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false); });
}

void Networking::logCameraEvent(const std::string&, const std::string&, const std::string&, double, bool) {}

}  // namespace norvalix
