// GETs through a Session (adapter, both delegate hooks, a data reader on the main queue) against
// plain libcurl doing the same GETs (the same header fields, time-outs and redirect rules, on
// keep-alive connections to the same loopback stand-in) and keeping of each reply what the
// session hands on: its header fields and a body of its own, in two cases:
// - 2,000 requests one after another: each reader makes the next request, as an app's handler
//   does. The floor is one easy handle, whose connection is reused.
// - 200 requests at once, until all 200 readers have run; ten rounds. The floor is one multi
//   handle driving 200 easy handles, whose connections its cache keeps between rounds. It runs on
//   the main thread (argument "floorThread" 0), or on the session's own network thread (1),
//   timed there, the main thread waiting: the session's transfers are that thread's work, and on
//   a virtual machine the core a thread stays on can change its pace by a third for seconds at a
//   time, so only a floor on the same thread compares the two sides' code and not their cores.
//   With the floor there, the run also reports the network thread's CPU time on each side
//   (counters "networkCPU" and "floorCPU", seconds per iteration): time that the host takes
//   from this machine, which a loaded host hands out unevenly, does not count in it. Counter
//   "bothCPU" adds the main thread's CPU time in the session's rounds (making each request,
//   running its reader, letting it go), which the floor does not do: with every core busy there
//   is no idle core to hide it on, and the session's wall time under load follows this sum.
// The floor runs inside each measured run, in turns with the session (blocks of 100 requests, or
// single rounds of 200, each side going first in every other turn), so a busy spell of the
// machine falls on both sides alike; its time is the run's "floor" counter.
//
// The benchmark thread is the main thread. The readers are delivered as the app gets them: by
// the desktop's GLib main loop (argument "loop" 0), or by the main queue's own pump that tests use
// (1). Argument "identity" 0 sends the session's default Accept-Encoding (the stand-in then
// compresses each reply and both sides decode it); 1 asks for identity, so the client's own cost
// stands out.
//
// By default the run goes on beside a CPU-bound load: one busy thread for each core this process
// may run on, at normal priority, for as long as the measured cases run. `--load=N` sets the
// number of busy threads, `--load=0` runs unloaded.
//
//   taskset -c 2-7 net_session_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// The last lines give the ratio of the session's time to its floor for each case, per run and as
// medians.
#include "BenchSupport.hpp"
#include "RatioReporter.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/net/NetworkThread.hpp"
#include "platform/net/Session.hpp"
#include "support/ServiceStandIn.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr int sequentialRequests = 2000;
constexpr int sequentialBlock = 100;  // requests per turn of one side
constexpr int concurrentRequests = 200;
constexpr int concurrentRounds = 10;  // per run, for each side
constexpr int warmUpRequests = 20;    // per side, before a sequential run's clock starts

testsupport::ServiceStandIn& service() {
    static auto* instance = [] {
        // Room for the keep-alive connections of both sides of the concurrent case at once.
        auto* standIn = testsupport::ServiceStandIn::withWorkers(4 * concurrentRequests).release();  // lives for the run
        standIn->setRecording(false);
        standIn->reply("GET", "/pub_api/steps", testsupport::ScriptedReply::json({{"subject", "algebra"}}));
        return standIn;
    }();
    return *instance;
}

std::string stepsURL() { return service().baseURL() + "/pub_api/steps?q=x%5E2"; }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// How long `work` ran, or nothing when it failed.
std::optional<double> timed(const std::function<bool()>& work) {
    const auto start = Clock::now();
    if (!work()) return std::nullopt;
    return secondsSince(start);
}

// Runs `work` on the session's network thread and waits for it there.
void onTheNetworkThread(const std::function<void()>& work) {
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
    platform::net_internal::NetworkThread::shared().post([&] {
        work();
        std::lock_guard lock(mutex);
        ran = true;
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return ran; });
}

double cpuSeconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU time the network thread has used so far, read from any thread.
double networkThreadCPUSeconds() {
    static const clockid_t clock = [] {
        clockid_t found = CLOCK_THREAD_CPUTIME_ID;
        onTheNetworkThread([&found] { ::pthread_getcpuclockid(::pthread_self(), &found); });
        return found;
    }();
    return cpuSeconds(clock);
}

