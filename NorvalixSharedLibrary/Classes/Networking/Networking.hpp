#pragma once
// The library's one client of the remote math service. Every request of the system goes through
// it: it owns three HTTP sessions (private token, any token, no token), builds the Cookie header
// of the first two, captures the service's session cookie, refreshes a refused access token and
// re-sends the requests that waited for it, logs requests and replies without secrets, and
// records failures with the application's crash reporter. The endpoints are spread over
// Networking+<Group>.cpp files; this header declares the whole class.
//
// Threads: the endpoints and the encoders may be called from the main thread and from the
// synchronisation job's queue; the camera's two, sendOCRRequest and logCameraEvent, from any
// thread (NetworkingType.hpp says how). Every completion and task result is delivered on the main queue,
// once. The sessions' hooks and the retrier run on the HTTP client's network thread; `lock_`
// guards the refresh state only and no callback ever runs while it is held.
// Ownership: the application object creates one and keeps it for the process; the client keeps
// `IApplication&` (which outlives it) and owns its constants and its sessions. The sessions'
// hooks point back through a `HookLink` that the destructor closes before cancelling the
// sessions, so neither a hook nor a late reply handler can reach a destroyed client. Destroy it
// on the main thread (where its reply handlers run).
//
//   networking.getSolutionSteps(query, true, SolutionOrigin::input, false,
//       [](bool success, bool nullReply, const std::optional<std::string>& steps) { /* main */ });
#include "Classes/Interfaces/INorvalixConstants.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "platform/foundation/Error.hpp"
#include "platform/foundation/Format.hpp"
#include "platform/net/Request.hpp"
#include "platform/net/Session.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace norvalix {

class Networking final : public NetworkingType {
public:
    // Error domain of `validateResponse`; the code is the HTTP status.
    static constexpr const char* NetworkingDomain = "NorvalixNetworking";
    // Name of the service's own session cookie.
    static constexpr const char* PlaySessionKey = "PLAY_SESSION";

    // What `logResponse` is given as the reply's body: nothing, raw bytes, already decoded text,
    // or a parsed JSON value (an object is logged by its entries, an array by its size).
    using ResponseObject = std::variant<std::monostate, platform::Bytes, std::string, nlohmann::json>;

    Networking(IApplication& application, std::shared_ptr<const INorvalixConstants> constants);
    ~Networking() override;
    Networking(const Networking&) = delete;
    Networking& operator=(const Networking&) = delete;

    // "https://" or "http://" (after `constants.httpsProtocol`) followed by the host; built anew on
    // every read, no trailing slash.
    std::string fullHostName() const;
    std::string fullOCRHostName() const;

    // Writes "Server response %ld from %@: %@" for an HTTP reply; token values masked, the body
    // cut to 100 characters. Nothing for an absent reply.
    void logResponse(const std::optional<platform::HTTPReply>& reply, const ResponseObject& responseObject);
    // True for a status of 200-299; otherwise records an error (domain `NetworkingDomain`, code =
    // status, user info {"Request": URL}) and returns false. Captures PLAY_SESSION first.
    bool validateResponse(const platform::HTTPReply& reply);

    // Deletes every cookie that the shared cookie store holds for the request's URL.
    void removeURLCookiesFrom(const platform::URLRequest& request);
    // Adds `cookie(key, value)` to the request's Cookie header field (joined with ";").
    void addCookieTo(platform::URLRequest& request, const std::string& key, const std::string& value);

    // Text encoders for page calls and links (Networking+Encoding.cpp). Nothing when the text is
    // not valid UTF-8.
    static std::optional<std::string> encodeString(const std::string& text);
    static std::optional<std::string> encodeStringForQuery(const std::string& text);

    // ---- NetworkingType -------------------------------------------------------------------------
    std::string UserUpdatedNoteNotification() const override { return "UserUpdatedNote"; }

