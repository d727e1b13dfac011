// The solution, verification and suggestion endpoints, the step images, the plotting
// information, the two account notices, and the metadata of a steps reply.
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Utils/Language.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/PercentEncoding.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/NetErrors.hpp"

#include <chrono>

namespace norvalix {
namespace {

using platform::DataRequest;
using platform::HTTPReply;
using platform::ReplyResult;

// The userId of the steps and plotting requests is one of these two fixed words, chosen by
// shouldLog; it is not an account id.
const char* userValue(bool shouldLog) { return shouldLog ? "fe" : "nolog"; }

// The console line of a failed request: the error and whatever the reply carried.
void printFailure(const char* what, const platform::Error& error, const std::optional<HTTPReply>& reply) {
    // The explicit std::string is needed because two character pointers cannot be added. The reply
    // is absent when the request failed before the service answered, hence the second wording.
    platform::consolePrint(std::string(what) + " failed: " + error.localizedDescription() +
                           (reply ? " (reply " + reply->debugDescription() + ")" : std::string(" (no reply)")));
}

// A missing key, a null and a value of another type all give nullopt. The type is tested first
// because get<std::string> throws on anything but a string.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

// Reads just the four members the timing log needs. Each is optional: {"subject": "Algebra",
// "topic": 5} gives a subject and no topic, and {} still gives a result. Only text that is not a
// JSON object gives nullopt.
std::optional<StepsMetadataParse> Networking::parseJsonSteps(const std::string& json) {
    // With exceptions off, malformed text yields a discarded value, for which is_object() is
    // false. The one test below therefore rejects both broken JSON and JSON of another kind.
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt;
    StepsMetadataParse metadata;
    metadata.subject = stringMember(parsed, "subject");
    metadata.topic = stringMember(parsed, "topic");
    metadata.subtopic = stringMember(parsed, "subtopic");
    // Only a real JSON boolean counts; the text "true" leaves cached as StepsMetadataParse
    // initialised it.
    if (auto cached = parsed.find("isFromCache"); cached != parsed.end() && cached->is_boolean()) {
        metadata.cached = cached->get<bool>();
    }
    return metadata;
}

// The block's two flags separate three outcomes: (true, false) with the reply text, (false, true)
// when the service answered the bare word null, and (false, false) when the request failed.
void Networking::getSolutionSteps(const std::string& query, bool shouldLog, SolutionOrigin origin,
                                  bool requestOnlySolution, StepsBlock completionBlock) {
    // The URL is put together by hand, so a raw "&" in the query would end the parameter early.
    // The unencoded query is kept for the timing log.
    const std::string encodedQuery = urlEncode(query);
    // Read before the request is issued, and from the same clock that sendSolutionResponseTiming
    // reads; a difference between two clocks would mean nothing.
    const auto startTime = platform::dispatchClock().now();
    std::string url = fullHostName() + "/pub_api/steps?query=" + encodedQuery +
                      "&language=" + Language::currentLanguageIdentifier() + "&userId=" + userValue(shouldLog) +
                      "&license=Unlimited&origin=" + originText(origin);
    if (requestOnlySolution) url += "&solutionRequest=SolutionOnly";
    // The callback calls a member through this, so it is wrapped in guarded: once the client is
    // gone it does not run, and the completion is then not called either.
    makeRequest(url, platform::HTTPMethod::get, {}, sessionWithAnyToken())
        ->responseText(guarded<std::string>(
            [this, query, startTime, completionBlock = std::move(completionBlock)](
                const DataRequest&, const std::optional<HTTPReply>&, const ReplyResult<std::string>& result) {
                if (!result) {
                    sendSolutionResponseTiming(query, startTime, false, nullptr);
                    completionBlock(false, false, std::nullopt);
                } else if (result.value() == "null") {
                    sendSolutionResponseTiming(query, startTime, false, nullptr);
                    completionBlock(false, true, std::nullopt);
                } else {
                    // The pointer refers to text owned by the result, valid only during this
                    // callback. The timing call uses it before returning and must not keep it.
                    sendSolutionResponseTiming(query, startTime, true, &result.value());
                    completionBlock(true, false, result.value());
                }
            }));
}

void Networking::sendSolutionResponseTiming(const std::string& rawQuery,
                                            std::chrono::steady_clock::time_point startTime, bool isSuccess,
                                            const std::string* json) {
    // Taken first, so that parsing the reply, which can be large, is not counted as response time.
    const auto elapsed = platform::dispatchClock().now() - startTime;
    const char* info = isSuccess ? "Successful" : "Failed";
    if (!json) return;
    auto metadata = parseJsonSteps(*json);
    if (!metadata) return;
    // The cast cuts off fractions: 1999.9 ms is logged as 1999.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    sendDetailedLogExtraFields(LogActivityType::solutions, "SolutionResponseTiming", std::string(info),
                               metadata->subject, metadata->topic, metadata->subtopic, rawQuery,
                               static_cast<long long>(milliseconds), false, metadata->cached);
}

// The block has a single flag, so a failed request, an empty body and the word null all look the
// same to the caller: false and no text. They differ only in what is logged.
void Networking::verify(const std::string& problem, const std::string& solution, SolutionOrigin solutionOrigin,
                        VerifyBlock completionBlock) {
    // The two expressions are encoded separately, so that the "&" and "=" between the parameters
    // stay separators while those inside an expression do not.
    const std::string url = fullHostName() + "/api/verifySolution?problem=" + urlEncode(problem) +
                            "&solution=" + urlEncode(solution) + "&language=" +
                            Language::currentLanguageIdentifier() + "&origin=" + originText(solutionOrigin);
    makeRequest(url, platform::HTTPMethod::get, {}, sessionWithAnyToken())
        ->responseText(guarded<std::string>([this, completionBlock = std::move(completionBlock)](
                                                const DataRequest&, const std::optional<HTTPReply>& reply,
                                                const ReplyResult<std::string>& result) {
            if (!result) {
                printFailure("Verify solution", result.error(), reply);
                completionBlock(false, std::nullopt);
            } else if (result.value().empty() || result.value() == "null") {
                // Goes to the crash reporter's log and not to the console as above: the request
                // itself succeeded, so there is no error for taskDidComplete to record.
                logLine("Null response from verify solution.");
                completionBlock(false, std::nullopt);
            } else {
                completionBlock(true, result.value());
            }
        }));
}

// Strict about the reply's shape and lenient about its entries. A single element that is not an
// object, as in [{}, 3], fails the whole call, but an object that Suggestion cannot read is merely
// left out. An empty array is a success with no suggestions.
void Networking::querySuggestions(const std::string& withQuery, SuggestionsBlock completionHandler) {
    const std::string url = fullHostName() + "/suggest?userId=mobile&language=" +
                            Language::currentLanguageIdentifier() + "&query=" + urlEncode(withQuery);
    makeRequest(url, platform::HTTPMethod::get, {}, sessionWithAnyToken())
        ->responseJSON(guarded<nlohmann::json>([completionHandler = std::move(completionHandler)](
                                                   const DataRequest&, const std::optional<HTTPReply>& reply,
                                                   const ReplyResult<nlohmann::json>& result) {
            if (!result) {
                printFailure("Suggestions", result.error(), reply);
                completionHandler(false, std::nullopt);
                return;
            }
            const nlohmann::json& replyJson = result.value();
            // Iterating a JSON object walks its values, so without this start value a reply such
            // as {"a": {}} would pass as a list of objects.
            bool objectsOnly = replyJson.is_array();
            if (objectsOnly) {
                for (const auto& element : replyJson) objectsOnly = objectsOnly && element.is_object();
            }
            if (!objectsOnly) {
                platform::consolePrint("didn't get suggestion objects as JSON from API");
                completionHandler(false, std::nullopt);
                return;
            }
            std::vector<Suggestion> suggestions;
            for (const auto& element : replyJson) {
                if (auto suggestion = Suggestion::fromJson(element)) suggestions.push_back(std::move(*suggestion));
            }
            completionHandler(true, std::move(suggestions));
        }));
}

platform::Task<std::string> Networking::requestImage(const std::string& url, long long pixelWidth) {
    // Only a host-relative path: the any-token session sends the user's token, and a url such as
    // "@elsewhere" or ".elsewhere" joined to the host would name another host.
    auto encoded = platform::percentEncode(url, platform::CharacterSet::urlFragmentAllowed());
    // The emptiness test has to come before front(), which is undefined on an empty string, and
    // encoded has to be tested before it is dereferenced below.
    if (url.empty() || url.front() != '/' || !encoded) {
        // A rejected path comes back as a failed task, so the caller handles it like a network
        // error; no request is sent.
        return platform::Task<std::string>::fromError(platform::URLError::make(platform::URLError::badURL, url));
    }
    platform::TaskCompletionSource<std::string> source;
    // The width is appended with "&", so url must already contain a query: "/img?id=3" with a
    // width of 200 ends in "/img?id=3&width=200".
    const std::string fullURL = fullHostName() + *encoded + "&width=" + std::to_string(pixelWidth);
    makeRequest(fullURL, platform::HTTPMethod::get, {}, sessionWithAnyToken())
        ->responseData([source](const DataRequest&, const std::optional<HTTPReply>&,
                                const ReplyResult<platform::Bytes>& result) mutable {
            // Not guarded: the task belongs to the caller and completes whatever became of us.
            if (result) {
                // The task's result is a string, so the raw image bytes are handed over as Base64
                // text.
                source.setResult(platform::base64Encode(result.value()));
            } else {
                source.setError(result.error());
            }
        });
    return source.task();
}

// Shares StepsBlock with getSolutionSteps, but the second flag is false on every path here: a null
// answer is an ordinary failure. The graph is a POST parameter and not part of the URL, so it is
// not passed through urlEncode.
void Networking::getPlotInfo(const std::string& graphingObject, bool shouldLog, StepsBlock completionBlock) {
    const std::string url = fullHostName() + "/pub_api/graph/plottingInfo?origin=mobile&userId=" + userValue(shouldLog);
    makeRequest(url, platform::HTTPMethod::post, {{"userGraph", graphingObject}}, sessionWithAnyToken())
        ->responseText(guarded<std::string>([this, completionBlock = std::move(completionBlock)](
                                                const DataRequest&, const std::optional<HTTPReply>& reply,
                                                const ReplyResult<std::string>& result) {
            if (!result) {
                printFailure("Plotting info", result.error(), reply);
                completionBlock(false, false, std::nullopt);
            } else if (result.value().empty() || result.value() == "null") {
                logLine("Null response from plottingInfo.");
                completionBlock(false, false, std::nullopt);
            } else {
                completionBlock(true, false, result.value());
            }
        }));
}

// False means either that the service said so or that the answer is unknown: a failed request and
// any text other than "true" both end there. The comparison covers the whole body, so a quoted
// "true" or one followed by a line break also gives false.
void Networking::hasWebNotes(std::function<void(bool hasNotes)> completionBlock) {
    makeRequest(fullHostName() + "/api/hasWebNotes", platform::HTTPMethod::get, {}, sessionWithPrivateToken())
        ->responseText(guarded<std::string>([completionBlock = std::move(completionBlock)](
                                                const DataRequest&, const std::optional<HTTPReply>&,
                                                const ReplyResult<std::string>& result) {
            // None of "t", "r", "u", "e" has a non-ASCII capital, so ASCII lower-casing is exact.
            completionBlock(result && platform::asciiLowercased(result.value()) == "true");
        }));
}

// The caller learns nothing of the outcome. The handler is empty and captures nothing, so it needs
// no guard; an error that came with a reply still goes through taskDidComplete to report.
void Networking::dismissNotification(const std::string& notificationKey) {
    makeRequest(fullHostName() + "/api/user/dismissNotification", platform::HTTPMethod::post,
                {{"notificationKey", notificationKey}}, sessionWithPrivateToken())
        ->responseText([](const DataRequest&, const std::optional<HTTPReply>&, const ReplyResult<std::string>&) {});
}

}  // namespace norvalix
