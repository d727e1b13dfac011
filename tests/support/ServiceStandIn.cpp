#include "support/ServiceStandIn.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <functional>

namespace testsupport {

namespace {

const char* const kTokenCookie = "nx.token";
const char* const kRefreshPaths[] = {"/refresh", "/api/mobile/token"};

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodeComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string trimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "a=1; b=2" into pairs. Names lose surrounding blanks; values are kept as written after "=".
std::vector<std::pair<std::string, std::string>> parseCookieHeader(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> cookies;
    size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        if (!item.empty() && item.front() == ' ') item.erase(0, 1);
        if (!trimSpaces(item).empty()) {
            const auto equals = item.find('=');
            if (equals == std::string::npos) {
                cookies.emplace_back(trimSpaces(item), "");
            } else {
                cookies.emplace_back(trimSpaces(item.substr(0, equals)), item.substr(equals + 1));
            }
        }
        start = end + 1;
    }
    return cookies;
}

template <typename Pairs>
std::optional<std::string> firstValue(const Pairs& pairs, const std::string& name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) return value;
    }
    return std::nullopt;
}

bool isRefreshPath(const std::string& path) {
    return std::find(std::begin(kRefreshPaths), std::end(kRefreshPaths), path) != std::end(kRefreshPaths);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> decodeFormText(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        if (!item.empty()) {
            const auto equals = item.find('=');
            if (equals == std::string::npos) {
                pairs.emplace_back(decodeComponent(item), "");
            } else {
                pairs.emplace_back(decodeComponent(item.substr(0, equals)), decodeComponent(item.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

// --- RecordedRequest -------------------------------------------------------------------------

std::optional<std::string> RecordedRequest::queryValue(const std::string& name) const { return firstValue(query, name); }

std::optional<std::string> RecordedRequest::formValue(const std::string& name) const { return firstValue(form, name); }

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::cookie(const std::string& name) const {
    if (!cookies) return std::nullopt;
    return firstValue(*cookies, name);
}

// --- ScriptedReply ---------------------------------------------------------------------------

ScriptedReply ScriptedReply::text(std::string body, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::json(const nlohmann::json& body, int status) {
    ScriptedReply reply;
    reply.status = status;
    // Replacement of invalid UTF-8 instead of an exception: a test may script any bytes.
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    reply.contentType = "application/json";
    return reply;
}

ScriptedReply ScriptedReply::html(std::string body, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

ScriptedReply ScriptedReply::empty(int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.contentType.clear();
    return reply;
}

ScriptedReply& ScriptedReply::withHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// --- The server ------------------------------------------------------------------------------

namespace {

constexpr int kIOTimeoutMs = 5000;         // one read or write on a connection
constexpr int kKeepAliveTimeoutMs = 5000;  // waiting for the next request on a connection
constexpr size_t kRequestsPerConnection = 1000000;

bool waitForSocket(int sock, short events, int timeoutMs) {
    pollfd entry{sock, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void addressOf(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    const int got = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET_ADDRSTRLEN] = {};
    if (got != 0 || address.sin_family != AF_INET || !::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text))) {
        ip.clear();
        port = -1;
        return;
    }
    ip = text;
    port = ntohs(address.sin_port);
}

// One accepted connection, read and written with bounded waits. It also keeps the head of the
// request being read (request line and header lines, as they came), because httplib's parsed
// headers are sorted by name and leave out headers with an empty value.
class ConnectionStream : public httplib::Stream {
public:
    explicit ConnectionStream(int sock) : sock_(sock) {}

    void beginRequest() {
        head_.clear();
        headComplete_ = false;
        requestLineSpaces_ = 0;
        targetHasQuery_ = false;
    }
    const std::string& head() const { return head_; }

    bool is_readable() const override { return hasBuffered() || waitForSocket(sock_, POLLIN, kIOTimeoutMs); }
    bool hasBuffered() const { return bufferedFrom_ < buffered_.size(); }
    bool is_writable() const override { return waitForSocket(sock_, POLLOUT, kIOTimeoutMs); }
    // httplib reads a request's head one byte at a time, so bytes come from a buffer filled by
    // larger receives; what it does not consume stays for the next request.
    ssize_t read(char* data, size_t size) override {
        if (!hasBuffered()) {
            if (!waitForSocket(sock_, POLLIN, kIOTimeoutMs)) return -1;
            buffered_.resize(kBufferSize);
            ssize_t got;
            do {
                got = ::recv(sock_, buffered_.data(), buffered_.size(), 0);
            } while (got < 0 && errno == EINTR);
            buffered_.resize(got > 0 ? static_cast<size_t>(got) : 0);
            bufferedFrom_ = 0;
            if (got <= 0) return got;
        }
        const size_t count = std::min(size, buffered_.size() - bufferedFrom_);
        std::copy_n(buffered_.data() + bufferedFrom_, count, data);
        bufferedFrom_ += count;
        if (!headComplete_) {
            keepHead(data, count);
            hideExtraQuestionMarks(data, count);
        }
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* data, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent;
        do {
            sent = ::send(sock_, data, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    // A query may hold "?" (RFC 3986), but httplib refuses a target with more than one. The
    // record reads the target from the kept head, so httplib only ever sees the first one;
    // what it is handed otherwise only feeds its own query parameters, which nothing reads.
    void hideExtraQuestionMarks(char* data, size_t size) {
        for (size_t index = 0; index < size && requestLineSpaces_ < 2; ++index) {
            if (data[index] == ' ' || data[index] == '\n') {
                ++requestLineSpaces_;
            } else if (data[index] == '?' && requestLineSpaces_ == 1) {
                if (targetHasQuery_) data[index] = '&';
                targetHasQuery_ = true;
            }
        }
    }

    void keepHead(const char* data, size_t size) {
        const size_t searchFrom = head_.size() >= 2 ? head_.size() - 2 : 0;
        head_.append(data, size);
        // The head ends at the first empty line.
        for (size_t at = head_.find('\n', searchFrom); at != std::string::npos; at = head_.find('\n', at + 1)) {
            const size_t next = at + 1;
            if (next < head_.size() && (head_[next] == '\n' || (head_[next] == '\r' && next + 1 < head_.size() &&
                                                                 head_[next + 1] == '\n'))) {
                head_.resize(next);
                headComplete_ = true;
                return;
            }
        }
    }

    static constexpr size_t kBufferSize = 16384;
    int sock_;
    std::vector<char> buffered_;
    size_t bufferedFrom_ = 0;
    std::string head_;
    bool headComplete_ = false;
    int requestLineSpaces_ = 0;
    bool targetHasQuery_ = false;
};

// The request target as sent: the second word of the request line in a kept head.
std::string targetOf(const std::string& head) {
    const auto first = head.find(' ');
    if (first == std::string::npos) return {};
    const auto second = head.find_first_of(" \r\n", first + 1);
    return head.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// The connection whose request this worker thread is serving; handlers run on that thread.
thread_local ConnectionStream* tServing = nullptr;

// Header lines of a request head in the order sent; the request line is skipped and values lose
// the blanks around them.
std::vector<std::pair<std::string, std::string>> headerLines(const std::string& head) {
    std::vector<std::pair<std::string, std::string>> headers;
    size_t start = head.find('\n');
    while (start != std::string::npos && start + 1 < head.size()) {
        ++start;
        auto end = head.find('\n', start);
        std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon != std::string::npos && colon > 0) headers.emplace_back(line.substr(0, colon), trimSpaces(line.substr(colon + 1)));
        start = end;
    }
    return headers;
}

// The server's workers, started as connections need them rather than all at once: a test that
// makes two requests then pays for one or two threads, not for the whole pool, yet up to
// `maxThreads` connections (replies held at a gate, idle keep-alive ones) are served at the
// same time. Jobs left at shutdown still run, so every accepted socket gets closed.
class OnDemandPool : public httplib::TaskQueue {
public:
    explicit OnDemandPool(size_t maxThreads) : maxThreads_(maxThreads) {}
    ~OnDemandPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
            if (idle_ < jobs_.size() && threads_.size() < maxThreads_) threads_.emplace_back([this] { work(); });
        }
        wake_.notify_one();
    }

    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shuttingDown_ = true;
            threads.swap(threads_);
        }
        wake_.notify_all();
        for (auto& thread : threads) thread.join();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return shuttingDown_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool shuttingDown_ = false;
};

// httplib's server with its connection loop replaced, for what the stand-in needs: a stop that
// works even before the accept loop has started, and idle keep-alive connections that end at
// once on stop (a wake pipe) instead of after their timeout. Requests themselves are still read,
// routed and answered by httplib.
class StandInServer : public httplib::Server {
public:
    StandInServer() {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
    }
    ~StandInServer() override {
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    size_t accepted() const { return accepted_.load(); }

    // A deeper accept queue than httplib's, so that many clients connecting at once are not
    // dropped and made to retry a second later.
    void deepenBacklog() { ::listen(svr_sock_, 256); }

    void shutDown() {
        stopping_.store(true);
        const char byte = 0;
        // The pipe stays readable from now on, which wakes every connection waiting for a request.
        [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
        // Shut down, not closed: the accept loop fails at once (or on entry, if it has not
        // started yet) and closes the socket itself, so its number cannot be reused under it.
        ::shutdown(svr_sock_, SHUT_RDWR);
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        accepted_.fetch_add(1);
        // Headers and body go out in separate writes; without this a reply waits for the
        // client's delayed acknowledgement.
        const int on = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        ConnectionStream stream(sock);
        bool result = true;
        for (size_t served = 0; served < kRequestsPerConnection && nextRequestArrives(stream); ++served) {
            const bool last = stopping_.load() || served + 1 == kRequestsPerConnection;
            bool closedByClient = false;
            stream.beginRequest();
            tServing = &stream;
            result = process_request(stream, last, closedByClient, nullptr);
            tServing = nullptr;
            if (!result || closedByClient || last) break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return result;
    }

    // True when the socket has something to read (a request or its end) before the timeout and
    // before the server stops.
    bool nextRequestArrives(const ConnectionStream& stream) const {
        if (stopping_.load()) return false;
        if (stream.hasBuffered()) return true;
        pollfd entries[2] = {{stream.socket(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int ready;
        do {
            ready = ::poll(entries, 2, kKeepAliveTimeoutMs);
        } while (ready < 0 && errno == EINTR);
        return ready > 0 && entries[1].revents == 0 && entries[0].revents != 0;
    }

    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> accepted_{0};
};

}  // namespace

ServiceStandIn::ServiceStandIn() : ServiceStandIn(0, true) {}

std::unique_ptr<ServiceStandIn> ServiceStandIn::listeningOn(int port) {
    std::unique_ptr<ServiceStandIn> standIn(new ServiceStandIn(port, false));
    if (standIn->port_ <= 0) return nullptr;
    return standIn;
}

std::unique_ptr<ServiceStandIn> ServiceStandIn::withWorkers(size_t maxWorkers) {
    return std::unique_ptr<ServiceStandIn>(new ServiceStandIn(0, true, maxWorkers));
}

ServiceStandIn::ServiceStandIn(int port, bool abortWhenUnbound, size_t maxWorkers)
    : server_(std::make_unique<StandInServer>()) {
    auto& server = static_cast<StandInServer&>(*server_);
    // By default enough workers for 64 replies held at a gate at once, plus idle keep-alive
    // connections.
    server.new_task_queue = [maxWorkers] { return new OnDemandPool(maxWorkers); };

    // Every method and path reaches the one handler; the script decides the answer.
    const std::string anyPath = R"([\s\S]*)";
    auto plain = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, request.body, {}, response);
    };
    auto withReader = [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
        std::string body;
        std::vector<RecordedPart> parts;
        if (request.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& part) {
                    parts.push_back(RecordedPart{part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&](const char* data, size_t length) {
                    if (!parts.empty()) parts.back().bytes.append(data, length);
                    return true;
                });
        } else {
            reader([&](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
        }
        handle(request, std::move(body), std::move(parts), response);
    };
    server.Get(anyPath, plain);
    server.Options(anyPath, plain);
    server.Post(anyPath, httplib::Server::HandlerWithContentReader(withReader));
    server.Put(anyPath, httplib::Server::HandlerWithContentReader(withReader));
    server.Patch(anyPath, httplib::Server::HandlerWithContentReader(withReader));
    server.Delete(anyPath, httplib::Server::HandlerWithContentReader(withReader));

    if (port == 0) {
        port_ = server.bind_to_any_port("127.0.0.1");
    } else {
        // Address reuse only: httplib's default also shares the port (SO_REUSEPORT), which would
        // let a second server bind a port that one already serves.
        server.set_socket_options([](socket_t sock) {
            const int on = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        });
        port_ = server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) {
        if (abortWhenUnbound) std::abort();  // no loopback port: nothing any HTTP test could do
        return;
    }
    server.deepenBacklog();
    listener_ = std::thread([&server] { server.listen_after_bind(); });
}

ServiceStandIn::~ServiceStandIn() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    static_cast<StandInServer&>(*server_).shutDown();
    if (listener_.joinable()) listener_.join();  // the pool's shutdown inside joins every worker
    server_.reset();
}

int ServiceStandIn::port() const { return port_; }

std::string ServiceStandIn::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string ServiceStandIn::baseURL() const { return "http://" + host(); }

void ServiceStandIn::reply(const std::string& method, const std::string& path, ScriptedReply scripted) {
    std::vector<ScriptedReply> replies;
    replies.push_back(std::move(scripted));
    replySequence(method, path, std::move(replies));
}

void ServiceStandIn::replySequence(const std::string& method, const std::string& path,
                                   std::vector<ScriptedReply> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (replies.empty()) {
        routes_.erase({method, path});
        return;
    }
    routes_[{method, path}] = Route{std::move(replies), 0};
}

void ServiceStandIn::holdUntil(const std::string& method, const std::string& path, size_t count,
                               std::chrono::milliseconds limit) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = gates_[{method, path}];
        if (slot) slot->open = true;  // requests held at a replaced gate are let go
        slot = std::make_shared<Gate>();
        slot->count = count;
        slot->limit = limit;
        slot->open = count == 0;
    }
    changed_.notify_all();
}

void ServiceStandIn::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handler) {
        handler_ = std::make_shared<const Handler>(std::move(handler));
    } else {
        handler_.reset();
    }
}

void ServiceStandIn::setRecording(bool recording) {
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = recording;
}

void ServiceStandIn::releaseHeld() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [key, gate] : gates_) gate->open = true;
        gates_.clear();
    }
    changed_.notify_all();
}

size_t ServiceStandIn::heldCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

size_t ServiceStandIn::connectionCount() const { return static_cast<const StandInServer&>(*server_).accepted(); }

void ServiceStandIn::enableTokenMode(std::string currentToken, std::vector<std::string> protectedPaths) {
    std::lock_guard<std::mutex> lock(mutex_);
    tokenMode_ = true;
    currentToken_ = std::move(currentToken);
    protectedPaths_ = std::move(protectedPaths);
}

void ServiceStandIn::setIssuedTokens(std::vector<std::string> tokens) {
    std::lock_guard<std::mutex> lock(mutex_);
    issuedTokens_.assign(tokens.begin(), tokens.end());
}

std::string ServiceStandIn::currentToken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentToken_;
}

size_t ServiceStandIn::refreshCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refreshCount_;
}

std::vector<RecordedRequest> ServiceStandIn::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}

std::vector<RecordedRequest> ServiceStandIn::requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedRequest> matching;
    for (const auto& request : record_) {
        if (request.path == path) matching.push_back(request);
    }
    return matching;
}

size_t ServiceStandIn::requestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(
        std::count_if(record_.begin(), record_.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

bool ServiceStandIn::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return record_.size() >= count; });
}