    // Networking+Account.cpp
    void getUserData(UserDataBlock completionBlock) override;
    platform::Task<void> deleteAccount() override;
    platform::Task<void> updateEmail(const std::string& email, const std::string& password1,
                                     const Text& password2) override;
    platform::Task<void> updateUserField(UserField field, const std::string& value) override;
    platform::Task<void> changePassword(const std::string& currentPassword, const std::string& newPassword,
                                        const std::string& confirmPassword) override;
    void logOut() override;
    platform::Task<void> resetPasswordWith(const std::string& email) override;
    void microsoftAuthWith(const std::string& authCode, const std::string& codeVerifier,
                           const std::string& redirectUrl, SignInBlock completionBlock) override;
    void facebookAuthWith(const nlohmann::json& object, SignInBlock completionBlock) override;
    void signupWith(const std::string& email, const std::string& firstName, const std::string& lastName,
                    const std::string& password, SignInBlock completionBlock) override;
    void logInWith(const std::string& email, const std::string& password, SignInBlock completionBlock) override;

    // Networking+Solutions.cpp
    void dismissNotification(const std::string& notificationKey) override;
    void hasWebNotes(std::function<void(bool hasNotes)> completionBlock) override;
    void getSolutionSteps(const std::string& query, bool shouldLog, SolutionOrigin origin, bool requestOnlySolution,
                          StepsBlock completionBlock) override;
    void querySuggestions(const std::string& withQuery, SuggestionsBlock completionHandler) override;
    void verify(const std::string& problem, const std::string& solution, SolutionOrigin solutionOrigin,
                VerifyBlock completionBlock) override;
    std::optional<StepsMetadataParse> parseJsonSteps(const std::string& json) override;
    platform::Task<std::string> requestImage(const std::string& url, long long pixelWidth) override;
    void getPlotInfo(const std::string& graphingObject, bool shouldLog, StepsBlock completionBlock) override;

    // Networking+Notebook.cpp
    void getNotebookEntries(EntriesBlock completionBlock) override;
    void savePreviewNotes(const std::string& withListID, SuccessBlock completionBlock) override;
    void loadPreviewNotes(const std::string& withListID, PreviewBlock completionBlock) override;
    void saveNote(const std::string& query, const std::string& license, const std::string& topic,
                  const std::string& savedFrom, SuccessBlock completionBlock) override;
    void saveGraph(const Text& graphId, const std::string& graphJson, GraphBlock completionBlock) override;
    void removeNotes(const std::vector<std::string>& queries, SuccessBlock completionBlock) override;
    void removeNote(const std::string& query, SuccessBlock completionBlock) override;
    void updateNote(bool favorite, const std::string& forProblem, SuccessBlock completionBlock) override;
    void updateNote(const std::string& notes, const std::string& forProblem, SuccessBlock completionBlock) override;
    platform::Task<void> updateNote(const Tags& tags, const Tags& tagsRemoved, const Tags& tagsAdded,
                                    const std::string& forProblem) override;
    platform::Task<void> clearNotebook() override;

    // Networking+OCR.cpp
    void sendOCRRequest(const std::vector<std::uint8_t>& imageData, const std::string& cameraSessionID,
                        long long incrementalCount, OCRBlock completionBlock) override;

    // Networking+Logs.cpp
    void sendDetailedLog(LogActivityType with, const std::string& info1, const Text& info2, const Text& initialQuery,
                         long long responseTimeMs, bool offline, bool cached) override;
    void sendDetailedLogExtraFields(LogActivityType with, const std::string& info1, const Text& info2,
                                    const Text& subject, const Text& topic, const Text& subtopic,
                                    const Text& initialQuery, long long responseTimeMs, bool offline,
                                    bool cached) override;
    void logCachedSteps(const std::string& query, const Text& topic, bool offline,
                        SuccessBlock completionBlock) override;
    void logCameraEvent(const std::string& withID, const std::string& action, const std::string& extraInfo,
                        double elapsedTimeMS, bool logEverywhere) override;

    // Networking+Encoding.cpp
    // The file URL ("file://<path>") of the app bundle's page "<name>_<iphone|ipad>_<language>.html".
    // A missing page is a packaging fault and stops the process; a name with "/" or ".." is
    // refused with a log line and gives "".
    std::string staticLocalURL(const std::string& forPage) override;
    // Fragment-rule percent-encoding with "+" and "&" also escaped; "" when it cannot encode.
    std::string urlEncode(const std::string& text) override;

