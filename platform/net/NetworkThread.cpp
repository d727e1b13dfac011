#include "platform/net/NetworkThread.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/net/HTTPHeaders.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform::net_internal {
namespace {

// A finished easy handle is kept for the next transfer; this many at most, as many as the idle
// connections kept, so a burst's handles serve the next burst instead of being made anew. A kept
// handle keeps its buffers (about 16 KB) and the options every transfer shares; each transfer
// sets all the others itself (see `configure`). Resetting the handle instead would free what the
// next transfer makes again.
constexpr auto handlePoolLimit = static_cast<std::size_t>(keptConnectionLimit);

// What a kept handle was last set to, for the options that most transfers set alike: the next
// transfer on the handle sets only those that differ, since setting an option to the value it
// holds changes nothing. Known only once all of a transfer's settings were made: a new handle, or
// one whose setting failed, has every option set by its next transfer.
struct HandleSettings {
    bool known = false;
    long connectTimeout = 0;
    long lowSpeedTime = 0;
    long timeout = 0;
    std::string acceptEncoding;  // "" for none
    // A GET with no body source of any kind set. Clearing the in-memory body makes a POST, so a
    // handle that had a body is not one until its next GET sets the method again.
    bool plainGet = false;
};

// A transfer handle and what it was last set to, kept between transfers.
struct KeptHandle {
    CURL* easy = nullptr;
    HandleSettings settings;
};

// The most bytes a block made for every transfer takes: glibc serves a request of 1 KB or more
// from its large bins, and first merges every small block freed since, which in a burst of
// transfers is a long walk for each of them.
constexpr std::size_t smallBlock = 1000;

struct Transfer {
    std::uint64_t id = 0;
    KeptHandle handle;  // its `easy` is null when none could be made, and after the release
    // The header list curl sends: a node for each of the transfer's header lines, then
    // "Expect:". The nodes point into those lines, which live as long as the transfer. The
    // nodes of a usual request fit in the first array, made with the transfer.
    std::array<curl_slist, 12> fewHeaderNodes{};
    std::vector<curl_slist> moreHeaderNodes;
    TransferSpec spec;
    TransferCompletion done;
    TransferOutcome outcome;
    std::vector<std::string> blockCookies;  // Set-Cookie values of the reply being received
    int fileDescriptor = -1;
    char errorText[CURL_ERROR_SIZE] = {};

    Transfer(std::uint64_t transferId, TransferSpec sent, TransferCompletion report)
        : id(transferId), spec(std::move(sent)), done(std::move(report)) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (fileDescriptor >= 0) ::close(fileDescriptor);
    }
};

static_assert(sizeof(Transfer) <= smallBlock);

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Without the blanks at either end. By hand: find_first_not_of searches its set once for every
// character, and each header line of a reply is trimmed three times.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Room for the body a reply announces, so a large one is not copied over and over as it grows;
// never more than a sane bound, whatever the length field claims.
void reserveBody(Transfer& transfer, const std::string& length) {
    constexpr std::uint64_t reserveLimit = 64ull << 20;
    std::uint64_t announced = 0;
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), announced);
    if (error != std::errc() || end != length.data() + length.size()) return;
    transfer.outcome.body.reserve(static_cast<std::size_t>(std::min(announced, reserveLimit)));
}

// As many fields as fit in a small block.
constexpr std::size_t usualReplyFields = smallBlock / sizeof(std::pair<std::string, std::string>);

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new reply begins (after a redirect or an interim 1xx): only the last one counts.
        // Room for the fields of a usual reply at once, rather than growing field by field.
        transfer->outcome.headers.clear();
        transfer->outcome.headers.reserve(usualReplyFields);
        transfer->blockCookies.clear();
        return length;
    }
    const std::string_view content = trimmed(line);
    if (content.empty()) {
        if (!transfer->blockCookies.empty()) {
            char* url = nullptr;
            curl_easy_getinfo(transfer->handle.easy, CURLINFO_EFFECTIVE_URL, &url);
            transfer->outcome.cookieBatches.emplace_back(url != nullptr ? url : "", std::move(transfer->blockCookies));
            transfer->blockCookies.clear();
        }
        return length;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer->outcome.headers.empty()) {
        // An obsolete folded continuation of the previous field.
        auto& previous = transfer->outcome.headers.back().second;
        previous += ' ';
        previous += content;
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    const std::string_view name = trimmed(line.substr(0, colon));
    if (name.empty()) return length;
    std::string value(trimmed(line.substr(colon + 1)));
    if (HTTPHeaders::sameName(name, "set-cookie")) transfer->blockCookies.push_back(value);
    if (HTTPHeaders::sameName(name, "content-length")) reserveBody(*transfer, value);
    transfer->outcome.headers.emplace_back(std::string(name), std::move(value));
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer->outcome.body.insert(transfer->outcome.body.end(), reinterpret_cast<const std::uint8_t*>(data),
                                  reinterpret_cast<const std::uint8_t*>(data) + length);
    return length;
}

