#pragma once
// The service client as the rest of the system sees it: every endpoint of the remote service.
// Callable from the main thread and from the synchronisation job's queue (the two calls of the
// camera, sendOCRRequest and logCameraEvent, from any thread: see there); every completion and
// every task result is delivered once, on the main thread.
//
//   application.networking().getSolutionSteps(query, true, SolutionOrigin::input, false,
//       [](bool success, bool nullReply, const std::optional<std::string>& steps) { ... });
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Model/Suggestion.hpp"
#include "Classes/Model/UserData.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Networking/StepsMetadataParse.hpp"
#include "Classes/Networking/UserField.hpp"
#include "platform/tasks/Task.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvalix {

class NetworkingType {
public:
    using Text = std::optional<std::string>;
    using SuccessBlock = std::function<void(bool success)>;
    // success, the service's "null" reply, the reply text
    using StepsBlock = std::function<void(bool success, bool nullReply, const Text& text)>;
    using UserDataBlock = std::function<void(bool success, const std::optional<UserData>& userData)>;
    using EntriesBlock = std::function<void(bool success, const nlohmann::json& entries)>;
    // success, the list was empty, its notes, its name
    using PreviewBlock = std::function<void(bool success, bool empty, const std::optional<nlohmann::json>& notes,
                                            const Text& name)>;
    // success, the graph's id, the service's message
    using GraphBlock = std::function<void(bool success, const Text& graphId, const Text& message)>;
    using OCRBlock = std::function<void(bool answered, bool recognised, const Text& latex, const Text& errorText,
                                        const Text& location, const Text& userMessage,
                                        const std::optional<long long>& userMessageCount)>;
    using SuggestionsBlock = std::function<void(bool success, const std::optional<std::vector<Suggestion>>& suggestions)>;
    using VerifyBlock = std::function<void(bool success, const Text& text)>;
    using SignInBlock = std::function<void(bool success, const nlohmann::json& reply)>;
    using Tags = std::set<std::string>;

    virtual ~NetworkingType() = default;

    virtual std::string UserUpdatedNoteNotification() const = 0;
    virtual void getUserData(UserDataBlock completionBlock) = 0;
    virtual platform::Task<void> deleteAccount() = 0;
    virtual platform::Task<void> updateEmail(const std::string& email, const std::string& password1,
                                             const Text& password2) = 0;
    virtual platform::Task<void> updateUserField(UserField field, const std::string& value) = 0;
    virtual platform::Task<void> changePassword(const std::string& currentPassword, const std::string& newPassword,
                                                const std::string& confirmPassword) = 0;
    virtual void logOut() = 0;
    virtual void dismissNotification(const std::string& notificationKey) = 0;
    virtual void hasWebNotes(std::function<void(bool hasNotes)> completionBlock) = 0;
    virtual void getSolutionSteps(const std::string& query, bool shouldLog, SolutionOrigin origin,
                                  bool requestOnlySolution, StepsBlock completionBlock) = 0;
    virtual void getNotebookEntries(EntriesBlock completionBlock) = 0;
    virtual void savePreviewNotes(const std::string& withListID, SuccessBlock completionBlock) = 0;
    virtual void loadPreviewNotes(const std::string& withListID, PreviewBlock completionBlock) = 0;
    virtual void saveNote(const std::string& query, const std::string& license, const std::string& topic,
                          const std::string& savedFrom, SuccessBlock completionBlock) = 0;
    virtual void saveGraph(const Text& graphId, const std::string& graphJson, GraphBlock completionBlock) = 0;
    virtual void removeNotes(const std::vector<std::string>& queries, SuccessBlock completionBlock) = 0;
    virtual void removeNote(const std::string& query, SuccessBlock completionBlock) = 0;
    virtual void updateNote(bool favorite, const std::string& forProblem, SuccessBlock completionBlock) = 0;
    virtual void updateNote(const std::string& notes, const std::string& forProblem, SuccessBlock completionBlock) = 0;
    virtual platform::Task<void> updateNote(const Tags& tags, const Tags& tagsRemoved, const Tags& tagsAdded,
                                            const std::string& forProblem) = 0;
    virtual platform::Task<void> clearNotebook() = 0;
    // One JPEG to the recognition host. Any thread: the camera screen calls it on its image queue.
    // It takes only the client's own locks and copies what it is given; the body is encoded on a
    // global queue and sent from the network thread. `completionBlock` runs once, on the main
    // thread, whatever the outcome (also when the body could not be prepared).
    virtual void sendOCRRequest(const std::vector<std::uint8_t>& imageData, const std::string& cameraSessionID,
                                long long incrementalCount, OCRBlock completionBlock) = 0;
    virtual void querySuggestions(const std::string& withQuery, SuggestionsBlock completionHandler) = 0;
    virtual void verify(const std::string& problem, const std::string& solution, SolutionOrigin solutionOrigin,
                        VerifyBlock completionBlock) = 0;
    virtual void sendDetailedLog(LogActivityType with, const std::string& info1, const Text& info2,
                                 const Text& initialQuery, long long responseTimeMs, bool offline, bool cached) = 0;
    virtual void sendDetailedLogExtraFields(LogActivityType with, const std::string& info1, const Text& info2,
                                            const Text& subject, const Text& topic, const Text& subtopic,
                                            const Text& initialQuery, long long responseTimeMs, bool offline,
                                            bool cached) = 0;
    virtual std::optional<StepsMetadataParse> parseJsonSteps(const std::string& json) = 0;
    // The image's bytes as Base64 text.
    virtual platform::Task<std::string> requestImage(const std::string& url, long long pixelWidth) = 0;
    virtual void logCachedSteps(const std::string& query, const Text& topic, bool offline,
                                SuccessBlock completionBlock) = 0;
    // One camera usage event, to the recognition host and, with `logEverywhere`, to the API host
    // too. Any thread: the camera screen sends its events from the main thread, from its set-up
    // queue ("Start session") and from the thread on which its camera reports a failure. It takes
    // only the client's own locks; the request line is written to the crash-report log on the
    // calling thread. No callback: the reply is read, and dropped, on the main queue.
    virtual void logCameraEvent(const std::string& withID, const std::string& action, const std::string& extraInfo,
                                double elapsedTimeMS, bool logEverywhere) = 0;
    virtual platform::Task<void> resetPasswordWith(const std::string& email) = 0;
    virtual void microsoftAuthWith(const std::string& authCode, const std::string& codeVerifier,
                                   const std::string& redirectUrl, SignInBlock completionBlock) = 0;
    virtual void facebookAuthWith(const nlohmann::json& object, SignInBlock completionBlock) = 0;
    virtual void signupWith(const std::string& email, const std::string& firstName, const std::string& lastName,
                            const std::string& password, SignInBlock completionBlock) = 0;
    virtual void logInWith(const std::string& email, const std::string& password, SignInBlock completionBlock) = 0;
    virtual void getPlotInfo(const std::string& graphingObject, bool shouldLog, StepsBlock completionBlock) = 0;
    // The file URL of a local page.
    virtual std::string staticLocalURL(const std::string& forPage) = 0;
    virtual std::string urlEncode(const std::string& text) = 0;
};

}  // namespace norvalix
