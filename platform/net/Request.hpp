#pragma once
// One HTTP request of a `Session` and its readers: the request is made by the session, sent on
// the network thread, possibly re-sent by the session's retrier, and its outcome is handed to
// every reader once, on the main queue.
//
// Sending starts when the first reader is attached, or on `resume()`; so `validate()` belongs
// before the first reader. A request whose reply nobody reads must still be resumed.
// A handler attached after the outcome is known receives the held outcome. Every reader is
// called exactly once, whatever happens: success, failure, cancellation, retries, or the last
// outside reference to the session or the request going away (a request keeps its session
// alive until it has finished).
//
// Threads: every member may be called from any thread. Readers run on the main queue; the
// session's adapter, retrier and hooks on the network thread (the adapter also on the thread
// that creates the request, for the first send).
// Ownership: shared; the session, the network thread and queued handlers hold references while
// they need the request.
//
//   session->request(url, HTTPMethod::get, {{"q", query}})->validate().responseJSON(
//       [](const DataRequest&, const std::optional<HTTPReply>&, const ReplyResult<nlohmann::json>& r) { ... });
#include "platform/foundation/Error.hpp"
#include "platform/net/HTTPHeaders.hpp"
#include "platform/net/Reply.hpp"
#include "platform/net/URL.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct Curl_URL;  // curl's parsed URL

namespace platform {

class Session;
namespace net_internal {
struct ReceivedReply;
struct RequestBody;
struct TransferOutcome;
struct TransferSpec;
struct RetryToken;
}  // namespace net_internal

enum class HTTPMethod { get, post };
// "GET", "POST".
const char* methodName(HTTPMethod method);

// The request as it goes out: URL text, method and header fields (the session's default
// headers, the request's own, then whatever the adapter changed). Bodies are not part of it.
struct URLRequest {
    std::string url;
    HTTPMethod method = HTTPMethod::get;
    HTTPHeaders headers;
};

class DataRequest : public std::enable_shared_from_this<DataRequest> {
public:
    template <typename T>
    using Handler = std::function<void(const DataRequest& request, const std::optional<HTTPReply>& reply,
                                       const ReplyResult<T>& result)>;

    ~DataRequest();
    DataRequest(const DataRequest&) = delete;
    DataRequest& operator=(const DataRequest&) = delete;

    // The request of the latest send (before the first send: as adapted at creation). Nothing
    // when the URL text was not a valid http(s) URL.
    std::optional<URLRequest> urlRequest() const;
    // The URL text the request was made with (query parameters of a GET included).
    const std::string& urlText() const { return urlText_; }
    HTTPMethod method() const { return method_; }
    // The reply of the latest send, when one arrived.
    std::optional<HTTPReply> reply() const;
    // How many times the request has been sent: 1 after the first send, 2 after one retry.
    int attemptCount() const;
    bool isCancelled() const;
    bool isFinished() const;

    // Makes a status outside 200-299 a failure (ResponseValidationError), which then goes to
    // the retrier and the did-complete hook like a transport error. Call it before the first
    // reader or `resume()`; later it stops the process (it could not apply reliably).
    DataRequest& validate();
    // Starts sending, when not started yet.
    DataRequest& resume();
    // Ends the request with URLError::cancelled (-999). Readers still complete, once, with that
    // error; a send in flight is aborted (the did-complete hook sees it); no retry follows.
    void cancel();

    // The body as text: charset from Content-Type, UTF-8 when none; "" for an empty body.
    DataRequest& responseText(Handler<std::string> handler);
    // The body as JSON, any top-level value. An empty body fails with
    // ResponseSerializationError::inputDataEmpty, an unparseable one with jsonParsingFailed.
    DataRequest& responseJSON(Handler<nlohmann::json> handler);
    // The body's bytes; empty is a success.
    DataRequest& responseData(Handler<Bytes> handler);