    // The session hooks and the retrier forward here through HookLink; any thread.
    class HookLink;

private:
    friend struct NetworkingTestAccess;  // tests reach the core members through it
    friend class NetworkingHooks;

    using RetryCompletion = platform::RetryCompletion;

    // ---- Networking.cpp ---------------------------------------------------------------------
    // Creates the request on `manager` (form-encoded parameters: query for GET, body for POST),
    // writes "Request to: %@, with parameters: %@" (secret values blanked) and validates it. The
    // caller attaches its reader, which starts the request.
    std::shared_ptr<platform::DataRequest> makeRequest(const std::string& url, platform::HTTPMethod method,
                                                       const platform::Parameters& parameters,
                                                       platform::Session& manager);
    // The parameter text of the request log line.
    static std::string parameterText(const platform::Parameters& parameters);
    // The body text of the reply log line.
    static std::string responseBodyText(const ResponseObject& responseObject);

    // The body text of the reply log line for a data body.
    static std::string dataBodyText(const platform::Bytes& bytes);

    std::shared_ptr<const platform::Bytes> dataTaskWillCacheResponse(
        platform::Session& session, const platform::DataRequest& dataTask, const platform::HTTPReply& reply,
        const std::shared_ptr<const platform::Bytes>& cachedResponse);
    void taskDidComplete(platform::Session& session, const platform::DataRequest& task,
                         const std::optional<platform::HTTPReply>& reply, const std::optional<platform::Error>& error);
    void report(const platform::Error& error, const std::string& url, int responseCode);

    // Wraps a reader so that it does nothing once the client is gone (a reply cancelled by the
    // destructor still reaches the main queue afterwards). Endpoints wrap every handler that
    // captures `this`.
    template <class T>
    platform::DataRequest::Handler<T> guarded(platform::DataRequest::Handler<T> handler) const;
    // Runs `work` only while the client is alive; for main-queue work that captures `this`.
    std::function<void()> guardedWork(std::function<void()> work) const;

    void logLine(const std::string& format, const std::vector<platform::FormatArgument>& arguments = {});

    // ---- endpoint helpers -------------------------------------------------------------------
    // Networking+Solutions.cpp: the usage log of a steps reply's timing; sent only for a reply
    // text that is a JSON object (none: no reply text). `startTime` is on the dispatch clock. The
    // text is read where it lies: a steps reply is megabytes.
    void sendSolutionResponseTiming(const std::string& rawQuery, std::chrono::steady_clock::time_point startTime,
                                    bool isSuccess, const std::string* json);
    // Networking+Logs.cpp: one camera event to `host` (scheme and host, no trailing slash).
    void logCameraEventToHost(const std::string& toHost, const std::string& cameraSessionID, const std::string& action,
                             const std::string& extraInfo, double elapsedTimeMS);

    // ---- Networking+Cookies.cpp -------------------------------------------------------------
    std::map<std::string, std::string> standardCookieHeaders();
    std::string getCookieString(bool isLogout);
    static std::string cookie(const std::string& name, const std::string& value);
    // Sets the Cookie header when the request goes to the API or the recognition host.
    void adaptRequest(platform::URLRequest& request);
    bool isServiceHost(const std::string& url) const;
    // Whether the URL's path is exactly "/logout": such a request carries the sign-out token.
    static bool isLogoutRequest(const std::string& url);
    // PLAY_SESSION from the Set-Cookie fields of a reply whose URL is on the API or the
    // recognition host (any other reply is ignored); no Set-Cookie leaves the value, a Set-Cookie
    // without the cookie clears it.
    void capturePlaySession(const platform::HTTPReply& reply);
    std::optional<std::string> playSession() const;
    // The "nx.token" cookie ("nx.token=<value>") that the adapter would set on a request for
    // `url` now, and the one a sent request carried; nothing when there is none.
    std::optional<std::string> tokenCookieFor(const std::string& url);
    static std::optional<std::string> sentTokenCookie(const platform::URLRequest& request);
    // A 403 starts one refresh, or waits for the running one, or (for a request sent with a token
    // that has been replaced since) is re-sent at once with the current token.
    void shouldRetry(platform::Session& session, const platform::DataRequest& request, const platform::Error& error,
                     RetryCompletion completion);
    void refreshToken(std::function<void(bool success)> completion);
    void refreshFinished(bool success);

