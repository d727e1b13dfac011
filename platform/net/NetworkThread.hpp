#pragma once
// Internal to platform/net: the one thread that runs every HTTP transfer of the process on a
// single curl multi handle, so connections to a host are kept alive and reused across requests
// and sessions. Transfers are added and removed only on this thread; other threads hand it
// work through `post`, which wakes it from curl_multi_poll.
//
// Threads: `shared`, `post`, `isCurrent` from any thread; `addTransfer` and `cancelTransfer`
// only from work running on the network thread. Transfer completions run on the network thread.
// Ownership: created on first use and never destroyed (like the dispatch queues), so process
// exit neither joins it nor races it while it sits idle.
//
//   auto& thread = NetworkThread::shared();
//   thread.post([&thread, spec] { thread.addTransfer(TransferSpec(spec), [](TransferOutcome o) { ... }); });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Curl_URL;  // curl's parsed URL (CURLU)

namespace platform::net_internal {

// curl_global_init, once per process, from whichever thread comes first.
void ensureCurlInitialised();

// `text` parsed as curl reads a request's URL, when `URL::isValid(text)`; null otherwise.
std::shared_ptr<Curl_URL> parseRequestURL(std::string_view text);

// The most idle connections the network thread keeps open for reuse.
inline constexpr long keptConnectionLimit = 256;

// The most bytes a block made for every transfer takes: glibc serves a request of 1 KB or more
// from its large bins, and first merges every small block freed since, which in a burst of
// transfers is a long walk for each of them.
inline constexpr std::size_t smallBlock = 1000;
// Room for the header fields of a usual reply: as many as fit in a small block.
inline constexpr std::size_t usualReplyFields = smallBlock / sizeof(std::pair<std::string, std::string>);

// What to upload: nothing, bytes in memory, or the bytes of a file (opened anew per attempt).
struct TransferBody {
    std::shared_ptr<const std::string> bytes;  // set for a body in memory
    std::string filePath;                      // set for a body in a file
    std::uint64_t fileSize = 0;
};

// The header fields a transfer sends, as curl takes them: one line each, "Name: value", or
// "Name;" for an empty value (curl drops "Name:" with nothing after it). Line breaks and NUL
// inside either become spaces, so no field can start another (header injection). The lines share
// one block, each ended by a NUL, rather than a string each.
class HeaderLines {
public:
    // Room for `fields` more fields whose names and values take `textBytes` in all.
    void reserve(std::size_t fields, std::size_t textBytes);
    void add(std::string_view name, std::string_view value);
    std::size_t count() const { return count_; }
    // The lines in order, each a NUL-terminated text.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (std::size_t start = 0; start < block_.size(); start = block_.find('\0', start) + 1) {
            visit(block_.c_str() + start);
        }
    }

private:
    std::string block_;
    std::size_t count_ = 0;
};

// What one transfer sends. Built on the network thread, which also frees it (but for the room
// it hands on to the outcome).
struct TransferSpec {
    std::string url;
    // `url` as the request's check parsed it, which curl then reads in place of parsing `url`
    // again; null: curl parses `url`. Only read, so a retry may share it.
    std::shared_ptr<Curl_URL> parsedURL;
    bool post = false;
    // curl's own Accept-Encoding handling takes `acceptEncoding` instead of a field.
    HeaderLines headerLines;
    std::string acceptEncoding;  // "" sends none
    TransferBody body;
    long idleTimeoutMilliseconds = 60'000;
    long resourceTimeoutMilliseconds = 0;  // 0: no limit
    // Room for the reply's header fields (of `usualReplyFields`, say), made by the thread that
    // reads the reply: a block is freed at least cost by the thread that made it. Without it
    // the network thread makes the room itself.
    std::vector<std::pair<std::string, std::string>> replyFieldRoom;
};

struct TransferOutcome {
    bool cancelled = false;
    int curlCode = 0;  // CURLE_OK when the transfer completed
    long statusCode = 0;  // 0 when no status line arrived
    std::vector<std::pair<std::string, std::string>> headers;  // of the final reply, in order
    std::string effectiveURL;
    std::vector<std::uint8_t> body;
    // Set-Cookie values of every reply in the exchange (redirects included), with the URL
    // that answered them.
    std::vector<std::pair<std::string, std::vector<std::string>>> cookieBatches;
};

using TransferCompletion = std::function<void(TransferOutcome)>;

class NetworkThread {
public:
    static NetworkThread& shared();

    // Runs `work` on the network thread, in posting order.
    void post(std::function<void()> work);
    bool isCurrent() const;

    // Network thread only. Starts a transfer; `done` runs once, on this thread, when it ends
    // or is cancelled. Returns its id (never 0).
    std::uint64_t addTransfer(TransferSpec&& spec, TransferCompletion done);
    // Network thread only. Ends a running transfer at once with a cancelled outcome; nothing
    // when it has already ended.
    void cancelTransfer(std::uint64_t id);

    struct State;

private:
    NetworkThread();
    std::unique_ptr<State> state_;
};

}  // namespace platform::net_internal
