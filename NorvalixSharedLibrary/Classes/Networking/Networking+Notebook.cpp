// The notebook and shared-list endpoints. Not built yet: every operation fails on the main
// queue, so the client links and callers see a plain failure.
#include "Classes/Networking/Networking.hpp"
#include "Classes/Networking/NorvalixNetworkingError.hpp"
#include "platform/dispatch/Dispatch.hpp"

namespace norvalix {
namespace {

void failLater(NetworkingType::SuccessBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false); });
}

platform::Task<void> failedTask() {
    return platform::Task<void>::fromError(NorvalixNetworkingError::internalRequestFailure().asError());
}

}  // namespace

void Networking::getNotebookEntries(EntriesBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false, nlohmann::json::array()); });
}

void Networking::savePreviewNotes(const std::string&, SuccessBlock completionBlock) { failLater(completionBlock); }

void Networking::loadPreviewNotes(const std::string&, PreviewBlock completionBlock) {
    platform::DispatchQueue::main().async(
        [completionBlock] { completionBlock(false, false, std::nullopt, std::nullopt); });
}

void Networking::saveNote(const std::string&, const std::string&, const std::string&, const std::string&,
                          SuccessBlock completionBlock) {
    failLater(completionBlock);
}

void Networking::saveGraph(const Text&, const std::string&, GraphBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false, std::nullopt, std::nullopt); });
}

void Networking::removeNotes(const std::vector<std::string>&, SuccessBlock completionBlock) {
    failLater(completionBlock);
}

void Networking::removeNote(const std::string&, SuccessBlock completionBlock) { failLater(completionBlock); }

void Networking::updateNote(bool, const std::string&, SuccessBlock completionBlock) { failLater(completionBlock); }

void Networking::updateNote(const std::string&, const std::string&, SuccessBlock completionBlock) {
    failLater(completionBlock);
}

platform::Task<void> Networking::updateNote(const Tags&, const Tags&, const Tags&, const std::string&) {
    return failedTask();
}

platform::Task<void> Networking::clearNotebook() { return failedTask(); }

}  // namespace norvalix
