// The notebook and shared-list endpoints: download the notebook, save a problem or a graph,
// delete notes, change a note's favourite mark, notes or tags, clear the notebook, and preview or
// import a list another user shared. A change that adds or removes notes posts
// UserUpdatedNoteNotification on the main queue, after the service accepted it, so the
// application runs the synchronisation job. Nothing here keeps state between calls.
#include "Classes/Networking/Networking.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/net/NetErrors.hpp"

namespace norvalix {
namespace {

using JSONResult = platform::ReplyResult<nlohmann::json>;
using DataResult = platform::ReplyResult<platform::Bytes>;
using NoReply = std::optional<platform::HTTPReply>;

// Printed when a reply is valid JSON of the wrong shape. A request that failed, or a body that is
// no JSON at all, takes the null-reply branches instead and prints nothing here.
constexpr const char* readingFailed = "Error reading json";

// The JSON reader's failure for a reply without a body: the shared-list calls read it as "empty".
bool isEmptyBody(const JSONResult& result) {
    // The domain is compared as well as the code, because an error code has a meaning only within
    // its domain. A successful result has no error and gives false.
    const platform::Error* error = result.errorIf();
    return error != nullptr && error->domain == platform::ResponseSerializationError::domain &&
           error->code == platform::ResponseSerializationError::inputDataEmpty;
}

// Makes the comma-separated form that setNoteTags is sent: {"a", "b"} gives "a,b" and an empty
// list gives "". The tags are not escaped.
std::string joined(const NetworkingType::Tags& tags) {
    std::string text;
    for (const std::string& tag : tags) {
        if (!text.empty()) text += ",";
        text += tag;
    }
    return text;
}

}  // namespace

void Networking::getNotebookEntries(EntriesBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/notebookEntriesForMobileAll", platform::HTTPMethod::get, {},
                               sessionWithPrivateToken());
    // Captures a copy of the completion and not the client, so the callback touches no member of
    // Networking. The other callbacks of the notebook calls are built the same way.
    request->responseJSON([completionBlock](const platform::DataRequest&, const NoReply&, const JSONResult& result) {
        const nlohmann::json* reply = result.valueIf();
        // Null covers every failure at once, including an empty body, which the JSON reader
        // reports as an error. The caller gets an empty array with false, so it must look at the
        // flag to tell a failure from an empty notebook.
        if (reply == nullptr) {
            completionBlock(false, nlohmann::json::array());
            return;
        }
        if (!reply->is_array()) {
            platform::consolePrint(readingFailed);
            completionBlock(false, nlohmann::json::array());
            return;
        }
        // Only the outer array has been checked; the entries go on as received, so the receiver
        // has to check their members. An empty array is a success.
        completionBlock(true, *reply);
    });
}

void Networking::savePreviewNotes(const std::string& withListID, SuccessBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/notebook/saveList", platform::HTTPMethod::post,
                               {{"_id", withListID}}, sessionWithPrivateToken());
    request->responseJSON([completionBlock](const platform::DataRequest&, const NoReply&, const JSONResult& result) {
        // A reply without a body reaches this point as an error, so isSuccess() alone would report
        // a list that was saved as a failure. The content of a JSON reply is not looked at.
        completionBlock(result.isSuccess() || isEmptyBody(result));
    });
}

// The block receives success, empty, notes and name. A reply without a body gives (true, true) and
// neither value, a usable object gives (true, false) with both, and everything else gives (false,
// false) with neither.
void Networking::loadPreviewNotes(const std::string& withListID, PreviewBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/notebook/getList", platform::HTTPMethod::post,
                               {{"_id", withListID}}, sessionWithAnyToken());
    request->responseJSON([completionBlock](const platform::DataRequest&, const NoReply&, const JSONResult& result) {
        const nlohmann::json* reply = result.valueIf();
        if (reply == nullptr) {
            // This test belongs inside the null-reply branch: an empty body is an error result, so
            // there is no JSON value to inspect for it.
            if (isEmptyBody(result)) {
                completionBlock(true, true, std::nullopt, std::nullopt);
            } else {
                completionBlock(false, false, std::nullopt, std::nullopt);
            }
            return;
        }
        if (reply->is_object()) {
            auto name = reply->find("name");
            auto notes = reply->find("notes");
            // Both members must be present with the right type, since the get below throws for a
            // name that is not a string. {"name": "A", "notes": []} passes and is reported as
            // (true, false) with an empty array, not as the empty case; {"notes": []} alone fails.
            if (name != reply->end() && name->is_string() && notes != reply->end() && notes->is_array()) {
                completionBlock(true, false, *notes, name->get<std::string>());
                return;
            }
        }
        platform::consolePrint(readingFailed);
        completionBlock(false, false, std::nullopt, std::nullopt);
    });
}

