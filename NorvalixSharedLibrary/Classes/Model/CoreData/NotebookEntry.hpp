#pragma once
// One saved problem of the notebook: the store's "NotebookEntry" entity. The merge of the
// service's list writes it, the background caching adds its solution steps, and the notebook
// screens read it. Every accessor may yield no value.
//
// Threads and ownership: those of platform::ManagedObject. Objects belong to the store's context
// (DataController); reading is safe from any thread (an attribute not yet loaded is read through
// the context's queue), writes and relationship changes run on that queue. `setTags` must be
// called on the context's queue, inside the caller's performAndWait block.
#include "platform/foundation/Date.hpp"
#include "platform/store/FetchRequest.hpp"
#include "platform/store/ManagedObject.hpp"
#include "platform/store/ManagedObjectContext.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class CrashReporterType;
class NotebookEntryTag;

class NotebookEntry : public platform::ManagedObject {
public:
    static constexpr const char* EntityName = "NotebookEntry";

    explicit NotebookEntry(const platform::ManagedObjectConstruction& construction) : ManagedObject(construction) {}

    // A new request for every note.
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(EntityName); }

    std::optional<std::string> graph() const { return text("graph"); }
    void setGraph(const std::optional<std::string>& value) { setText("graph", value); }
    std::optional<bool> isFavorite() const { return value("isFavorite").asBool(); }
    void setIsFavorite(std::optional<bool> value);
    std::optional<platform::Date> lastCached() const { return value("lastCached").asDate(); }
    void setLastCached(std::optional<platform::Date> value);
    std::optional<platform::Date> lastChange() const { return value("lastChange").asDate(); }
    void setLastChange(std::optional<platform::Date> value);
    std::optional<std::string> notes() const { return text("notes"); }
    void setNotes(const std::optional<std::string>& value) { setText("notes", value); }
    std::optional<std::string> problem() const { return text("problem"); }
    void setProblem(const std::optional<std::string>& value) { setText("problem", value); }
    std::optional<std::string> remoteID() const { return text("remoteID"); }
    void setRemoteID(const std::optional<std::string>& value) { setText("remoteID", value); }
    std::optional<std::string> savedFrom() const { return text("savedFrom"); }
    void setSavedFrom(const std::optional<std::string>& value) { setText("savedFrom", value); }
    std::optional<std::string> stepsData() const { return text("stepsData"); }
    void setStepsData(const std::optional<std::string>& value) { setText("stepsData", value); }
    std::optional<std::string> topic() const { return text("topic"); }
    void setTopic(const std::optional<std::string>& value) { setText("topic", value); }
    std::optional<std::string> url() const { return text("url"); }
    void setUrl(const std::optional<std::string>& value) { setText("url", value); }

    // The note's tags, an unordered set (the store's order).
    std::vector<std::shared_ptr<NotebookEntryTag>> tags() const;
    void addTagsObject(const std::shared_ptr<NotebookEntryTag>& tag);
    // Takes the tag off this note; the tag itself stays in the store.
    void removeTagsObject(const std::shared_ptr<NotebookEntryTag>& tag);

    // The texts of the note's tags in the set's order; tags without a text are skipped.
    std::vector<std::string> tagStrings() const;

    // Adds one tag per non-empty text, reusing the first stored (or unsaved) tag with that text
    // or inserting a new one; never removes a tag and never saves. No list: nothing happens. A
    // failed lookup is recorded, printed, and that text skipped. Context queue only.
    void setTags(const std::optional<std::vector<std::string>>& tags, platform::ManagedObjectContext& context,
                 CrashReporterType& crashReporter);

private:
    std::optional<std::string> text(const char* key) const { return value(key).asString(); }
    void setText(const char* key, const std::optional<std::string>& text) {
        setValue(key, text ? platform::Value(*text) : platform::Value());
    }
};

}  // namespace norvalix
