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

    Transfer(std::uint64_t transferId, TransferSpec&& sent, TransferCompletion&& report)
        : id(transferId), spec(std::move(sent)), done(std::move(report)) {
        outcome.headers = std::move(spec.replyFieldRoom);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (fileDescriptor >= 0) ::close(fileDescriptor);
    }
};

// Each transfer lives in its node of the running transfers' map, which adds a key and a link.
using Transfers = std::unordered_map<std::uint64_t, Transfer>;
// A transfer taken out of the map, still in its node, which it frees when it goes.
using TakenTransfer = Transfers::node_type;
static_assert(sizeof(Transfer) + 4 * sizeof(void*) <= smallBlock);

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Without the blanks at either end. By hand: find_first_not_of searches its set once for every
// character, and the name and value of every reply field are trimmed.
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

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new reply begins (after a redirect or an interim 1xx): only the last one counts.
        // Room for the fields of a usual reply at once, rather than growing field by field (none
        // is made where the room given with the transfer suffices).
        transfer->outcome.headers.clear();
        transfer->outcome.headers.reserve(usualReplyFields);
        transfer->blockCookies.clear();
        return length;
    }
    auto& fields = transfer->outcome.headers;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        const std::string_view content = trimmed(line);
        if (!content.empty() && !fields.empty()) {
            // An obsolete folded continuation of the previous field.
            auto& previous = fields.back().second;
            previous += ' ';
            previous += content;
            return length;
        }
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        if (!trimmed(line).empty()) return length;
        // The blank line that ends a reply's fields.
        if (!transfer->blockCookies.empty()) {
            char* url = nullptr;
            curl_easy_getinfo(transfer->handle.easy, CURLINFO_EFFECTIVE_URL, &url);
            transfer->outcome.cookieBatches.emplace_back(url != nullptr ? url : "", std::move(transfer->blockCookies));
            transfer->blockCookies.clear();
        }
        return length;
    }
    const std::string_view name = trimmed(line.substr(0, colon));
    if (name.empty()) return length;
    const auto& [keptName, value] = fields.emplace_back(name, trimmed(line.substr(colon + 1)));
    if (HTTPHeaders::sameName(keptName, "set-cookie")) {
        transfer->blockCookies.push_back(value);
    } else if (HTTPHeaders::sameName(keptName, "content-length")) {
        reserveBody(*transfer, value);
    }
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
    const std::string_view separator = value.empty() ? ";" : ": ";
    block_.resize(start + name.size() + separator.size() + value.size() + 1);
    char* const line = block_.data() + start;
    char* end = std::copy(name.begin(), name.end(), line);
    end = std::copy(separator.begin(), separator.end(), end);
    end = std::copy(value.begin(), value.end(), end);
    // By memchr rather than a test of every character: a line rarely holds any of the three.
    for (const char breaking : {'\r', '\n', '\0'}) {
        char* from = line;
        while ((from = static_cast<char*>(std::memchr(from, breaking, static_cast<std::size_t>(end - from))))) {
            *from++ = ' ';
        }
    }
    *end = '\0';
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
    Transfers transfers;
    std::uint64_t nextId = 1;
    std::vector<KeptHandle> idleHandles;
    // The work being run; swapped with `work`, so the two keep their room between turns.
    std::vector<std::function<void()>> batch;

    void run();
    void runPostedWork();
    // A transfer that curl reported ended, known by its id: a completion run before its own
    // report may have cancelled it, and its handle may serve another transfer by then.
    struct Ended {
        std::uint64_t id;
        CURLcode result;
    };
    // Reports a transfer that ended and returns it for `tidyUp`; nothing when it is no longer
    // running.
    TakenTransfer finishTransfer(Ended ended);
    // Keeps the handle of a reported transfer for the next one and frees the rest.
    void tidyUp(TakenTransfer transfer);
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

