#pragma once
// One distinct tag text of the notebook, shared by every note that carries it: the store's
// "NotebookEntryTag" entity. Deleting a tag removes it from its notes and deletes nothing else.
//
// Threads and ownership: those of platform::ManagedObject. Reading is safe from any thread;
// writes and relationship changes run on the store's context queue.
#include "platform/store/FetchRequest.hpp"
#include "platform/store/ManagedObject.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class NotebookEntry;

class NotebookEntryTag : public platform::ManagedObject {
public:
    static constexpr const char* EntityName = "NotebookEntryTag";

    explicit NotebookEntryTag(const platform::ManagedObjectConstruction& construction) : ManagedObject(construction) {}

    // A new request for every tag.
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(EntityName); }

    std::optional<std::string> tagText() const;
    void setTagText(const std::optional<std::string>& text);
    // The notes that carry the tag, in the store's order.
    std::vector<std::shared_ptr<NotebookEntry>> entries() const;
};

}  // namespace norvalix
