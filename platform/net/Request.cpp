#include "platform/net/Request.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/net/NetErrors.hpp"
#include "platform/net/NetworkThread.hpp"
#include "platform/net/RequestBody.hpp"
#include "platform/net/Session.hpp"
#include "platform/net/TextDecoding.hpp"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace platform {

namespace net_internal {

// Shared by every copy of one retry completion. Whoever calls it first decides; when the last
// copy goes away uncalled (a retrier that dropped it), that counts as "no retry", so the
// request still finishes and its readers still run.
struct RetryToken {
    RetryToken(std::shared_ptr<DataRequest> request_, Error error_)
        : request(std::move(request_)), error(std::move(error_)) {}
    ~RetryToken() {
        if (!used.exchange(true)) request->onRetryDecision(false, 0, error);
    }
    void decide(bool retry, double delaySeconds) {
        if (!used.exchange(true)) request->onRetryDecision(retry, delaySeconds, error);
    }

    std::shared_ptr<DataRequest> request;
    Error error;
    std::atomic<bool> used{false};
};

// A reply and its body, made in one block and shared with the readers' outcome rather than
// copied into it; whoever keeps one of the two keeps the block.
struct ReceivedReply {
    std::optional<HTTPReply> reply;
    Bytes body;
};

}  // namespace net_internal

namespace {

using net_internal::NetworkThread;

Error transportError(int curlCode, const std::string& url) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return URLError::make(URLError::badURL, url);
        case CURLE_OPERATION_TIMEDOUT: return URLError::make(URLError::timedOut, url);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return URLError::make(URLError::cannotFindHost, url);
        case CURLE_COULDNT_CONNECT: return URLError::make(URLError::cannotConnectToHost, url);
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return URLError::make(URLError::networkConnectionLost, url);
        case CURLE_TOO_MANY_REDIRECTS: return URLError::make(URLError::httpTooManyRedirects, url);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING: return URLError::make(URLError::badServerResponse, url);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: return URLError::make(URLError::secureConnectionFailed, url);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return URLError::make(URLError::serverCertificateUntrusted, url);
        default: {
            Error error = URLError::make(URLError::unknown, url);
            error.userInfo["curlCode"] = curlCode;
            error.userInfo[Error::localizedDescriptionKey] = curl_easy_strerror(static_cast<CURLcode>(curlCode));
            return error;
        }
    }
}

// The reply of a request before any arrived.
const std::shared_ptr<const std::optional<HTTPReply>>& noReply() {
    static const auto none = std::make_shared<const std::optional<HTTPReply>>();
    return none;
}

long milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    const double value = std::ceil(seconds * 1000.0);
    if (value >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    return static_cast<long>(value);
}

std::chrono::nanoseconds delayFromSeconds(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds::zero();
    // A day is more than any retrier means; it also keeps the arithmetic far from overflow.
    const double clamped = std::min(seconds, 86'400.0);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(clamped * 1e9));
}

}  // namespace

const char* methodName(HTTPMethod method) { return method == HTTPMethod::post ? "POST" : "GET"; }

DataRequest::DataRequest(Passkey, std::shared_ptr<Session> session, std::string urlText, HTTPMethod method,
                         std::uint64_t sessionId)
    : urlText_(std::move(urlText)), method_(method), sessionId_(sessionId), reply_(noReply()),
      session_(std::move(session)) {}

// Unfinished only when never started (every started request is held by the network thread or
// a retry token until it finishes), and then no reader is waiting: attaching one starts it.
// Its session still knows it then, and is told.
DataRequest::~DataRequest() {
    if (session_) session_->forget(sessionId_);
}

void DataRequest::setUp(std::optional<URLRequest> original, std::optional<URLRequest> adapted,
                        std::shared_ptr<net_internal::RequestBody> body, std::optional<Error> failure,
                        std::shared_ptr<Curl_URL> parsedURL) {
    {
        std::lock_guard lock(mutex_);
        original_ = std::move(original);
        adapted_ = std::move(adapted);
        body_ = std::move(body);
        parsedURL_ = std::move(parsedURL);
    }
    if (failure) finish(std::move(failure));
}

std::optional<URLRequest> DataRequest::urlRequest() const {
    std::lock_guard lock(mutex_);
    return adapted_;
}

