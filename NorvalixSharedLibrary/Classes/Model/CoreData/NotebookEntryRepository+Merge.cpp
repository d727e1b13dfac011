// The two steps of the merge of the service's notebook into the store (insertNotebookEntries).
// Not written yet: until the merge lands, a merge stops the process rather than silently leaving
// the store as it was.
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"

#include "platform/foundation/Console.hpp"

namespace norvalix {

void NotebookEntryRepository::addAndUpdateExistingNotebookEntries(const std::vector<nlohmann::json>& /*existingEntries*/) {
    platform::fatalError("NotebookEntryRepository: the merge of the service's notebook is not built yet");
}

void NotebookEntryRepository::removeDeletedNotebookEntries(const std::vector<nlohmann::json>& /*existingEntries*/) {
    platform::fatalError("NotebookEntryRepository: the merge of the service's notebook is not built yet");
}

}  // namespace norvalix
