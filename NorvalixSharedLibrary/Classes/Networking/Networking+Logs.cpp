// The usage-log endpoints: the detailed log, the log of a solution taken from the offline cache,
// and the camera events.
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Utils/Language.hpp"
#include "platform/foundation/Console.hpp"

#include <charconv>
#include <cmath>

namespace norvalix {
namespace {

using platform::DataRequest;
using platform::HTTPReply;
using platform::ReplyResult;

// A number as its decimal text: 1500 for 1500.0, the shortest exact text otherwise (2.5).
std::string numberText(double number) {
    // isfinite comes first because infinity equals its own trunc. The limit lies just below 2^53
    // (about 9.007e15), where a double still holds every whole number exactly, and keeps the cast
    // within long long. Negative zero comes out as "0".
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15) {
        return std::to_string(static_cast<long long>(number));
    }
    // Without a format argument to_chars writes the shortest text that reads back as the same
    // double, whatever the locale: 0.1 gives "0.1" and 1e16 gives "1e+16". Such a text needs far
    // fewer than 64 characters.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace

// The short form of the call: subject, topic and subtopic go in as empty texts, which reach the
// service just as missing ones would.
void Networking::sendDetailedLog(LogActivityType with, const std::string& info1, const Text& info2,
                                 const Text& initialQuery, long long responseTimeMs, bool offline, bool cached) {
    // Through the virtual member, as the app's code would reach it.
    sendDetailedLogExtraFields(with, info1, info2, std::string(), std::string(), std::string(), initialQuery,
                               responseTimeMs, offline, cached);
}

void Networking::sendDetailedLogExtraFields(LogActivityType with, const std::string& info1, const Text& info2,
                                            const Text& subject, const Text& topic, const Text& subtopic,
                                            const Text& initialQuery, long long responseTimeMs, bool offline,
                                            bool cached) {
    const std::string type = activityText(with);
    std::string line = "Detailed log: " + type + " - " + info1 + " / " + info2.value_or("(none)") + " ";
    // Only the console line drops a time below 1 ms; the form still sends it, for instance as "0".
    if (responseTimeMs >= 1) line += " / " + std::to_string(responseTimeMs) + "ms";
    platform::consolePrint(line);

    // These ten keys are sent with every log. A missing text becomes an empty one, so the service
    // cannot tell the two apart.
    platform::Parameters form = {
        {"type", type},
        {"connected", application_.userAccountModel().connectedID()},
        {"query", initialQuery.value_or("")},
        {"responseTimeMs", std::to_string(responseTimeMs)},
        {"language", Language::currentLanguageIdentifier()},
        {"info1", info1},
        {"info2", info2.value_or("")},
        {"subject", subject.value_or("")},
        {"topic", topic.value_or("")},
        {"subtopic", subtopic.value_or("")},
    };
    // Off means absent: the service reads a present key as set.
    if (cached) form.emplace_back("cached", "true");
    if (offline) form.emplace_back("offline", "true");
    makeRequest(fullHostName() + "/detailedLog", platform::HTTPMethod::post, form, sessionWithAnyToken())
        ->responseText([](const DataRequest&, const std::optional<HTTPReply>& reply,
                          const ReplyResult<std::string>& result) {
            // A failure is only printed, with the reply if there was one. The caller is not told,
            // so a lost log never disturbs the screen that sent it.
            if (result) return;
            platform::consolePrint("Detailed log failed: " + result.error().localizedDescription() +
                                   (reply ? " (reply " + reply->debugDescription() + ")" : std::string(" (no reply)")));
        });
}

// Reports a solution shown from the cache and tells the caller whether the request went through.
void Networking::logCachedSteps(const std::string& query, const Text& topic, bool offline,
                                SuccessBlock completionBlock) {
    platform::Parameters form = {
        {"connected", application_.userAccountModel().connectedID()},
        {"language", Language::currentLanguageIdentifier()},
        {"query", query},
        {"topic", topic.value_or("")},
    };
    if (offline) form.emplace_back("offline", "true");
    // Unlike the detailed log, this uses the session without a token, so the "connected" field is
    // what ties the entry to a user.
    makeRequest(fullHostName() + "/logCachedStepsMobile", platform::HTTPMethod::post, form, sessionWithoutToken())
        ->responseData(guarded<platform::Bytes>([completionBlock = std::move(completionBlock)](
                                                    const DataRequest&, const std::optional<HTTPReply>&,
                                                    const ReplyResult<platform::Bytes>& result) {
            // The reply's bytes are not read; success of the request alone decides.
            completionBlock(result.isSuccess());
        }));
}

// The OCR host gets every event; logEverywhere adds a second, independent request to the main
// host. Neither waits for the other, so one can fail while the other arrives.
void Networking::logCameraEvent(const std::string& withID, const std::string& action, const std::string& extraInfo,
                                double elapsedTimeMS, bool logEverywhere) {
    logCameraEventToHost(fullOCRHostName(), withID, action, extraInfo, elapsedTimeMS);
    if (logEverywhere) logCameraEventToHost(fullHostName(), withID, action, extraInfo, elapsedTimeMS);
}

// The path is appended to toHost as it stands, so the host text must carry its scheme and must not
// end in a slash.
void Networking::logCameraEventToHost(const std::string& toHost, const std::string& cameraSessionID,
                                      const std::string& action, const std::string& extraInfo, double elapsedTimeMS) {
    const platform::Parameters form = {
        {"cameraSessionId", cameraSessionID},
        {"action", action},
        {"info", extraInfo},
        {"connected", application_.userAccountModel().connectedID()},
        {"language", Language::currentLanguageIdentifier()},
        {"elapsed", numberText(elapsedTimeMS)},
    };
    // The empty handler discards the outcome, so a failed camera log leaves no trace here, not
    // even on the console.
    makeRequest(toHost + "/logCamera", platform::HTTPMethod::post, form, sessionWithoutToken())
        ->responseData([](const DataRequest&, const std::optional<HTTPReply>&, const ReplyResult<platform::Bytes>&) {});
}

}  // namespace norvalix