// `timed(work)`, run on the session's network thread while this thread waits for it: the hop
// there and back is not counted. The CPU time that `work` used is added to `cpuUsed`.
std::optional<double> timedOnTheNetworkThread(const std::function<bool()>& work, double& cpuUsed) {
    std::optional<double> seconds;
    onTheNetworkThread([&] {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        seconds = timed(work);
        cpuUsed += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    });
    return seconds;
}

// Busy threads at normal priority.
class CPULoad {
public:
    explicit CPULoad(unsigned threads) {
        for (unsigned index = 0; index < threads; ++index) {
            threads_.emplace_back([this] {
                ::pthread_setname_np(::pthread_self(), "load");
                std::uint64_t value = 1;
                while (!stop_.load(std::memory_order_relaxed)) {
                    for (int step = 0; step < 1000; ++step) value = value * 6364136223846793005ull + 1442695040888963407ull;
                    benchmark::DoNotOptimize(value);
                }
            });
        }
    }
    ~CPULoad() {
        stop_.store(true);
        for (auto& thread : threads_) thread.join();
    }
    CPULoad(const CPULoad&) = delete;
    CPULoad& operator=(const CPULoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(CPU_COUNT(&set));
}

class CookieAdapter final : public RequestAdapter {
public:
    std::optional<Error> adapt(URLRequest& request) override {
        request.headers.set("Cookie", "nx.platform=bench;nx.token=t1");
        return std::nullopt;
    }
};

// The session side: requests with the app's hooks, their readers run on the main queue.
class SessionSide {
public:
    SessionSide(bool identity, bool appLoop) : appLoop_(appLoop) {
        auto configuration = SessionConfiguration::withDefaultHeaders();
        configuration.cookieStore = std::make_shared<CookieStore>();
        session_ = Session::create(configuration);
        session_->setAdapter(std::make_shared<CookieAdapter>());
        session_->setTaskDidComplete(
            [this](Session&, const DataRequest&, const std::optional<HTTPReply>&, const std::optional<Error>&) {
                completed_.fetch_add(1, std::memory_order_relaxed);
            });
        session_->setWillCacheResponse(
            [](Session&, const DataRequest&, const HTTPReply&, const std::shared_ptr<const Bytes>& body) { return body; });
        if (identity) extra_.add("Accept-Encoding", "identity");
    }

    // `count` requests, each made by the reader of the one before.
    bool oneAfterAnother(int count) {
        remaining_ = count;
        next();
        return deliverUntil([this] { return remaining_ == 0 || failed_; }) && !failed_;
    }

    // `count` requests made at once.
    bool allAtOnce(int count) {
        remaining_ = count;
        for (int index = 0; index < count; ++index) {
            session_->request(url_, HTTPMethod::get, {}, extra_)->validate().responseData(reader(false));
        }
        return deliverUntil([this] { return remaining_ == 0; }) && !failed_;
    }

private:
    DataRequest::Handler<Bytes> reader(bool chained) {
        return [this, chained](const DataRequest&, const std::optional<HTTPReply>&, const ReplyResult<Bytes>& result) {
            if (result) bytes_ += result.value().size();
            failed_ = failed_ || !result;
            if (--remaining_ > 0 && chained && !failed_) next();
        };
    }
    void next() { session_->request(url_, HTTPMethod::get, {}, extra_)->validate().responseData(reader(true)); }

    // Runs the main queue until `done` holds: through the desktop's GLib main loop (as the app)
    // or through the dispatch layer's own pump (as the tests).
    bool deliverUntil(const std::function<bool()>& done) const {
        constexpr auto limit = std::chrono::seconds(60);
        return appLoop_ ? desktop::runUntil(done, limit) : runMainUntil(done, limit);
    }

    const bool appLoop_;
    const std::string url_ = stepsURL();
    std::shared_ptr<Session> session_;
    HTTPHeaders extra_;
    std::atomic<long> completed_{0};
    int remaining_ = 0;
    bool failed_ = false;
    std::size_t bytes_ = 0;
};

// The header fields the session sends: its default ones (Accept-Encoding through curl, which then
// decodes) and the adapter's Cookie. Without the same Accept-Encoding the stand-in would skip
// compressing the reply and the two would not do the same work.
class PlainSide {
public:
    explicit PlainSide(bool identity) {
        for (const auto& [name, value] : Session::defaultHeaders()) {
            if (HTTPHeaders::sameName(name, "Accept-Encoding")) {
                acceptEncoding_ = value;
            } else {
                headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
            }
        }
        if (identity) acceptEncoding_ = "identity";
        headers_ = curl_slist_append(headers_, "Cookie: nx.platform=bench;nx.token=t1");
        multi_ = curl_multi_init();
        // As many idle connections kept for reuse as the session's network thread keeps.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 256L);
    }
    ~PlainSide() {
        for (CURL* easy : concurrent_) {
            curl_multi_remove_handle(multi_, easy);
            curl_easy_cleanup(easy);
        }
        if (sequential_ != nullptr) curl_easy_cleanup(sequential_);
        curl_multi_cleanup(multi_);
        curl_slist_free_all(headers_);
    }
    PlainSide(const PlainSide&) = delete;
    PlainSide& operator=(const PlainSide&) = delete;