size_t onReadFile(char* buffer, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    for (;;) {
        const ssize_t got = ::read(transfer->fileDescriptor, buffer, size * count);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return CURL_READFUNC_ABORT;
    }
}

int onSeekFile(void* context, curl_off_t offset, int origin) {
    auto* transfer = static_cast<Transfer*>(context);
    return ::lseek(transfer->fileDescriptor, static_cast<off_t>(offset), origin) < 0 ? CURL_SEEKFUNC_FAIL
                                                                                     : CURL_SEEKFUNC_OK;
}

void nameThisThread() { ::pthread_setname_np(::pthread_self(), "network"); }

char expectNothing[] = "Expect:";  // no "Expect: 100-continue" round trip before large bodies

}  // namespace

void HeaderLines::reserve(std::size_t fields, std::size_t textBytes) {
    block_.reserve(block_.size() + textBytes + 3 * fields);  // ": " and the NUL of each
}

void HeaderLines::add(std::string_view name, std::string_view value) {
    const std::size_t start = block_.size();
    block_.append(name);
    if (value.empty()) {
        block_ += ';';
    } else {
        block_ += ": ";
        block_.append(value);
    }
    for (auto c = block_.begin() + static_cast<std::ptrdiff_t>(start); c != block_.end(); ++c) {
        if (*c == '\r' || *c == '\n' || *c == '\0') *c = ' ';
    }
    block_ += '\0';
    ++count_;
}

void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatalError("libcurl could not be initialised");
    });
}

struct NetworkThread::State {
    std::mutex mutex;
    std::vector<std::function<void()>> work;  // guarded by mutex
    // Guarded by mutex: the thread is about to wait, or waits, in curl_multi_poll and has not
    // been woken since. Only then does `post` wake it, once, through `wakeDescriptor`.
    bool waiting = false;
    int wakeDescriptor = -1;  // an eventfd, never closed

    // Network thread only from here on.
    CURLM* multi = nullptr;
    std::thread::id threadId;
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
    std::uint64_t nextId = 1;
    std::vector<KeptHandle> idleHandles;
    // The work being run; swapped with `work`, so the two keep their room between turns.
    std::vector<std::function<void()>> batch;

    void run();
    void runPostedWork();
    // Reports a transfer that ended and returns it for `tidyUp`; nothing for a handle that is
    // not one of this thread's transfers.
    std::unique_ptr<Transfer> finishTransfer(CURL* easy, CURLcode result);
    // Keeps the handle of a reported transfer for the next one and frees the rest.
    void tidyUp(std::unique_ptr<Transfer> transfer);
    // Gives `transfer` a handle, kept or new (nothing when none can be made).
    void takeHandle(Transfer& transfer);
    // Keeps the transfer's handle for the next transfer, or frees it when enough are kept.
    void releaseHandle(Transfer& transfer);
    bool configure(Transfer& transfer);
};

NetworkThread::NetworkThread() : state_(std::make_unique<State>()) {
    ensureCurlInitialised();
    state_->multi = curl_multi_init();
    if (state_->multi == nullptr) fatalError("libcurl multi handle could not be created");
    // Idle connections kept for reuse, however many transfers are running. curl's own bound
    // (four for each running transfer) closes a burst's connections as the burst drains, so the
    // next burst would connect anew.
    curl_multi_setopt(state_->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(keptConnectionLimit));
    state_->wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wakeDescriptor < 0) fatalError("the network thread's wake descriptor could not be created");
    State* state = state_.get();
    std::thread thread([state] { state->run(); });
    state_->threadId = thread.get_id();
    // Never joined: the thread lives as long as the process, like the dispatch pool.
    thread.detach();
}

NetworkThread& NetworkThread::shared() {
    static NetworkThread* const instance = new NetworkThread;  // never destroyed, see the header
    return *instance;
}

