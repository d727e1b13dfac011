/*
 * Reads and writes the notebook's notes and tags through one store context, with each fetch, count
 * and save inside a performAndWait block. A failed store call goes to report(), and the method
 * then returns its empty result (nullopt, an empty list or -1) instead of throwing. Background
 * caching runs as a loop across two methods: nextEntryToCache() names a note that lacks steps, and
 * updateProblemWithSteps() stores them. Both rely on cachedStepsCount_, a kept count that is valid
 * just while the context's change count equals the one stored beside it. Filters meet the store
 * twice: blankFilter() gathers the selectable keys, and entries() applies the predicate of the
 * finished selection.
 */
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/CoreData/NotebookEntryTag.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/Support/IApplication.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/store/Prefetch.hpp"

#include <utility>

namespace norvalix {

namespace {

// Takes the time zone in force when the repository is constructed. A pattern that cannot be used
// stops the program here, so the formatter member always holds a usable value.
platform::DateFormatter makeNoteDateFormatter() {
    auto formatter = platform::DateFormatter::makeInCurrentTimeZone("MMM dd, yyyy hh:mm:ss a");
    if (!formatter) platform::fatalError("NotebookEntryRepository: the note date pattern cannot be used");
    return std::move(*formatter);
}

// Predicates whose texts the store fixes; a format that does not parse is a programming error.
platform::Predicate predicate(std::string_view format, std::vector<platform::Value> arguments = {}) {
    // Arguments are bound to the %@ places in order, so a format without such places is called
    // with the default empty list.
    auto parsed = platform::Predicate::parse(format, std::move(arguments));
    if (!parsed) platform::fatalError("NotebookEntryRepository: " + parsed.error().description());
    return std::move(parsed).value();
}

// Gives null when the object is not a NotebookEntry, so callers test the result before using it.
std::shared_ptr<NotebookEntry> asEntry(const platform::ManagedObjectPtr& object) {
    return std::dynamic_pointer_cast<NotebookEntry>(object);
}

// "problem == %@" with the problem bound, built without parsing (the caching pass asks for one
// per note).
platform::Predicate problemIs(const std::string& problem) {
    // The problem text travels as a bound value, so quotes, percent signs or words such as AND
    // inside it are compared literally and never read as predicate syntax.
    return platform::Predicate::compare("problem", platform::Predicate::Operator::equalTo, platform::Value(problem));
}

}  // namespace

// Members initialise in the order the class declares them, and cachedStepsPredicate_ is parsed
// from cachedStepsPredicateText_, so the text must stay declared before it. The next-note
// predicate needs both halves: a note lacking either its steps or its caching date qualifies,
// unless it was saved from the graphing calculator.
NotebookEntryRepository::NotebookEntryRepository(platform::ManagedObjectContext& managedObjectContext, IApplication& application)
    : context_(managedObjectContext),
      dateFormatter_(makeNoteDateFormatter()),
      application_(application),
      // Parsed once: the caching pass asks for the next note (and the cache limit) at every step.
      nextToCachePredicate_(platform::Predicate::andOf(
          {predicate("(stepsData == nil) OR (lastCached == nil)"), predicate("savedFrom != %@", {GraphingCalculator})})),
      cachedStepsPredicateText_("stepsData != nil"),
      cachedStepsPredicate_(predicate(cachedStepsPredicateText_)) {}

// The description is appended directly, so callers end their message with a colon and a space.
void NotebookEntryRepository::report(const std::string& message, const platform::Error& error) {
    application_.crashReporter().recordError(error);
    platform::consolePrint(message + error.description());
}

// insertNotebookEntries and its two steps: NotebookEntryRepository+Merge.cpp.

std::optional<std::string> NotebookEntryRepository::nextEntryToCache() {
    // Filled from inside the block by reference. It stays empty when the limit is exceeded, the
    // fetch fails or no note is waiting, and the caller cannot tell these cases apart.
    std::optional<std::string> problem;
    context_.performAndWait([&] {
        // This lookup opens its own block inside the current one, so limit and fetch see the same
        // state of the context. A failed count also ends the method here.
        if (exceededMaximumCachedEntries()) return;
        // Only the problem text is read: one value of one row, no object made for it.
        platform::FetchRequest request = NotebookEntry::fetchRequest();
        request.fetchLimit = 1;
        // Newest change first, together with the limit of one, picks the most recently changed
        // note that still needs caching.
        request.sortDescriptors = {{"lastChange", false}};
        request.predicate = nextToCachePredicate_;
        request.resultType = platform::FetchRequestResultType::dictionary;
        request.propertiesToFetch = {"problem"};
        auto found = context_.execute(request);
        if (!found) {
            report("Could not fetch notebook entries: ", found.error());
            return;
        }
        // No row means that nothing is left to cache, which is a normal end of the loop and is not
        // reported.
        if (found->dictionaries.empty()) return;
        auto text = found->dictionaries.front().find("problem");
        if (text != found->dictionaries.front().end()) problem = text->second.asString();
    });
    return problem;
}

// Stores the same steps and caching date on each note with this problem, then saves once. Setting
// both fields takes the notes out of the next-note predicate; if either stayed nil,
// nextEntryToCache() could hand out the same problem again.
void NotebookEntryRepository::updateProblemWithSteps(const std::string& problem, const std::string& steps) {
    context_.performAndWait([&] {
        const std::string message = "Could not fetch or save notebook entry to update for " + problem + ": ";
        // Only whether each match already held steps is read; the values written need no others.
        platform::FetchRequest request = NotebookEntry::fetchRequest();
        // No fetch limit is set, because several notes may share one problem text and all of them
        // receive the steps.
        request.predicate = problemIs(problem);
        request.propertiesToFetch = {"stepsData"};
        auto found = context_.execute(request);
        if (!found) {
            report(message, found.error());
            return;
        }
        // Whether the kept count of cached notes is still exact before these changes.
        const bool countKnown = cachedStepsCount_ && cachedStepsCount_->atChange == context_.changeCount();
        // Counts the matches that go from no steps to steps. With a kept count of 40 and three
        // matches, one of which already holds steps, this becomes 2 and the kept count becomes 42.
        std::int64_t newlyCached = 0;
        // Read once, so notes updated together carry the same caching date.
        const platform::Date now = platform::Date::now();
        for (const auto& object : found->objects) {
            if (auto entry = asEntry(object)) {
                // Has to be tested before setStepsData, which would hide whether the note held
                // steps earlier.
                if (!entry->stepsData()) ++newlyCached;
                entry->setStepsData(steps);
                entry->setLastCached(now);
            }
        }
        // The change count is read again here, after the setters, so that the adjusted number is
        // stamped with the state it describes. With the earlier stamp, the repository's own edits
        // would make the number look outdated and force a recount for the next note.
        if (countKnown) {
            cachedStepsCount_ = CachedStepsCount{context_.changeCount(), cachedStepsCount_->count + newlyCached};
        } else {
            // The kept number was missing or older than the context, so adding to it would give a
            // wrong total; dropping it makes the next lookup count afresh.
            cachedStepsCount_.reset();
        }
        // Saved even without a match: that writes what other operations left pending.
        if (auto error = context_.save()) report(message, *error);
    });
}

// Returns the stored values as a dictionary, detached from any managed object. Nullopt stands for
// both no match and a failed fetch. No sort order is set, so when several notes share the problem,
// which one is returned is left to the store.
std::optional<platform::Value::Dictionary> NotebookEntryRepository::getNotebookEntry(const std::string& problem) {
    std::optional<platform::Value::Dictionary> entry;
    context_.performAndWait([&] {
        platform::FetchRequest request = NotebookEntry::fetchRequest();
        request.predicate = problemIs(problem);
        request.resultType = platform::FetchRequestResultType::dictionary;
        request.fetchLimit = 1;
        auto found = context_.execute(request);
        if (!found) {
            report("Could not determine if problem exists: ", found.error());
            return;
        }
        // The row is moved out, which is fine because the fetch result is dropped right after.
        if (!found->dictionaries.empty()) entry = std::move(found->dictionaries.front());
    });
    return entry;
}

void NotebookEntryRepository::clearAll(const std::string& entityName) {
    context_.performAndWait([&] {
        const std::string message = "Could not delete all " + entityName + ": ";
        platform::FetchRequest request(entityName);
        // Deleting needs just the objects' identity, so their values are not loaded.
        request.includesPropertyValues = false;
        auto found = context_.execute(request);
        if (!found) {
            report(message, found.error());
            return;
        }
        for (const auto& object : found->objects) context_.deleteObject(object);
        // One save follows all the deletions, so the entity is cleared in a single write instead
        // of one per object.
        if (auto error = context_.save()) report(message, *error);
    });
}

// Two independent passes, each with its own block and save: a failure with the notes is reported
// and the tags are still attempted.
void NotebookEntryRepository::clear() {
    clearAll(NotebookEntry::EntityName);
    clearAll(NotebookEntryTag::EntityName);
}

// Sets the flag on the first match; further notes with the same problem keep theirs.
void NotebookEntryRepository::updateProblem(const std::string& query, bool favorite) {
    context_.performAndWait([&] {
        const std::string message = "Could not fetch notebook entry to update favorite for " + query + ": ";
        platform::FetchRequest request = NotebookEntry::fetchRequest();
        request.predicate = problemIs(query);
        auto found = context_.execute(request);
        if (!found) {
            report(message, found.error());
            return;
        }
        // Without a match the method leaves before saving, so pending changes stay pending, unlike
        // in updateProblemWithSteps().
        if (found->objects.empty()) return;
        if (auto entry = asEntry(found->objects.front())) entry->setIsFavorite(favorite);
        if (auto error = context_.save()) report(message, *error);
    });
}

// Marks all the given notes for deletion, then saves once. An empty list still saves, which writes
// whatever the context has pending.
void NotebookEntryRepository::removeNotes(const std::vector<std::shared_ptr<NotebookEntry>>& notes) {
    context_.performAndWait([&] {
        for (const auto& note : notes) context_.deleteObject(note);
        if (auto error = context_.save()) report("Could not remove selective notes from notebook: ", *error);
    });
}

std::int64_t NotebookEntryRepository::count(const std::optional<std::string>& predicateText) {
    // Stays -1 unless the count succeeds, which lets callers tell a failure from an empty
    // notebook.
    std::int64_t result = -1;
    context_.performAndWait([&] {
        platform::FetchRequest request = NotebookEntry::fetchRequest();
        request.resultType = platform::FetchRequestResultType::count;
        if (predicateText) {
            // The caching pass always sends the same text, so comparing strings replaces parsing
            // it again. Any other text is parsed on the spot, and one that does not parse stops
            // the program.
            request.predicate = *predicateText == cachedStepsPredicateText_ ? cachedStepsPredicate_ : predicate(*predicateText);
        }
        auto counted = context_.count(request);
        if (!counted) report("Could not count notebook entries: ", counted.error());
        else result = *counted;
        platform::consolePrint("Count found " + std::to_string(result) + " notes.");
    });
    return result;
}

std::int64_t NotebookEntryRepository::noteCount() { return count(std::nullopt); }

// Returns the matching notes, most recently changed first. A failed fetch gives an empty list,
// just like a filter that matches nothing.
std::vector<std::shared_ptr<NotebookEntry>> NotebookEntryRepository::entries(const Filter& forFilter) {
    std::vector<std::shared_ptr<NotebookEntry>> notes;
    // Holds nothing when the filter selects nothing, and the request then covers every note.
    std::optional<platform::Predicate> filterPredicate = forFilter.predicate();
    // The list's fields, and the others its rows draw (where the note was saved from, its graph
    // and its tags): the screen reads all of them for every note, so they come in this one read
    // instead of one read per note.
    std::vector<std::string> fields = notebookRequiredFields();
    fields.insert(fields.end(), {"savedFrom", "graph"});
    context_.performAndWait([&] {
        platform::FetchRequest request = NotebookEntry::fetchRequest();
        request.sortDescriptors = {{"lastChange", false}};
        request.propertiesToFetch = std::move(fields);
        request.predicate = std::move(filterPredicate);
        auto found = context_.execute(request);
        if (!found) {
            report("Could not fetch notebook entries: ", found.error());
            return;
        }
        // Without the tags the list still shows: each note then reads its own.
        if (auto error = platform::prefetchRelationship(found->objects, "tags")) report("Could not fetch notebook entry tags: ", *error);
        notes.reserve(found->objects.size());
        for (const auto& object : found->objects) {
            // Objects of another type are skipped, so the list never holds a null note.
            if (auto entry = asEntry(object)) notes.push_back(std::move(entry));
        }
    });
    return notes;
}

// The comparison is strict: a count of 20000 still gives false and 20001 gives true.
bool NotebookEntryRepository::exceededMaximumCachedEntries() {
    // A failed count (-1) reads as the largest unsigned number, so caching stops.
    return static_cast<std::uint64_t>(cachedStepsCount()) > static_cast<std::uint64_t>(maximumEntryCountHardLimit);
}

// Answers from the kept number while the change count still matches, otherwise counts and keeps
// the new number. Any change to the context that updateProblemWithSteps() did not account for
// therefore leads to a recount.
std::int64_t NotebookEntryRepository::cachedStepsCount() {
    std::int64_t result = -1;
    context_.performAndWait([&] {
        if (cachedStepsCount_ && cachedStepsCount_->atChange == context_.changeCount()) {
            result = cachedStepsCount_->count;
            platform::consolePrint("Count found " + std::to_string(result) + " notes.");
            return;
        }
        result = count(cachedStepsPredicateText_);
        if (result < 0) {
            cachedStepsCount_.reset();  // a failure is asked again next time
        } else {
            // The count and its stamp are taken within one block, so no other block on the
            // context's queue can slip a change between them.
            cachedStepsCount_ = CachedStepsCount{context_.changeCount(), result};
        }
    });
    return result;
}

std::vector<std::string> NotebookEntryRepository::notebookRequiredFields() { return {"problem", "isFavorite", "remoteID", "notes"}; }

std::vector<std::string> NotebookEntryRepository::allTags() {
    return fetchTexts(NotebookEntryTag::fetchRequest(), "tagText");
}

std::vector<std::string> NotebookEntryRepository::allTopics() {
    // Each note's topic in the store's order, so a topic repeats once per note; read as values,
    // without making an object of every note (a notebook of 20,000 notes would make as many
    // each time a notebook screen is made).
    std::vector<std::string> texts;
    platform::FetchRequest request = NotebookEntry::fetchRequest();
    request.propertiesToFetch = {"topic"};
    request.resultType = platform::FetchRequestResultType::dictionary;
    context_.performAndWait([&] {
        auto found = context_.execute(request);
        if (!found) {
            report("Could not fetch notebook entries: ", found.error());
            return;
        }
        for (const auto& row : found->dictionaries) {
            const auto topic = row.find("topic");
            if (topic == row.end()) continue;
            // The pointer refers into the row, so the text is copied out. A topic that is missing
            // or is not text adds nothing.
            if (const std::string* text = topic->second.stringIf()) texts.push_back(*text);
        }
    });
    return texts;
}

// Takes the request by value, so narrowing it to one property does not alter the caller's copy.
std::vector<std::string> NotebookEntryRepository::fetchTexts(platform::FetchRequest request, const std::string& key) {
    std::vector<std::string> texts;
    request.propertiesToFetch = {key};
    request.returnsDistinctResults = true;
    context_.performAndWait([&] {
        auto found = context_.execute(request);
        if (!found) {
            report("Could not fetch notebook entries: ", found.error());
            return;
        }
        for (const auto& object : found->objects) {
            if (auto text = object->value(key).asString()) texts.push_back(std::move(*text));
        }
    });
    return texts;
}

// Each known key becomes a map entry set to false, so repeats collapse: 300 notes on one topic
// give one row. If a fetch fails, its section is left empty and the filter is still returned.
std::shared_ptr<Filter> NotebookEntryRepository::blankFilter() {
    auto filter = std::make_shared<Filter>();
    for (const std::string& tag : allTags()) filter->tagFilter().dict[tag] = false;
    for (const std::string& topic : allTopics()) filter->topicFilter().dict[topic] = false;
    // These are the same texts that the filter's predicate compares with savedFrom, so a change in
    // one must follow in the other.
    for (const char* type : {Solutions, Practice, GraphingCalculator}) filter->typeFilter().dict[type] = false;
    return filter;
}

// Reads the tag texts from whole tag objects, without narrowing the fetched properties as
// fetchTexts() does, and skips tags without a text.
std::vector<std::string> NotebookEntryRepository::allTagStrings() {
    std::vector<std::string> texts;
    context_.performAndWait([&] {
        platform::FetchRequest request = NotebookEntryTag::fetchRequest();
        request.returnsDistinctResults = true;
        auto found = context_.execute(request);
        if (!found) {
            report("Could not fetch entry tags: ", found.error());
            return;
        }
        for (const auto& object : found->objects) {
            if (auto text = object->value("tagText").asString()) texts.push_back(std::move(*text));
        }
    });
    return texts;
}

}  // namespace norvalix
