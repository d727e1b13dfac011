// The recognition upload. Not built yet: it fails on the main queue with the not-answered
// outcome, so the client links and callers see a plain failure.
#include "Classes/Networking/Networking.hpp"
#include "platform/dispatch/Dispatch.hpp"

namespace norvalix {

void Networking::sendOCRRequest(const std::vector<std::uint8_t>&, const std::string&, long long,
                                OCRBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] {
        completionBlock(false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    });
}

}  // namespace norvalix