void ServiceStandIn::clearRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    record_.clear();
}

// --- Serving ---------------------------------------------------------------------------------

ScriptedReply ServiceStandIn::decideLocked(const RecordedRequest& request, bool& unscripted) {
    unscripted = false;
    const bool refresh = isRefreshPath(request.path);
    if (refresh) ++refreshCount_;

    if (tokenMode_ &&
        std::find(protectedPaths_.begin(), protectedPaths_.end(), request.path) != protectedPaths_.end() &&
        request.cookie(kTokenCookie) != currentToken_) {
        return ScriptedReply::empty(403);
    }

    const auto route = routes_.find({request.method, request.path});
    if (route != routes_.end()) {
        Route& scripted = route->second;
        const size_t index = std::min(scripted.served, scripted.replies.size() - 1);
        ++scripted.served;
        ScriptedReply chosen = scripted.replies[index];
        if (tokenMode_ && refresh && request.method == "POST") {
            const auto parsed = nlohmann::json::parse(chosen.body, nullptr, false);
            if (parsed.is_object()) {
                const auto jwt = parsed.find("jwt");
                if (jwt != parsed.end() && jwt->is_string()) currentToken_ = jwt->get<std::string>();
            }
        }
        return chosen;
    }

    if (tokenMode_ && refresh && request.method == "POST") {
        if (!issuedTokens_.empty()) {
            currentToken_ = issuedTokens_.front();
            issuedTokens_.erase(issuedTokens_.begin());
        } else {
            currentToken_ = "t" + std::to_string(++tokenCounter_);
        }
        return ScriptedReply::json({{"jwt", currentToken_}});
    }
    unscripted = true;
    return ScriptedReply::empty(404);
}