void Networking::saveNote(const std::string& query, const std::string& license, const std::string& topic,
                          const std::string& savedFrom, SuccessBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/notebook/addNote", platform::HTTPMethod::post,
                               {{"problem", query},
                                {"isMobile", "1"},
                                {"isNotebook", "1"},
                                {"license", license},
                                {"topic", topic},
                                {"savedFrom", savedFrom}},
                               sessionWithPrivateToken());
    // Taken into a local string so that the callback can hold its own copy; it runs after this
    // function has returned.
    const std::string note = UserUpdatedNoteNotification();
    request->responseJSON(
        [completionBlock, note](const platform::DataRequest&, const NoReply&, const JSONResult& result) {
            const nlohmann::json* reply = result.valueIf();
            if (reply == nullptr) {
                completionBlock(false);
                return;
            }
            // Any JSON object counts as saved, whatever its members. An array, a string or a
            // number is a failure, and then no notification is posted.
            if (!reply->is_object()) {
                platform::consolePrint(readingFailed);
                completionBlock(false);
                return;
            }
            platform::NotificationCenter::defaultCenter().post(note);
            completionBlock(true);
        });
}

// An absent graphId is sent as an empty text, so the parameter is in every request. The block's
// third value is filled only when the service refuses with a text, and its second only when the
// reply names the graph's id.
void Networking::saveGraph(const Text& graphId, const std::string& graphJson, GraphBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/notebook/saveGraph", platform::HTTPMethod::post,
                               {{"graphId", graphId.value_or("")}, {"isMobile", "1"}, {"graphJson", graphJson}},
                               sessionWithPrivateToken());
    const std::string note = UserUpdatedNoteNotification();
    request->responseJSON(
        [completionBlock, note](const platform::DataRequest&, const NoReply&, const JSONResult& result) {
            const nlohmann::json* reply = result.valueIf();
            if (reply == nullptr) {
                completionBlock(false, std::nullopt, std::nullopt);
                return;
            }
            if (!reply->is_object()) {
                platform::consolePrint(readingFailed);
                completionBlock(false, std::nullopt, std::nullopt);
                return;
            }
            // A "response" text is the service's refusal, whatever else the reply holds.
            if (auto refusal = reply->find("response"); refusal != reply->end() && refusal->is_string()) {
                // Only the type of "response" is tested, so an empty text is a refusal too, while
                // a null or a number falls through to the graph below.
                completionBlock(false, std::nullopt, refusal->get<std::string>());
                return;
            }
            if (auto graph = reply->find("graph"); graph != reply->end() && graph->is_object()) {
                // The notification depends on a text id: {"graph": {"id": "a1"}} posts it and
                // completes with "a1". With {"id": 7} the call goes on to the last line, which
                // reports success without an id and posts nothing.
                if (auto id = graph->find("id"); id != graph->end() && id->is_string()) {
                    platform::NotificationCenter::defaultCenter().post(note);
                    completionBlock(true, id->get<std::string>(), std::nullopt);
                    return;
                }
            }
            completionBlock(true, std::nullopt, std::nullopt);
        });
}

// Joins the queries and hands them to removeNote, so a whole batch gives one completion and at
// most one notification. An empty list still sends a request, with an empty "problems".
void Networking::removeNotes(const std::vector<std::string>& queries, SuccessBlock completionBlock) {
    // One request deletes them all: the service splits "problems" at tab characters.
    std::string problems;
    for (std::size_t index = 0; index < queries.size(); ++index) {
        // The separator goes by index and not by whether the text is empty, so an empty query
        // keeps its place: {"", "x=1"} becomes a tab followed by "x=1".
        if (index > 0) problems += "\t";
        problems += queries[index];
    }
    removeNote(problems, std::move(completionBlock));
}