std::optional<HTTPReply> DataRequest::reply() const {
    std::lock_guard lock(mutex_);
    return *reply_;
}

int DataRequest::attemptCount() const {
    std::lock_guard lock(mutex_);
    return attempts_;
}

bool DataRequest::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool DataRequest::isFinished() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::finished;
}

Error DataRequest::cancellationError() const { return URLError::make(URLError::cancelled, urlText_); }

DataRequest& DataRequest::validate() {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::sending || phase_ == Phase::retrying || attempts_ > 0) {
        fatalError("DataRequest::validate() after the request started; call it before attaching a reader");
    }
    validates_ = true;
    return *this;
}

DataRequest& DataRequest::resume() {
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::initial) return *this;
        phase_ = Phase::sending;
        firstReplyBlock_ = std::make_shared<net_internal::ReceivedReply>();
        replyFieldRoom_.reserve(net_internal::usualReplyFields);
    }
    std::shared_ptr<DataRequest> self = shared_from_this();
    NetworkThread::shared().post([self] { self->sendAttemptOnNetworkThread(); });
    return *this;
}

void DataRequest::cancel() {
    Phase phase;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::finished || cancelled_) return;
        cancelled_ = true;
        phase = phase_;
    }
    if (phase == Phase::sending) {
        // The transfer belongs to the network thread; it ends it and reports the cancellation.
        std::shared_ptr<DataRequest> self = shared_from_this();
        NetworkThread::shared().post([self] { self->cancelTransferOnNetworkThread(); });
    } else {
        // Not started, or waiting for the retrier: nothing runs that could report, so end here.
        finish(cancellationError());
    }
}

bool DataRequest::goesOn(std::unique_lock<std::mutex>& lock) {
    if (phase_ == Phase::finished) return false;
    if (!cancelled_) return true;
    lock.unlock();
    finish(cancellationError());
    return false;
}

net_internal::TransferSpec DataRequest::transferSpec() const {
    net_internal::TransferSpec spec;
    const SessionConfiguration& configuration = session_->configuration();
    spec.url = adapted_->url;
    if (adapted_->url == urlText_) spec.parsedURL = parsedURL_;
    spec.post = adapted_->method == HTTPMethod::post;
    std::size_t textBytes = 0;
    for (const auto& [name, value] : adapted_->headers) textBytes += name.size() + value.size();
    spec.headerLines.reserve(adapted_->headers.size(), textBytes);
    for (const auto& [name, value] : adapted_->headers) {
        // curl sends Accept-Encoding itself when asked to decode, and then decodes.
        if (HTTPHeaders::sameName(name, "Accept-Encoding")) {
            spec.acceptEncoding = value;
        } else {
            spec.headerLines.add(name, value);
        }
    }
    if (body_) {
        spec.body.bytes = body_->bytes;
        if (body_->file) {
            spec.body.filePath = body_->file->path();
            spec.body.fileSize = body_->fileSize;
        }
    }
    spec.idleTimeoutMilliseconds = milliseconds(configuration.timeoutIntervalForRequest);
    spec.resourceTimeoutMilliseconds = milliseconds(configuration.timeoutIntervalForResource);
    return spec;
}

void DataRequest::sendAttemptOnNetworkThread() {
    std::unique_lock lock(mutex_);
    if (!goesOn(lock)) return;
    ++attempts_;
    net_internal::TransferSpec spec = transferSpec();
    spec.replyFieldRoom = std::move(replyFieldRoom_);  // the first attempt's; a retry's makes its own
    lock.unlock();
    // The request lives until its transfer reports; the report itself holds only a pointer, which
    // fits in the function without a block of its own.
    keptWhileSending_ = shared_from_this();
    transferId_ = NetworkThread::shared().addTransfer(
        std::move(spec), [this](net_internal::TransferOutcome outcome) { onTransferDone(std::move(outcome)); });
}

void DataRequest::cancelTransferOnNetworkThread() {
    // No transfer running: a send about to start, or a retry about to be prepared, sees the
    // cancellation itself; a finished request needs nothing.
    if (transferId_ != 0) NetworkThread::shared().cancelTransfer(transferId_);
}