    // `count` requests on one easy handle, one after another.
    bool oneAfterAnother(int count) {
        if (sequential_ == nullptr) sequential_ = makeHandle(reply_);
        for (int index = 0; index < count; ++index) {
            reply_ = {};
            if (curl_easy_perform(sequential_) != CURLE_OK) return false;
            benchmark::DoNotOptimize(reply_.body.data());
        }
        return true;
    }

    // `count` requests at once on the multi handle.
    bool allAtOnce(int count) {
        if (concurrent_.empty()) {
            concurrentReplies_.resize(static_cast<std::size_t>(count));
            for (auto& reply : concurrentReplies_) concurrent_.push_back(makeHandle(reply));
        }
        for (std::size_t index = 0; index < concurrent_.size(); ++index) {
            concurrentReplies_[index] = {};
            curl_multi_add_handle(multi_, concurrent_[index]);
        }
        bool failed = false;
        int running = count;
        while (running > 0) {
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                failed = failed || message->data.result != CURLE_OK;
                curl_multi_remove_handle(multi_, message->easy_handle);
            }
            if (running > 0) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        benchmark::DoNotOptimize(concurrentReplies_.data());
        return !failed;
    }

private:
    // What a client that hands each reply on keeps of it: a body and header fields of its own.
    struct Reply {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string body;
    };

    static std::string_view trimmed(std::string_view text) {
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        return text;
    }

    // Each "Name: value" line of the final reply as a field; a status line starts a new reply.
    static size_t keepField(char* data, size_t size, size_t count, void* into) {
        auto& fields = static_cast<Reply*>(into)->fields;
        const std::string_view line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            fields.clear();
            fields.reserve(15);
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            fields.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        return line.size();
    }

    CURL* makeHandle(Reply& reply) const {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, acceptEncoding_.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, benchsupport::appendToString);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, keepField);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply);
        // The limits and redirect rules that the session gives every transfer of its own (a
        // minute's idle and connect time-out, the week-long limit of a whole send, redirects
        // followed within http and https): curl keeps their timers for each transfer.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 60'000L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 7L * 24 * 3600 * 1000);
        return easy;
    }

    const std::string url_ = stepsURL();
    curl_slist* headers_ = nullptr;
    std::string acceptEncoding_;
    CURLM* multi_ = nullptr;
    CURL* sequential_ = nullptr;
    Reply reply_;
    std::vector<Reply> concurrentReplies_;
    std::vector<CURL*> concurrent_;
};

// Runs `turns` turns of each side, the session first in every other one; the session's time is
// the iteration's, the floor's (as the plain turn measures it) goes to the "floor" counter
// (seconds per iteration).
template <typename SessionTurn, typename PlainTurn>
void inTurns(benchmark::State& state, int turns, SessionTurn sessionTurn, PlainTurn plainTurn) {
    double floorSeconds = 0;
    for (auto _ : state) {
        double sessionSeconds = 0;
        for (int turn = 0; turn < turns; ++turn) {
            bool ok = true;
            for (int side = 0; side < 2 && ok; ++side) {
                if ((side == 0) == (turn % 2 == 0)) {
                    const auto start = Clock::now();
                    ok = sessionTurn();
                    sessionSeconds += secondsSince(start);
                } else {
                    const std::optional<double> seconds = plainTurn();
                    ok = seconds.has_value();
                    floorSeconds += seconds.value_or(0);
                }
            }
            if (!ok) return state.SkipWithError("a request failed");
        }
        state.SetIterationTime(sessionSeconds);
    }
    state.counters["floor"] = floorSeconds / static_cast<double>(state.iterations());
}