// Also carries the batches of removeNotes, so a tab inside query separates two problems. The reply
// is read as raw data: its body is never parsed, and an answer that is not JSON does not turn a
// deletion into a failure.
void Networking::removeNote(const std::string& query, SuccessBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/notebook/deleteNotes", platform::HTTPMethod::post,
                               {{"problems", query}, {"isMobile", "1"}}, sessionWithPrivateToken());
    const std::string note = UserUpdatedNoteNotification();
    request->responseData(
        [completionBlock, note](const platform::DataRequest&, const NoReply&, const DataResult& result) {
            if (!result.isSuccess()) {
                completionBlock(false);
                return;
            }
            platform::NotificationCenter::defaultCenter().post(note);
            completionBlock(true);
        });
}

// A string literal as first argument selects this overload and not the one for notes, because a
// pointer converts to bool before it converts to std::string. Callers that change the text must
// pass a std::string.
void Networking::updateNote(bool favorite, const std::string& forProblem, SuccessBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/notebook/updateNoteFavorite", platform::HTTPMethod::post,
                               {{"problem", forProblem}, {"isMobile", "1"}, {"val", favorite ? "true" : "false"}},
                               sessionWithPrivateToken());
    // The set of notes stays the same, so no notification is posted; the same holds for the other
    // two updateNote overloads.
    request->responseData([completionBlock](const platform::DataRequest&, const NoReply&, const DataResult& result) {
        completionBlock(result.isSuccess());
    });
}

void Networking::updateNote(const std::string& notes, const std::string& forProblem, SuccessBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/notebook/updateNoteNotes", platform::HTTPMethod::post,
                               {{"problem", forProblem}, {"isMobile", "1"}, {"val", notes}}, sessionWithPrivateToken());
    request->responseData([completionBlock](const platform::DataRequest&, const NoReply&, const DataResult& result) {
        completionBlock(result.isSuccess());
    });
}

// Sends the complete new list together with the two differences. Nothing here checks that they
// agree, so the caller must work out tagsRemoved and tagsAdded from the same edit as tags.
platform::Task<void> Networking::updateNote(const Tags& tags, const Tags& tagsRemoved, const Tags& tagsAdded,
                                            const std::string& forProblem) {
    platform::TaskCompletionSource<void> source;
    auto request = makeRequest(fullHostName() + "/api/notebook/setNoteTags", platform::HTTPMethod::post,
                               {{"problem", forProblem},
                                {"isMobile", "1"},
                                {"tags", joined(tags)},
                                {"removed", joined(tagsRemoved)},
                                {"added", joined(tagsAdded)}},
                               sessionWithPrivateToken());
    // The callback completes its own copy of source, which shares its state with the task returned
    // below. It is mutable because a captured copy is otherwise const.
    request->responseData([source](const platform::DataRequest&, const NoReply&, const DataResult& result) mutable {
        if (const platform::Error* error = result.errorIf()) {
            source.trySetError(*error);
        } else {
            source.trySetResult();
        }
    });
    return source.task();
}

platform::Task<void> Networking::clearNotebook() {
    platform::TaskCompletionSource<void> source;
    auto request = makeRequest(fullHostName() + "/api/notebook/clearNotes", platform::HTTPMethod::post, {},
                               sessionWithPrivateToken());
    const std::string note = UserUpdatedNoteNotification();
    request->responseData(
        [source, note](const platform::DataRequest&, const NoReply&, const DataResult& result) mutable {
            // The early return keeps a refused or failed clearing from posting the notification.
            if (const platform::Error* error = result.errorIf()) {
                source.trySetError(*error);
                return;
            }
            // The task is completed before the notification is posted, the reverse of saveNote and
            // removeNote, which post first and then call their completion.
            source.trySetResult();
            platform::NotificationCenter::defaultCenter().post(note);
        });
    return source.task();
}

}  // namespace norvalix