std::uint64_t NetworkThread::addTransfer(TransferSpec&& spec, TransferCompletion done) {
    if (!isCurrent()) fatalError("NetworkThread::addTransfer called off the network thread");
    const std::uint64_t id = state_->nextId++;
    Transfer* raw = &state_->transfers.try_emplace(id, id, std::move(spec), std::move(done)).first->second;
    state_->takeHandle(*raw);
    if (raw->handle.easy == nullptr || !state_->configure(*raw) ||
        curl_multi_add_handle(state_->multi, raw->handle.easy) != CURLM_OK) {
        // Reported from the loop rather than from here, so the caller never sees `done` run
        // inside its own call.
        State* state = state_.get();
        post([state, id] {
            TakenTransfer taken = state->transfers.extract(id);
            if (taken.empty()) return;
            Transfer& failed = taken.mapped();
            if (failed.handle.easy != nullptr) state->releaseHandle(failed);
            failed.outcome.curlCode = failed.fileDescriptor < 0 && !failed.spec.body.filePath.empty()
                                          ? CURLE_READ_ERROR
                                          : CURLE_FAILED_INIT;
            TransferCompletion completion = std::move(failed.done);
            TransferOutcome outcome = std::move(failed.outcome);
            taken = {};
            completion(std::move(outcome));
        });
    }
    return id;
}

void NetworkThread::cancelTransfer(std::uint64_t id) {
    if (!isCurrent()) fatalError("NetworkThread::cancelTransfer called off the network thread");
    TakenTransfer taken = state_->transfers.extract(id);
    if (taken.empty()) return;
    Transfer& transfer = taken.mapped();
    curl_multi_remove_handle(state_->multi, transfer.handle.easy);
    state_->releaseHandle(transfer);
    TransferOutcome outcome = std::move(transfer.outcome);
    outcome.cancelled = true;
    TransferCompletion completion = std::move(transfer.done);
    taken = {};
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
    CURL* easy = std::exchange(transfer.handle.easy, nullptr);
    if (idleHandles.size() >= handlePoolLimit) {
        curl_easy_cleanup(easy);
        return;
    }
    // Of what the transfer about to be freed holds, curl itself would read only the header list
    // and the parsed URL, which are cleared. The callbacks' data and the handle's private pointer
    // are read only while a transfer runs, and the next one sets them before it starts.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_CURLU, nullptr);
    HandleSettings& settings = transfer.handle.settings;
    if (!settings.known || !settings.plainGet) {
        curl_easy_setopt(easy, CURLOPT_READDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        settings.plainGet = false;
    }
    idleHandles.push_back({easy, std::move(settings)});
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
    // Read in place of the text when given; null has curl parse the text.
    set(curl_easy_setopt(easy, CURLOPT_CURLU, spec.parsedURL.get()));
    set(curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer));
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

TakenTransfer NetworkThread::State::finishTransfer(Ended ended) {
    TakenTransfer taken = transfers.extract(ended.id);
    if (taken.empty()) return {};
    Transfer& transfer = taken.mapped();
    CURL* easy = transfer.handle.easy;

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    transfer.outcome.curlCode = static_cast<int>(ended.result);
    transfer.outcome.statusCode = status;
    // Where no redirect led elsewhere, the URL sent is the one that answered: curl keeps its own
    // copy of it, so the transfer's can move on.
    if (url != nullptr && transfer.spec.url != url) {
        transfer.outcome.effectiveURL = url;
    } else {
        transfer.outcome.effectiveURL = std::move(transfer.spec.url);
    }

    // The connection went back to the cache as the transfer ended.
    curl_multi_remove_handle(multi, easy);
    TransferOutcome outcome = std::move(transfer.outcome);
    TransferCompletion completion = std::move(transfer.done);
    completion(std::move(outcome));
    return taken;
}

void NetworkThread::State::tidyUp(TakenTransfer transfer) { releaseHandle(transfer.mapped()); }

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
    // Collected first in each turn, while every handle in the multi handle still points at its
    // transfer: completions may add or cancel transfers.
    std::vector<Ended> finished;
    std::vector<TakenTransfer> reported;
    for (;;) {
        runPostedWork();
        int running = 0;
        curl_multi_perform(multi, &running);

        finished.clear();
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            if (transfer != nullptr) finished.push_back({transfer->id, message->data.result});
        }
        {
            // The readers of the transfers that ended in this turn reach the main thread with
            // one wake, after the last of them, and the main thread runs them while this one
            // tidies up. Woken at the first, it ran them beside this thread's reporting, which
            // that slowed down by more than it gained.
            MainQueueWakeBatch oneWake;
            for (const Ended& ended : finished) {
                if (TakenTransfer transfer = finishTransfer(ended)) reported.push_back(std::move(transfer));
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