void BM_Sequential(benchmark::State& state) {
    const bool identity = state.range(0) == 1;
    SessionSide session(identity, state.range(1) == 0);
    PlainSide plain(identity);
    // Both connections are open before the clock starts.
    if (!session.oneAfterAnother(warmUpRequests) || !plain.oneAfterAnother(warmUpRequests)) {
        return state.SkipWithError("a request failed");
    }
    inTurns(
        state, sequentialRequests / sequentialBlock, [&] { return session.oneAfterAnother(sequentialBlock); },
        [&] { return timed([&] { return plain.oneAfterAnother(sequentialBlock); }); });
    state.SetItemsProcessed(state.iterations() * sequentialRequests);
}

void BM_Concurrent(benchmark::State& state) {
    const bool identity = state.range(0) == 1;
    SessionSide session(identity, state.range(1) == 0);
    PlainSide plain(identity);
    const bool floorOnTheNetworkThread = state.range(2) == 1;
    double floorCPUSeconds = 0;
    auto plainRound = [&] {
        const auto round = [&] { return plain.allAtOnce(concurrentRequests); };
        return floorOnTheNetworkThread ? timedOnTheNetworkThread(round, floorCPUSeconds) : timed(round);
    };
    // The connections are open, and in each side's cache, before the clock starts.
    if (!session.allAtOnce(concurrentRequests) || !plainRound()) return state.SkipWithError("a request failed");
    floorCPUSeconds = 0;
    const double networkCPUBefore = networkThreadCPUSeconds();
    double mainCPUSeconds = 0;
    auto sessionRound = [&] {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const bool ok = session.allAtOnce(concurrentRequests);
        mainCPUSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
        return ok;
    };
    inTurns(state, concurrentRounds, sessionRound, plainRound);
    state.SetItemsProcessed(state.iterations() * concurrentRounds * concurrentRequests);
    if (floorOnTheNetworkThread) {
        // Only the two sides' transfers ran on the network thread: once it has tidied up after the
        // session's last round, what the floor did not use is the session's.
        onTheNetworkThread([] {});
        const double all = networkThreadCPUSeconds() - networkCPUBefore;
        const auto iterations = static_cast<double>(state.iterations());
        state.counters["networkCPU"] = (all - floorCPUSeconds) / iterations;
        state.counters["bothCPU"] = (all - floorCPUSeconds + mainCPUSeconds) / iterations;
        state.counters["floorCPU"] = floorCPUSeconds / iterations;
    }
}

// One iteration is the whole case for each side: 2,000 requests one after another, or ten rounds
// of 200. The time is the session's; the floor is the run's counter.
BENCHMARK(BM_Sequential)
    ->ArgNames({"identity", "loop"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_Concurrent)
    ->ArgNames({"identity", "loop", "floorThread"})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Iterations(1)
    ->UseManualTime();

// Takes "--load=N" out of the arguments; the number of usable cores when absent.
unsigned loadThreads(int& argc, char** argv) {
    unsigned threads = usableCores();
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        if (std::strncmp(argv[index], "--load=", 7) == 0) {
            threads = static_cast<unsigned>(std::strtoul(argv[index] + 7, nullptr, 10));
        } else {
            argv[kept++] = argv[index];
        }
    }
    argc = kept;
    return threads;
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const unsigned load = loadThreads(argc, argv);
    service();
    desktop::attachMainQueueToMainLoop();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::RatioReporter reporter(
        {{"One after another, default headers, app loop", "BM_Sequential/identity:0/loop:0", "", "floor"},
         {"One after another, identity, app loop", "BM_Sequential/identity:1/loop:0", "", "floor"},
         {"One after another, identity, main-queue pump", "BM_Sequential/identity:1/loop:1", "", "floor"},
         {"200 at once, identity, app loop", "BM_Concurrent/identity:1/loop:0/floorThread:0", "", "floor"},
         {"200 at once, identity, app loop, floor on the network thread", "BM_Concurrent/identity:1/loop:0/floorThread:1",
          "", "floor"},
         {"200 at once, identity, app loop, the network thread's CPU time",
          "BM_Concurrent/identity:1/loop:0/floorThread:1", "", "floorCPU", "networkCPU"},
         {"200 at once, identity, app loop, the CPU time of the main and network threads",
          "BM_Concurrent/identity:1/loop:0/floorThread:1", "", "floorCPU", "bothCPU"}},
        benchsupport::RatioReporter::Time::real);
    std::printf("CPU-bound load: %u busy threads\n", load);
    {
        CPULoad busy(load);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return 0;
}