void ServiceStandIn::handle(const httplib::Request& incoming, std::string body, std::vector<RecordedPart> parts,
                            httplib::Response& response) {
    RecordedRequest request;
    request.method = incoming.method;
    // The target as sent, so the record keeps the client's own encoding of path and query.
    const std::string target = tServing ? targetOf(tServing->head()) : incoming.target;
    const auto question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) request.rawQuery = target.substr(question + 1);
    request.query = decodeFormText(request.rawQuery);

    if (tServing) request.headers = headerLines(tServing->head());
    bool sawCookie = false;
    std::vector<std::pair<std::string, std::string>> cookies;
    for (const auto& [name, value] : request.headers) {
        if (equalsIgnoringCase(name, "Cookie")) {
            sawCookie = true;
            auto parsed = parseCookieHeader(value);
            cookies.insert(cookies.end(), parsed.begin(), parsed.end());
        }
    }
    if (sawCookie) request.cookies = std::move(cookies);

    const auto contentType = request.header("Content-Type");
    if (contentType && startsWithIgnoringCase(*contentType, "application/x-www-form-urlencoded")) {
        request.form = decodeFormText(body);
    }
    request.parts = std::move(parts);
    request.body = std::move(body);

    ScriptedReply chosen;
    std::shared_ptr<Gate> gate;
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<const Handler> handler;
    std::optional<RecordedRequest> handled;  // the request, for the handler
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool unscripted = false;
        chosen = decideLocked(request, unscripted);
        if (unscripted && handler_) {
            handler = handler_;
            handled = request;
        }
        const auto found = gates_.find({request.method, request.path});
        if (found != gates_.end() && !found->second->open) {
            gate = found->second;
            ++gate->arrived;
            if (gate->arrived >= gate->count) {
                gate->open = true;
                gate.reset();
            } else {
                deadline = std::chrono::steady_clock::now() + gate->limit;
                ++held_;
            }
        }
        if (recording_) record_.push_back(std::move(request));
    }
    changed_.notify_all();

    if (handler) {
        if (auto answer = (*handler)(*handled)) chosen = std::move(*answer);
    }

    if (gate) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, deadline, [&] { return gate->open || stopping_; });
        --held_;
    }

    response.status = chosen.status;
    bool hasContentType = false;
    for (const auto& [name, value] : chosen.headers) {
        if (equalsIgnoringCase(name, "Content-Type")) hasContentType = true;
        response.headers.emplace(name, value);
    }
    if (!hasContentType && !chosen.contentType.empty()) response.headers.emplace("Content-Type", chosen.contentType);
    response.body = std::move(chosen.body);
}

// --- Closed port -----------------------------------------------------------------------------

int closedLoopbackPort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) std::abort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(sock);
        std::abort();
    }
    ::close(sock);
    return ntohs(address.sin_port);
}

}  // namespace testsupport