void DataRequest::onTransferDone(net_internal::TransferOutcome transfer) {
    const std::shared_ptr<DataRequest> self = std::move(keptWhileSending_);
    transferId_ = 0;
    const std::shared_ptr<net_internal::ReceivedReply> received =
        firstReplyBlock_ ? std::move(firstReplyBlock_) : std::make_shared<net_internal::ReceivedReply>();
    if (transfer.statusCode > 0) {
        HTTPReply& made = received->reply.emplace();
        made.statusCode = static_cast<int>(transfer.statusCode);
        made.headers = HTTPHeaders(std::move(transfer.headers));
        made.url = std::move(transfer.effectiveURL);
    }
    received->body = std::move(transfer.body);
    const std::shared_ptr<const std::optional<HTTPReply>> shared(received, &received->reply);
    const std::optional<HTTPReply>& reply = *shared;
    const std::shared_ptr<const Bytes> data(received, &received->body);

    std::shared_ptr<Session> session;
    std::optional<Error> error;
    {
        std::lock_guard lock(mutex_);
        reply_ = shared;
        data_ = data;
        session = session_;
        if (cancelled_ || transfer.cancelled) {
            error = cancellationError();
        } else if (transfer.curlCode != 0) {
            error = transportError(transfer.curlCode, adapted_->url);
        } else if (!reply) {
            error = URLError::make(URLError::badServerResponse, adapted_->url);
        } else if (validates_ && !reply->isSuccessful()) {
            error = ResponseValidationError::make(reply->statusCode, reply->url);
        }
    }

    if (const auto& store = session->configuration().cookieStore) {
        for (const auto& [url, values] : transfer.cookieBatches) store->setCookies(values, url);
    }
    {
        // The network thread may be holding back its wakes of the main thread; a hook may wait
        // for main-queue work it queues.
        MainQueueWakesAtOnce hooksMayWait;
        if (!error && method_ == HTTPMethod::get && reply && reply->isSuccessful()) {
            if (auto hook = session->willCacheResponse()) (*hook)(*session, *this, *reply, data);
        }
        if (auto hook = session->taskDidComplete()) (*hook)(*session, *this, reply, error);

        if (error && !URLError::isCancellation(*error)) {
            if (auto retrier = session->retrier()) {
                {
                    std::unique_lock lock(mutex_);
                    if (!goesOn(lock)) return;
                    phase_ = Phase::retrying;
                }
                auto token = std::make_shared<net_internal::RetryToken>(shared_from_this(), *error);
                retrier->should(*session, *this, *error,
                                [token](bool retry, double delaySeconds) { token->decide(retry, delaySeconds); });
                return;
            }
        }
    }
    finish(std::move(error));
}

void DataRequest::onRetryDecision(bool retry, double delaySeconds, const Error& error) {
    // Any thread, possibly inside the retrier's `should` or under the retrier's own lock: only
    // queue work here, never run the client's.
    std::shared_ptr<DataRequest> self = shared_from_this();
    if (!retry) {
        NetworkThread::shared().post([self, error] { self->finish(error); });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::retrying) return;  // cancelled meanwhile
        phase_ = Phase::sending;
    }
    auto resend = [self] { NetworkThread::shared().post([self] { self->prepareRetryOnNetworkThread(); }); };
    const auto delay = delayFromSeconds(delaySeconds);
    if (delay > std::chrono::nanoseconds::zero()) {
        DispatchQueue::global().asyncAfter(delay, resend);
    } else {
        resend();
    }
}

