/*
 * Sends query reports through the networking service and keeps the failed ones in a queue that is
 * mirrored in the user defaults. A resend works as a chain: one report leaves the queue and is
 * sent, its success starts the next, and a failure puts it at the back and ends the chain. The
 * stored queue is read once per logger and before any change to the queue, because each save
 * rewrites the whole array. No lock is taken here, so calls and completions must not overlap.
 */
#include "Classes/Support/Logger.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Value.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace norvalix {
namespace {

// The stored queue when it is an array of dictionaries from text to text; nothing otherwise.
std::optional<std::vector<std::map<std::string, std::string>>> storedDictionaries(const platform::Value& value) {
    // All or nothing: one element that is not a dictionary, or one entry that is not a text, makes
    // the whole result nothing. An empty array is valid and gives an empty list.
    const platform::Value::Array* array = value.arrayIf();
    if (array == nullptr) return std::nullopt;
    std::vector<std::map<std::string, std::string>> dictionaries;
    dictionaries.reserve(array->size());
    for (const platform::Value& element : *array) {
        const platform::Value::Dictionary* dictionary = element.dictionaryIf();
        if (dictionary == nullptr) return std::nullopt;
        std::map<std::string, std::string>& texts = dictionaries.emplace_back();
        for (const auto& [key, entry] : *dictionary) {
            const std::string* text = entry.stringIf();
            if (text == nullptr) return std::nullopt;
            texts.emplace(key, *text);
        }
    }
    return dictionaries;
}

}  // namespace

// Keeps a reference only, so the application must outlive the logger.
Logger::Logger(IApplication& application) : application_(application) {}

void Logger::resendCachedLogs() {
    loadCache();
    sendNextCachedLogs();
}

void Logger::sendNextCachedLogs() {
    loadCache();  // the save below must not write over stored reports not yet read
    if (offlineQueryLogCache_.empty()) {
        platform::consolePrint("No logs cached.");
        return;
    }
    QueryLog next = std::move(offlineQueryLogCache_.front());
    // The report leaves the queue and the store before it is sent, so from here on only the
    // completion's copy can bring it back after a failure.
    offlineQueryLogCache_.pop_front();
    saveCache();
    platform::consolePrint("Sending cached log for query " + next.query);
    logCachedSteps(next.query, next.topic, next.offline);
}

void Logger::logCachedSteps(const std::string& query, const std::optional<std::string>& topic, bool offline) {
    // The completion owns copies of the query and topic, as the caller's references may be gone
    // when the reply arrives. It is mutable so that a failed report can be moved into the queue,
    // and so it must run at most once.
    auto completion = [this, alive = std::weak_ptr<int>(lifetime_), log = QueryLog{query, topic, offline}](
                          bool success) mutable {
        // Must come before any use of this: an expired token means the logger no longer exists.
        if (alive.expired()) return;
        if (success) {
            platform::consolePrint("Successfully sent log.");
            // Any success, also that of a report sent directly, goes on with the queue; the chain
            // ends when the queue is empty.
            sendNextCachedLogs();
            return;
        }
        platform::consolePrint("Failed to send cached steps log. Enqueue for later.");
        loadCache();  // stored reports of an earlier process stay, ahead of this one
        // Goes to the back, and no new send is started: with A and B queued, a failure of A leaves
        // B, A, and the next resend begins with B.
        offlineQueryLogCache_.push_back(std::move(log));
        saveCache();
    };
    application_.networking().logCachedSteps(query, topic, offline, std::move(completion));
}

void Logger::loadCache() {
    // After the first load the queue in memory is the current one; reading again would undo
    // changes made since.
    if (hasBeenLoaded_) return;
    hasBeenLoaded_ = true;  // before reading: a failed read is not repeated either
    const std::optional<platform::Value> stored = platform::UserDefaults::standard().object(QueryLogCacheKey);
    const auto dictionaries = stored ? storedDictionaries(*stored) : std::nullopt;
    if (!dictionaries) {
        platform::consolePrint("No offline log cache items found on disk.");
        return;
    }
    std::deque<QueryLog> loaded;
    for (const auto& dictionary : *dictionaries) {
        QueryLog log;
        const auto query = dictionary.find("query");
        // An entry without a query is kept under a placeholder text instead of being dropped.
        log.query = query != dictionary.end() ? query->second : "NO QUERY";
        if (const auto topic = dictionary.find("topic"); topic != dictionary.end()) log.topic = topic->second;
        const auto offline = dictionary.find("offline");
        // Only the exact text "true" counts; a missing key or any other text reads as false.
        log.offline = offline != dictionary.end() && offline->second == "true";
        loaded.push_back(std::move(log));
    }
    // Replaces the queue instead of appending to it, which loses nothing because every path loads
    // before it adds a report.
    offlineQueryLogCache_ = std::move(loaded);
    platform::consolePrint("Successfully loaded " + std::to_string(offlineQueryLogCache_.size()) +
                           " log cache items from disk.");
}

void Logger::saveCache() {
    platform::Value::Array stored;
    stored.reserve(offlineQueryLogCache_.size());
    for (const QueryLog& log : offlineQueryLogCache_) {
        // The flag is written as text because the loader accepts only texts as dictionary entries.
        platform::Value::Dictionary dictionary{{"query", platform::Value(log.query)},
                                               {"offline", platform::Value(log.offline ? "true" : "false")}};
        // The key is left out when there is no topic, so it loads back as nothing and not as an
        // empty text.
        if (log.topic) dictionary.emplace("topic", platform::Value(*log.topic));
        stored.emplace_back(std::move(dictionary));
    }
    // An emptied queue is stored as an empty array, which overwrites reports already taken out.
    platform::UserDefaults::standard().set(QueryLogCacheKey, platform::Value(std::move(stored)));
    platform::consolePrint("Saved " + std::to_string(offlineQueryLogCache_.size()) + " log cache items to disk.");
}

}  // namespace norvalix