    // The final reply, body and error, which every reader is given.
    struct Outcome {
        std::shared_ptr<const std::optional<HTTPReply>> reply;  // never null; shared with the request
        std::shared_ptr<const Bytes> data;                      // never null
        std::optional<Error> error;
    };

private:
    friend class Session;
    struct Passkey {};

public:
    // Made only by Session, which knows it by `sessionId` until it finishes.
    DataRequest(Passkey, std::shared_ptr<Session> session, std::string urlText, HTTPMethod method,
                std::uint64_t sessionId);

private:
    enum class Phase { initial, sending, retrying, finished };
    using Reader = std::function<void(const DataRequest& request, const Outcome& outcome)>;
    friend struct net_internal::RetryToken;

    // Called once by Session right after construction: the request as built and as adapted
    // (nothing for an invalid URL), its body, the failure that ends it at once (an invalid URL,
    // a refusing adapter, an invalidated session), if any, and the URL's text as its check parsed
    // it.
    void setUp(std::optional<URLRequest> original, std::optional<URLRequest> adapted,
               std::shared_ptr<net_internal::RequestBody> body, std::optional<Error> failure,
               std::shared_ptr<Curl_URL> parsedURL = nullptr);
    DataRequest& addReader(Reader reader);
    void finish(std::optional<Error> error);
    // Main thread: runs the reader that waited at `index`, and lets the request go after the last
    // has returned.
    void runWaitingReader(std::size_t index);
    // What the network thread sends for the adapted request; mutex_ held. Built on the network
    // thread, which also frees it: a block that one thread makes and another frees goes back to
    // its maker's arena, under the lock of that arena, once the freeing thread's own small cache
    // of such blocks is full; made on the main thread, the blocks of 200 requests at once did.
    net_internal::TransferSpec transferSpec() const;
    // Network thread only from here on.
    void sendAttemptOnNetworkThread();
    void cancelTransferOnNetworkThread();
    void prepareRetryOnNetworkThread();
    void onTransferDone(net_internal::TransferOutcome transfer);
    void onRetryDecision(bool retry, double delaySeconds, const Error& error);
    Error cancellationError() const;
    // With `lock` holding mutex_: false when the request has finished, or was cancelled (it then
    // finishes as cancelled, after `lock` is released); true, with `lock` still held, otherwise.
    bool goesOn(std::unique_lock<std::mutex>& lock);

    const std::string urlText_;
    const HTTPMethod method_;
    const std::uint64_t sessionId_;

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    Phase phase_ = Phase::initial;
    bool validates_ = false;
    bool cancelled_ = false;
    int attempts_ = 0;
    std::optional<URLRequest> original_;  // before adaptation; re-adapted for every retry
    std::optional<URLRequest> adapted_;
    std::shared_ptr<Curl_URL> parsedURL_;  // urlText_ parsed; sent while the adapted URL is the same
    std::shared_ptr<const std::optional<HTTPReply>> reply_;  // never null
    std::shared_ptr<const Bytes> data_;
    // Set as the request finishes and never changed after: read without the lock from then on.
    std::optional<Outcome> outcome_;
    // Waiting for the outcome; once finished, the main queue's, which runs them.
    std::vector<Reader> readers_;
    std::shared_ptr<Session> session_;        // released when finished
    std::shared_ptr<net_internal::RequestBody> body_;  // released (temporary file removed) when finished

    // Made as the request starts, on the thread that starts it (the main thread, as a rule, where
    // the reply is read and freed), for the first transfer to fill: the block that keeps the reply
    // and its body, and room for the reply's header fields. glibc hands a block freed on another
    // thread back to its maker's arena, under that arena's lock, once the freeing thread's small
    // cache is full: made on the network thread, these two went back to its arena in every burst,
    // while it worked there on the other transfers. Both set by `resume` under mutex_, before the
    // network thread hears of the request; the network thread's from then on, which takes each
    // once.
    std::shared_ptr<net_internal::ReceivedReply> firstReplyBlock_;
    std::vector<std::pair<std::string, std::string>> replyFieldRoom_;

    // Network thread only.
    std::uint64_t transferId_ = 0;
    std::shared_ptr<DataRequest> keptWhileSending_;  // this request, while its transfer runs

    // This request, from its finish until its waiting readers have run: set by the thread that
    // finishes it, let go on the main thread once the last of them has returned.
    std::shared_ptr<DataRequest> keptForReaders_;
    std::size_t readersReturned_ = 0;  // main thread only
};

}  // namespace platform