void DataRequest::prepareRetryOnNetworkThread() {
    std::optional<URLRequest> request;
    std::shared_ptr<Session> session;
    {
        std::unique_lock lock(mutex_);
        if (!goesOn(lock)) return;
        request = original_;
        session = session_;
    }
    if (auto adapter = session->adapter()) {
        if (auto failure = adapter->adapt(*request)) {
            finish(std::move(failure));
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        adapted_ = std::move(request);
    }
    sendAttemptOnNetworkThread();
}

void DataRequest::finish(std::optional<Error> error) {
    std::size_t readerCount = 0;
    std::shared_ptr<Session> session;
    std::shared_ptr<net_internal::RequestBody> body;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::finished) return;
        phase_ = Phase::finished;
        static const auto noBytes = std::make_shared<const Bytes>();
        outcome_.emplace(Outcome{reply_, data_ ? data_ : noBytes, std::move(error)});
        readerCount = readers_.size();
        session.swap(session_);
        body.swap(body_);
    }
    // The temporary file is gone before any reader hears of the end.
    body.reset();
    if (session) session->forget(sessionId_);
    session.reset();
    if (readerCount == 0) return;
    // One main-queue task for each reader, in the order they came. The request keeps itself until
    // the last has returned, so a task holds no more than a pointer and an index, which fit in it.
    keptForReaders_ = shared_from_this();
    for (std::size_t index = 0; index < readerCount; ++index) {
        DispatchQueue::main().async([this, index] { runWaitingReader(index); });
    }
}

void DataRequest::runWaitingReader(std::size_t index) {
    // A reader that runs the main queue itself runs the later ones inside it: counted as they
    // return, so neither the request nor a running reader goes before the outermost is done.
    readers_[index](*this, *outcome_);
    if (++readersReturned_ < readers_.size()) return;
    const std::shared_ptr<DataRequest> last = std::move(keptForReaders_);  // may free this request
}

DataRequest& DataRequest::addReader(Reader reader) {
    bool finished = false;
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        finished = phase_ == Phase::finished;
        if (!finished) {
            readers_.push_back(std::move(reader));
            start = phase_ == Phase::initial;
        }
    }
    if (finished) {
        std::shared_ptr<DataRequest> self = shared_from_this();
        DispatchQueue::main().async([self, reader = std::move(reader)] { reader(*self, *self->outcome_); });
    }
    if (start) resume();
    return *this;
}

DataRequest& DataRequest::responseText(Handler<std::string> handler) {
    return addReader([handler = std::move(handler)](const DataRequest& request, const Outcome& outcome) {
        if (!handler) return;
        if (outcome.error) return handler(request, *outcome.reply, ReplyResult<std::string>::failure(*outcome.error));
        const std::optional<HTTPReply>& reply = *outcome.reply;
        const auto charset = reply ? reply->textEncodingName() : std::nullopt;
        if (auto text = net_internal::decodeText(*outcome.data, charset)) {
            return handler(request, *outcome.reply, ReplyResult<std::string>::success(std::move(*text)));
        }
        handler(request, *outcome.reply,
                ReplyResult<std::string>::failure(ResponseSerializationError::make(
                    ResponseSerializationError::textDecodingFailed,
                    "The body could not be read as text in charset " + charset.value_or("utf-8") + ".")));
    });
}

DataRequest& DataRequest::responseJSON(Handler<nlohmann::json> handler) {
    return addReader([handler = std::move(handler)](const DataRequest& request, const Outcome& outcome) {
        if (!handler) return;
        using Result = ReplyResult<nlohmann::json>;
        if (outcome.error) return handler(request, *outcome.reply, Result::failure(*outcome.error));
        if (outcome.data->empty()) {
            return handler(request, *outcome.reply,
                           Result::failure(ResponseSerializationError::make(
                               ResponseSerializationError::inputDataEmpty,
                               "The body is empty, so it holds no JSON.")));
        }
        nlohmann::json value = nlohmann::json::value_t::discarded;
        try {
            value = nlohmann::json::parse(outcome.data->begin(), outcome.data->end(), nullptr, false);
        } catch (...) {
            value = nlohmann::json::value_t::discarded;
        }
        if (value.is_discarded()) {
            return handler(request, *outcome.reply,
                           Result::failure(ResponseSerializationError::make(
                               ResponseSerializationError::jsonParsingFailed, "The body is not valid JSON.")));
        }
        handler(request, *outcome.reply, Result::success(std::move(value)));
    });
}

DataRequest& DataRequest::responseData(Handler<Bytes> handler) {
    return addReader([handler = std::move(handler)](const DataRequest& request, const Outcome& outcome) {
        if (!handler) return;
        if (outcome.error) return handler(request, *outcome.reply, ReplyResult<Bytes>::failure(*outcome.error));
        handler(request, *outcome.reply, ReplyResult<Bytes>::success(*outcome.data));
    });
}

}  // namespace platform
