#pragma once
// The HTTP client's session: a configuration (default header fields, time-outs, cookie store)
// and the hooks that the service client plugs into every request it makes through it: a
// request adapter (runs before each send, a re-send included), a retrier (asked after each
// failed send), and two delegate hooks, will-cache and did-complete. All sessions share one
// network thread and its keep-alive connections. TLS peer and host verification stay on.
//
// Order for one send: adapter (creation thread for the first send, network thread for
// re-sends) -> transfer -> will-cache (GET with a 2xx status only; nothing is really cached)
// -> did-complete (every send, with the transport error or the validation failure) -> retrier
// (failures other than cancellation) -> readers on the main queue once the request is done.
//
// Threads: every member may be called from any thread. The hooks and the retrier run on the
// network thread, never under a lock of the client; the retrier's completion may be called
// from any thread, at any time, also from inside `should`, and only queues work. A hook may wait
// for main-queue work it queues itself, never for the readers of another request: those of the
// requests that end in the same turn of the network thread reach the main thread together, when
// the turn has reported them all.
// Ownership: shared (create()); every unfinished request keeps its session alive. The hooks
// are owned by the session: an owner that the hooks point back to must outlive it, or call
// `invalidateAndCancel()` and drop its hooks first.
//
//   auto session = Session::create();
//   session->request(url, HTTPMethod::post, {{"email", email}})->validate().responseJSON(handler);
#include "platform/foundation/Error.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/HTTPHeaders.hpp"
#include "platform/net/Multipart.hpp"
#include "platform/net/Reply.hpp"
#include "platform/net/Request.hpp"
#include "platform/net/URL.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class Session;

struct SessionConfiguration {
    // Sent with every request unless the request sets a field of the same name.
    HTTPHeaders additionalHeaders;
    // Seconds allowed for connecting and for any stretch without data moving.
    double timeoutIntervalForRequest = 60;
    // Seconds allowed for a whole send; 0 for no limit.
    double timeoutIntervalForResource = 7 * 24 * 3600;
    // Fed with every reply's Set-Cookie fields; nullptr keeps none.
    std::shared_ptr<CookieStore> cookieStore = CookieStore::shared();

    // The default configuration with `Session::defaultHeaders()` as its additional headers.
    static SessionConfiguration withDefaultHeaders();
};

// Changes a request before each send: may set header fields (such as Cookie) or refuse the
// request with an Error, which then fails it. Runs without any lock of the client held.
class RequestAdapter {
public:
    virtual ~RequestAdapter() = default;
    virtual std::optional<Error> adapt(URLRequest& request) = 0;
};

// (retry, delay in seconds). Call it once; later calls are ignored.
using RetryCompletion = std::function<void(bool retry, double delaySeconds)>;

// Decides whether a failed send is sent again. `completion` may be called at once, later, or
// from another thread; the client never holds a lock of its own while calling `should`, and
// the completion only queues the re-send (or the failure) on the network thread.
class RequestRetrier {
public:
    virtual ~RequestRetrier() = default;
    virtual void should(Session& session, const DataRequest& request, const Error& error,
                        RetryCompletion completion) = 0;
};

// Called for a reply a platform cache would keep (a GET with a 2xx status), with its body (never
// null; shared, so that handing it back costs no copy); returns the body to keep, or nullptr.
// The client keeps nothing either way.
using WillCacheResponse = std::function<std::shared_ptr<const Bytes>(
    Session& session, const DataRequest& request, const HTTPReply& reply, const std::shared_ptr<const Bytes>& body)>;
// Called after every send: the reply if one arrived, and the transport error, the validation
// failure or URLError::cancelled; no error on success.
using TaskDidComplete = std::function<void(Session& session, const DataRequest& request,
                                           const std::optional<HTTPReply>& reply, const std::optional<Error>& error)>;

class Session : public std::enable_shared_from_this<Session> {
    struct Passkey {};

public:
    static std::shared_ptr<Session> create(SessionConfiguration configuration = SessionConfiguration::withDefaultHeaders());
    explicit Session(Passkey, SessionConfiguration configuration);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A User-Agent ("<program>/1 (Linux <release>; <machine>) libcurl/<version>"), an
    // Accept-Language from the environment's locale ("de-DE;q=1.0, en;q=0.9"; "en;q=1.0" when
    // unset) and an Accept-Encoding of what the client decodes ("br;q=1.0, gzip;q=0.9,
    // deflate;q=0.8").
    static HTTPHeaders defaultHeaders();

    const SessionConfiguration& configuration() const { return configuration_; }

    void setAdapter(std::shared_ptr<RequestAdapter> adapter);
    void setRetrier(std::shared_ptr<RequestRetrier> retrier);
    void setWillCacheResponse(WillCacheResponse hook);
    void setTaskDidComplete(TaskDidComplete hook);

    // A request for `url`. For GET the parameters are form-encoded into the query, after any
    // query the URL has; for POST they are the application/x-www-form-urlencoded body. `headers`
    // go on top of the configuration's. An invalid URL fails the request with URLError::badURL:
    // nothing is sent and the adapter does not run. The adapter runs here, on this thread.
    std::shared_ptr<DataRequest> request(std::string url, HTTPMethod method = HTTPMethod::get,
                                         Parameters parameters = {}, HTTPHeaders headers = {});

    // Encodes `form` on a global queue, then calls `handler` on the main queue with the upload
    // request (or the failure); the transfer starts after that. The temporary file, if any, is
    // removed when the request finishes or goes away unsent.
    void upload(MultipartFormData form, std::string url, HTTPMethod method, HTTPHeaders headers,
                MultipartEncodingHandler handler, MultipartUploadOptions options = {});

    // Cancels every unfinished request of this session; requests made later are cancelled at
    // once.
    void invalidateAndCancel();

    // The requests made through this session that have neither finished nor gone away.
    std::size_t unfinishedRequestCount() const;

private:
    friend class DataRequest;

    std::shared_ptr<DataRequest> makeRequest(std::string urlText, HTTPMethod method, HTTPHeaders headers,
                                             std::shared_ptr<net_internal::RequestBody> body,
                                             std::optional<std::string> contentType);
    std::shared_ptr<RequestAdapter> adapter() const;
    std::shared_ptr<RequestRetrier> retrier() const;
    std::shared_ptr<const WillCacheResponse> willCacheResponse() const;
    std::shared_ptr<const TaskDidComplete> taskDidComplete() const;
    // Called once by each request as it finishes or goes away unfinished; constant time.
    void forget(std::uint64_t requestId);

    const SessionConfiguration configuration_;

    mutable std::mutex mutex_;
    // Guarded by mutex_; read as copies, so a hook never runs under the lock.
    std::shared_ptr<RequestAdapter> adapter_;
    std::shared_ptr<RequestRetrier> retrier_;
    std::shared_ptr<const WillCacheResponse> willCacheResponse_;
    std::shared_ptr<const TaskDidComplete> taskDidComplete_;
    bool invalidated_ = false;
    // The unfinished requests, by the id each was given here; a request removes itself when it
    // finishes, so starting one never walks the others.
    std::uint64_t nextRequestId_ = 1;
    std::unordered_map<std::uint64_t, std::weak_ptr<DataRequest>> requests_;
};

}  // namespace platform