void NetworkThread::post(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->work.push_back(std::move(work));
        wake = std::exchange(state_->waiting, false);
    }
    // A thread that is running finds the work before it waits again; many posts to a waiting
    // thread wake it once.
    if (wake) {
        const std::uint64_t one = 1;
        while (::write(state_->wakeDescriptor, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    }
}

bool NetworkThread::isCurrent() const { return std::this_thread::get_id() == state_->threadId; }

std::uint64_t NetworkThread::addTransfer(TransferSpec spec, TransferCompletion done) {
    if (!isCurrent()) fatalError("NetworkThread::addTransfer called off the network thread");
    auto transfer = std::make_unique<Transfer>(state_->nextId++, std::move(spec), std::move(done));
    state_->takeHandle(*transfer);
    const std::uint64_t id = transfer->id;
    Transfer* raw = transfer.get();
    state_->transfers.emplace(id, std::move(transfer));
    if (raw->handle.easy == nullptr || !state_->configure(*raw) ||
        curl_multi_add_handle(state_->multi, raw->handle.easy) != CURLM_OK) {
        // Reported from the loop rather than from here, so the caller never sees `done` run
        // inside its own call.
        State* state = state_.get();
        post([state, id] {
            auto found = state->transfers.find(id);
            if (found == state->transfers.end()) return;
            std::unique_ptr<Transfer> failed = std::move(found->second);
            state->transfers.erase(found);
            if (failed->handle.easy != nullptr) state->releaseHandle(*failed);
            failed->outcome.curlCode = failed->fileDescriptor < 0 && !failed->spec.body.filePath.empty()
                                           ? CURLE_READ_ERROR
                                           : CURLE_FAILED_INIT;
            TransferCompletion completion = std::move(failed->done);
            TransferOutcome outcome = std::move(failed->outcome);
            failed.reset();
            completion(std::move(outcome));
        });
    }
    return id;
}

void NetworkThread::cancelTransfer(std::uint64_t id) {
    if (!isCurrent()) fatalError("NetworkThread::cancelTransfer called off the network thread");
    auto found = state_->transfers.find(id);
    if (found == state_->transfers.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    state_->transfers.erase(found);
    curl_multi_remove_handle(state_->multi, transfer->handle.easy);
    state_->releaseHandle(*transfer);
    TransferOutcome outcome = std::move(transfer->outcome);
    outcome.cancelled = true;
    TransferCompletion completion = std::move(transfer->done);
    transfer.reset();
    completion(std::move(outcome));
}

void NetworkThread::State::takeHandle(Transfer& transfer) {
    if (!idleHandles.empty()) {
        transfer.handle = std::move(idleHandles.back());
        idleHandles.pop_back();
        return;
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return;
    // The options that are the same for every transfer, set once for the handle's life.
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L));
    // Loopback never goes through a proxy named in the environment.
    set(curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1"));
    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    if (!ok) {
        curl_easy_cleanup(easy);
        return;
    }
    transfer.handle = {easy, {}};
}

void NetworkThread::State::releaseHandle(Transfer& transfer) {
    KeptHandle handle = std::exchange(transfer.handle, {});
    CURL* easy = handle.easy;
    if (idleHandles.size() >= handlePoolLimit) {
        curl_easy_cleanup(easy);
        return;
    }
    // A kept handle points at nothing of the transfer that is about to be freed.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    HandleSettings& settings = handle.settings;
    if (!settings.known || !settings.plainGet) {
        curl_easy_setopt(easy, CURLOPT_READDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        settings.plainGet = false;
    }
    idleHandles.push_back(std::move(handle));
}

bool NetworkThread::State::configure(Transfer& transfer) {
    CURL* easy = transfer.handle.easy;
    const TransferSpec& spec = transfer.spec;
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    // The handle may come from an earlier transfer: every option below is set for every transfer,
    // to its default where this one does not use it, so nothing of the earlier one is sent; those
    // the handle's settings record are set only where they differ.
    HandleSettings& held = transfer.handle.settings;
    const bool known = std::exchange(held.known, false);
    auto setLong = [&](CURLoption option, long& heldValue, long value) {
        if (known && heldValue == value) return;
        set(curl_easy_setopt(easy, option, value));
        heldValue = value;
    };

    set(curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer));
    set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText));
    set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));

    // The request time-out is an idle limit: connecting, and any stretch without a byte moving.
    const long idle = spec.idleTimeoutMilliseconds > 0 ? spec.idleTimeoutMilliseconds : 60'000;
    setLong(CURLOPT_CONNECTTIMEOUT_MS, held.connectTimeout, idle);
    setLong(CURLOPT_LOW_SPEED_TIME, held.lowSpeedTime, std::max(1L, (idle + 999) / 1000));
    setLong(CURLOPT_TIMEOUT_MS, held.timeout, std::max(0L, spec.resourceTimeoutMilliseconds));  // 0: none
    if (!known || held.acceptEncoding != spec.acceptEncoding) {
        set(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING,
                             spec.acceptEncoding.empty() ? nullptr : spec.acceptEncoding.c_str()));
        held.acceptEncoding = spec.acceptEncoding;
    }

    const std::size_t nodeCount = spec.headerLines.count() + 1;
    curl_slist* nodes = transfer.fewHeaderNodes.data();
    if (nodeCount > transfer.fewHeaderNodes.size()) {
        transfer.moreHeaderNodes.resize(nodeCount);
        nodes = transfer.moreHeaderNodes.data();
    }
    std::size_t index = 0;
    spec.headerLines.forEach([&](const char* line) {
        nodes[index] = {const_cast<char*>(line), &nodes[index + 1]};
        ++index;
    });
    nodes[index] = {expectNothing, nullptr};
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nodes));

    // A GET on a handle whose last transfer was a GET: it has no body source and sends a GET.
    const bool sendsAsHeld = known && held.plainGet && !spec.post;
    if (!sendsAsHeld) {
        // No body, then this transfer's. Setting the in-memory body makes a POST: the method
        // comes after.
        held.plainGet = false;
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr));
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1)));
        set(curl_easy_setopt(easy, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr)));
        set(curl_easy_setopt(easy, CURLOPT_READDATA, nullptr));
        set(curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, static_cast<curl_seek_callback>(nullptr)));
        set(curl_easy_setopt(easy, CURLOPT_SEEKDATA, nullptr));
        if (!spec.post) {
            set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
            held.plainGet = true;
        } else if (!spec.body.filePath.empty()) {
            transfer.fileDescriptor = ::open(spec.body.filePath.c_str(), O_RDONLY | O_CLOEXEC);
            if (transfer.fileDescriptor < 0) return false;
            set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
            set(curl_easy_setopt(easy, CURLOPT_READFUNCTION, onReadFile));
            set(curl_easy_setopt(easy, CURLOPT_READDATA, &transfer));
            set(curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, onSeekFile));
            set(curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer));
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.fileSize)));
        } else {
            static const std::string nothing;
            const std::string& bytes = spec.body.bytes ? *spec.body.bytes : nothing;
            set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size())));
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes.data()));
        }
    }
    held.known = ok;
    return ok;
}