    // The account a refresh was started for: its id and the token the refresh replaces.
    struct RefreshAccount {
        std::optional<std::string> connectedID;
        std::optional<std::string> accessToken;
        bool operator==(const RefreshAccount&) const = default;
    };
    RefreshAccount currentAccount();
    // However often its token is replaced meanwhile, a request is sent at most this many times.
    static constexpr int maxSendsPerRequest = 4;

    IApplication& application_;
    const std::shared_ptr<const INorvalixConstants> constants_;

    mutable std::mutex playSessionMutex_;
    std::optional<std::string> playSession_;  // guarded by playSessionMutex_

    // Guards isRefreshing_, requestsToRetry_ and refreshRequest_.
    std::mutex lock_;
    bool isRefreshing_ = false;
    // The completion of the request that started the running refresh first, then the ones that
    // joined it, in order of arrival.
    std::vector<RetryCompletion> requestsToRetry_;
    // The running refresh request: its own failure never goes through the retry logic.
    std::shared_ptr<platform::DataRequest> refreshRequest_;

    const std::shared_ptr<HookLink> hookLink_;
    std::shared_ptr<platform::Session> sessionWithPrivateToken_;
    std::shared_ptr<platform::Session> sessionWithAnyToken_;
    std::shared_ptr<platform::Session> sessionWithoutToken_;

public:
    // The three sessions; the endpoint Parts name which one each call uses.
    platform::Session& sessionWithPrivateToken() const { return *sessionWithPrivateToken_; }
    platform::Session& sessionWithAnyToken() const { return *sessionWithAnyToken_; }
    platform::Session& sessionWithoutToken() const { return *sessionWithoutToken_; }
};

// The back-pointer from the sessions' hooks (and late reply handlers) to the client. `enter`
// hands out the client only while it is alive and counts the caller in; `close`, called by the
// destructor, refuses new callers and waits for those inside to leave. No lock is held while a
// caller runs, so callers may re-enter (the retrier starts a request whose adapter enters too).
// Main-queue handlers only ask `isOpen()`: they and the destructor both run on the main thread.
class Networking::HookLink {
public:
    explicit HookLink(Networking* target) : target_(target) {}

    class Entry {
    public:
        explicit Entry(const std::shared_ptr<HookLink>& link) : link_(link), target_(link->enter()) {}
        ~Entry() {
            if (target_ != nullptr) link_->leave();
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        explicit operator bool() const { return target_ != nullptr; }
        Networking* operator->() const { return target_; }

    private:
        std::shared_ptr<HookLink> link_;
        Networking* target_;
    };

    bool isOpen() {
        std::lock_guard guard(mutex_);
        return target_ != nullptr;
    }
    void close() {
        std::unique_lock guard(mutex_);
        target_ = nullptr;
        left_.wait(guard, [this] { return inside_ == 0; });
    }

private:
    Networking* enter() {
        std::lock_guard guard(mutex_);
        if (target_ != nullptr) ++inside_;
        return target_;
    }
    void leave() {
        std::lock_guard guard(mutex_);
        if (--inside_ == 0) left_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable left_;
    Networking* target_;  // guarded by mutex_
    int inside_ = 0;      // guarded by mutex_
};

template <class T>
platform::DataRequest::Handler<T> Networking::guarded(platform::DataRequest::Handler<T> handler) const {
    return [link = hookLink_, handler = std::move(handler)](const platform::DataRequest& request,
                                                           const std::optional<platform::HTTPReply>& reply,
                                                           const platform::ReplyResult<T>& result) {
        if (link->isOpen()) handler(request, reply, result);
    };
}

}  // namespace norvalix
