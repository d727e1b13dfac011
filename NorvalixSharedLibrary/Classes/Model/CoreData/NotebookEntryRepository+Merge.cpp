// The merge of the service's notebook list into the store (insertNotebookEntries): new notes are
// inserted, stored notes are updated by their remote id, every tag is rebuilt from the list and
// the notes the list no longer holds are deleted. It never reports failure to its caller: each
// failure is recorded with the crash reporter and printed, and the merge goes on.
//
// Threads: called from the synchronisation job's background queue; the work runs in two
// performAndWait blocks on the store's context, so any other store operation may run between
// them but never inside one.
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/CoreData/NotebookEntryTag.hpp"
#include "Classes/Support/IApplication.hpp"
#include "platform/foundation/Console.hpp"

#include <utility>

namespace norvalix {

namespace {

using nlohmann::json;

// The value under `key`, or null when the record has no such key (or is not an object).
const json* member(const json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const json& record, const char* key) {
    const json* value = member(record, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// How a value appears in the line about a record that cannot be merged: its JSON text (a string
// shows with its quotes, so "" and a missing key look different) or the word nil for a key the
// record does not have. Invalid UTF-8 is replaced, so writing the line cannot fail.
std::string debugForm(const json& record, const char* key) {
    const json* value = member(record, key);
    if (value == nullptr) return "nil";
    return value->dump(-1, ' ', false, json::error_handler_t::replace);
}

// The compact JSON text of a graph object; nothing for any other value, or when the writer
// refuses the object (text that is not UTF-8), since a half-written graph is of no use.
std::optional<std::string> graphText(const json& record) {
    const json* value = member(record, "graph");
    if (value == nullptr || !value->is_object()) return std::nullopt;
    try {
        return value->dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// The tag texts, only when the value is an array made of strings alone.
std::optional<std::vector<std::string>> tagTexts(const json& record) {
    const json* value = member(record, "tags");
    if (value == nullptr || !value->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const json& item : *value) {
        if (!item.is_string()) return std::nullopt;
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// A record's values once its required keys were found.
struct ServerNote {
    std::string remoteID;
    std::string problem;
    std::string savedFrom;
    std::string dateText;
    bool isFavorite = false;
    std::optional<std::string> topic;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    std::optional<std::string> graph;
    std::optional<std::vector<std::string>> tags;
};

std::optional<ServerNote> readRequired(const json& record) {
    std::optional<std::string> remoteID = stringMember(record, "_id");
    std::optional<std::string> problem = stringMember(record, "problem");
    std::optional<std::string> savedFrom = stringMember(record, "savedFrom");
    std::optional<std::string> dateText = stringMember(record, "lastChange");
    if (!dateText) dateText = stringMember(record, "date");
    if (!remoteID || !problem || !savedFrom || !dateText) return std::nullopt;
    ServerNote note;
    note.remoteID = std::move(*remoteID);
    note.problem = std::move(*problem);
    note.savedFrom = std::move(*savedFrom);
    note.dateText = std::move(*dateText);
    return note;
}

void readOptional(const json& record, ServerNote& note) {
    const json* favorite = member(record, "isFavorite");
    note.isFavorite = favorite != nullptr && favorite->is_boolean() && favorite->get<bool>();
    note.topic = stringMember(record, "topic");
    note.notes = stringMember(record, "notes");
    note.url = stringMember(record, "url");
    note.graph = graphText(record);
    note.tags = tagTexts(record);
}

// The fields that both an insert and an update write; absent optional values clear what was
// stored.
void writeCommonFields(NotebookEntry& entry, const ServerNote& note, platform::Date lastChange) {
    entry.setLastChange(lastChange);
    entry.setIsFavorite(note.isFavorite);
    entry.setSavedFrom(note.savedFrom);
    entry.setTopic(note.topic);
    entry.setNotes(note.notes);
    entry.setGraph(note.graph);
    entry.setUrl(note.url);
}

}  // namespace

void NotebookEntryRepository::insertNotebookEntries(const std::vector<nlohmann::json>& entries) {
    platform::consolePrint("Got " + std::to_string(entries.size()) + " notebook entries from server.");
    addAndUpdateExistingNotebookEntries(entries);
    removeDeletedNotebookEntries(entries);
    platform::consolePrint("Completed refreshing entries in database.");
}

void NotebookEntryRepository::addAndUpdateExistingNotebookEntries(const std::vector<nlohmann::json>& existingEntries) {
    context_.performAndWait([&] {
        // Nests a block of its own; from here every note is without tags until its record is
        // merged.
        clearAll(NotebookEntryTag::EntityName);
        for (const nlohmann::json& record : existingEntries) mergeNotebookEntry(record);
    });
}

void NotebookEntryRepository::mergeNotebookEntry(const nlohmann::json& record) {
    std::optional<ServerNote> note = readRequired(record);
    if (!note) {
        platform::consolePrint("Item could not be processed!! ID: " + debugForm(record, "_id") +
                               " Problem: " + debugForm(record, "problem") +
                               " lastChange: " + debugForm(record, "lastChange") + " Date: " + debugForm(record, "date"));
        return;
    }
    readOptional(record, *note);
    std::optional<platform::Date> lastChange = dateFormatter_.parse(note->dateText);
    if (!lastChange) {
        platform::consolePrint("Date was in wrong format: " + note->dateText);
        return;
    }

    const std::string message = "Could not insert notebook entries: ";
    platform::StoreResult<platform::Predicate> byRemoteID = platform::Predicate::parse("remoteID == %@", {note->remoteID});
    if (!byRemoteID) {
        report(message, byRemoteID.error());
        return;
    }
    platform::FetchRequest request = NotebookEntry::fetchRequest();
    request.predicate = std::move(byRemoteID).value();
    auto found = context_.execute(request);
    if (!found) {
        report(message, found.error());
        return;
    }

    std::vector<std::shared_ptr<NotebookEntry>> targets;
    if (found->objects.empty()) {
        auto entry = std::dynamic_pointer_cast<NotebookEntry>(context_.insertNewObject(NotebookEntry::EntityName));
        entry->setRemoteID(note->remoteID);
        entry->setProblem(note->problem);
        targets.push_back(std::move(entry));
    } else {
        // Problem text, remote id and cached steps stay as stored.
        for (const auto& object : found->objects) {
            if (auto entry = std::dynamic_pointer_cast<NotebookEntry>(object)) targets.push_back(std::move(entry));
        }
    }
    for (const auto& entry : targets) {
        writeCommonFields(*entry, *note, *lastChange);
        entry->setTags(note->tags, context_, application_.crashReporter());
    }
    // Each record is saved on its own; a failed save leaves its changes pending for the next.
    if (auto error = context_.save()) report(message, *error);
}

void NotebookEntryRepository::removeDeletedNotebookEntries(const std::vector<nlohmann::json>& existingEntries) {
    // A record without a string id adds "", so a note stored under "" survives while a note
    // without any remote id never matches the list and is deleted.
    platform::Value::Array ids;
    ids.reserve(existingEntries.size());
    for (const nlohmann::json& record : existingEntries) ids.emplace_back(stringMember(record, "_id").value_or(std::string()));

    context_.performAndWait([&] {
        const std::string message = "Could not fetch notebook entries for deletion: ";
        // The list is one argument, a Value of kind array: braces around the Array alone would
        // be read by some compilers as the argument list itself.
        platform::StoreResult<platform::Predicate> missing =
            platform::Predicate::parse("NOT (remoteID IN %@)", {platform::Value(std::move(ids))});
        if (!missing) {
            report(message, missing.error());
            return;
        }
        platform::FetchRequest request = NotebookEntry::fetchRequest();
        request.predicate = std::move(missing).value();
        // Only deleted: no attribute is needed.
        request.includesPropertyValues = false;
        auto found = context_.execute(request);
        if (!found) {
            report(message, found.error());
            return;
        }
        platform::consolePrint("Found " + std::to_string(found->objects.size()) + " entries to delete.");
        for (const auto& object : found->objects) context_.deleteObject(object);
        if (auto error = context_.save()) report(message, *error);
    });
}

}  // namespace norvalix