std::unique_ptr<Transfer> NetworkThread::State::finishTransfer(CURL* easy, CURLcode result) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    if (raw == nullptr) return nullptr;
    auto found = transfers.find(raw->id);
    if (found == transfers.end()) return nullptr;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    transfers.erase(found);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    transfer->outcome.curlCode = static_cast<int>(result);
    transfer->outcome.statusCode = status;
    transfer->outcome.effectiveURL = url != nullptr ? url : transfer->spec.url;

    // The connection went back to the cache as the transfer ended.
    curl_multi_remove_handle(multi, easy);
    TransferOutcome outcome = std::move(transfer->outcome);
    TransferCompletion completion = std::move(transfer->done);
    completion(std::move(outcome));
    return transfer;
}

void NetworkThread::State::tidyUp(std::unique_ptr<Transfer> transfer) {
    releaseHandle(*transfer);
}

void NetworkThread::State::runPostedWork() {
    {
        std::lock_guard lock(mutex);
        batch.swap(work);
        waiting = false;  // whatever woke the thread, later posts find it awake
    }
    // Items run may post more: those go to `work`, for the next turn.
    for (auto& item : batch) {
        item();
        item = nullptr;  // captures go before the next item runs
    }
    batch.clear();
}

void NetworkThread::State::run() {
    nameThisThread();
    // Collected first in each turn: completions may add or cancel transfers.
    std::vector<std::pair<CURL*, CURLcode>> finished;
    std::vector<std::unique_ptr<Transfer>> reported;
    for (;;) {
        runPostedWork();
        int running = 0;
        curl_multi_perform(multi, &running);

        finished.clear();
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) finished.emplace_back(message->easy_handle, message->data.result);
        }
        {
            // The readers of the transfers that ended in this turn reach the main thread with
            // one wake, after the last of them, and the main thread runs them while this one
            // tidies up. Woken at the first, it ran them beside this thread's reporting, which
            // that slowed down by more than it gained.
            MainQueueWakeBatch oneWake;
            for (const auto& [easy, result] : finished) {
                if (auto transfer = finishTransfer(easy, result)) reported.push_back(std::move(transfer));
            }
        }
        for (auto& transfer : reported) tidyUp(std::move(transfer));
        reported.clear();

        {
            std::lock_guard lock(mutex);
            if (!work.empty()) continue;
            waiting = true;
        }
        // Returns for socket activity, for curl's own timers and for `post`, and for nothing
        // else: there is no periodic look for work that arrived unannounced.
        curl_waitfd wake{wakeDescriptor, CURL_WAIT_POLLIN, 0};
        curl_multi_poll(multi, &wake, 1, std::numeric_limits<int>::max(), nullptr);
        if ((wake.revents & CURL_WAIT_POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read(wakeDescriptor, &count, sizeof(count));
        }
    }
}

}  // namespace platform::net_internal
