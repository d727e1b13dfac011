/*
 * Converts between a note's typed C++ values and the store's generic attributes and tag
 * relationship. Scalar setters wrap an optional in a platform::Value, while tag reads follow the
 * relationship and downcast what it holds. setTags goes the other way: it looks each text up in
 * the given context, inserts a tag when none is found, and links the result to this note.
 */
#include "Classes/Model/CoreData/NotebookEntry.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Model/CoreData/NotebookEntryTag.hpp"
#include "platform/foundation/Console.hpp"

namespace norvalix {

// No value is written as an empty Value, which keeps "not set" distinct from a stored false.
void NotebookEntry::setIsFavorite(std::optional<bool> value) {
    setValue("isFavorite", value ? platform::Value(*value) : platform::Value());
}

void NotebookEntry::setLastCached(std::optional<platform::Date> value) {
    setValue("lastCached", value ? platform::Value(*value) : platform::Value());
}

void NotebookEntry::setLastChange(std::optional<platform::Date> value) {
    setValue("lastChange", value ? platform::Value(*value) : platform::Value());
}

std::vector<std::shared_ptr<NotebookEntryTag>> NotebookEntry::tags() const {
    std::vector<std::shared_ptr<NotebookEntryTag>> tags;
    for (auto& object : relatedObjects("tags")) {
        // An object of another class casts to null and is left out, so tagStrings can dereference
        // every element unchecked.
        if (auto tag = std::dynamic_pointer_cast<NotebookEntryTag>(object)) tags.push_back(std::move(tag));
    }
    return tags;
}

void NotebookEntry::addTagsObject(const std::shared_ptr<NotebookEntryTag>& tag) { addRelated("tags", tag); }

void NotebookEntry::removeTagsObject(const std::shared_ptr<NotebookEntryTag>& tag) { removeRelated("tags", tag); }

std::vector<std::string> NotebookEntry::tagStrings() const {
    std::vector<std::string> texts;
    for (const auto& tag : tags()) {
        if (auto text = tag->tagText()) texts.push_back(std::move(*text));
    }
    return texts;
}

void NotebookEntry::setTags(const std::optional<std::vector<std::string>>& tags, platform::ManagedObjectContext& context,
                            CrashReporterType& crashReporter) {
    if (!tags) return;
    for (const std::string& text : *tags) {
        if (text.empty()) continue;
        platform::FetchRequest request = NotebookEntryTag::fetchRequest();
        request.predicate = platform::Predicate::compare("tagText", platform::Predicate::Operator::equalTo, text);
        // The fetch sees tags inserted earlier in the same unsaved batch, so a repeated text
        // reuses one tag object.
        auto found = context.execute(request);
        if (!found) {
            crashReporter.recordError(found.error());
            platform::consolePrint("Could not fetch existing notebook entry tags for '" + text + "': " +
                                   found.error().description());
            // One failed lookup costs only its own text; tags linked earlier in the loop stay.
            continue;
        }
        std::shared_ptr<NotebookEntryTag> tag;
        if (!found->objects.empty()) tag = std::dynamic_pointer_cast<NotebookEntryTag>(found->objects.front());
        if (!tag) {
            tag = std::dynamic_pointer_cast<NotebookEntryTag>(context.insertNewObject(NotebookEntryTag::EntityName));
            // The text is set before the next lookup, which matches on it: for {"a", "", "a"} the
            // first pass inserts a tag, the second is skipped and the third finds that tag.
            tag->setTagText(text);
        }
        addTagsObject(tag);
    }
}

}  // namespace norvalix
