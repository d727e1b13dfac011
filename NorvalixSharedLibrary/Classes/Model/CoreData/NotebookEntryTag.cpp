/*
 * Maps a tag's text and its notes onto the stored values of the managed object, without keeping
 * any copy.
 */
#include "Classes/Model/CoreData/NotebookEntryTag.hpp"

#include "Classes/Model/CoreData/NotebookEntry.hpp"

namespace norvalix {

std::optional<std::string> NotebookEntryTag::tagText() const { return value("tagText").asString(); }

void NotebookEntryTag::setTagText(const std::optional<std::string>& text) {
    // Nullopt is written as an empty Value, which clears the stored text.
    setValue("tagText", text ? platform::Value(*text) : platform::Value());
}

std::vector<std::shared_ptr<NotebookEntry>> NotebookEntryTag::entries() const {
    std::vector<std::shared_ptr<NotebookEntry>> notes;
    for (auto& object : relatedObjects("entries")) {
        // Related objects that are not notes are dropped.
        if (auto note = std::dynamic_pointer_cast<NotebookEntry>(object)) notes.push_back(std::move(note));
    }
    return notes;
}

}  // namespace norvalix
