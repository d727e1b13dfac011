// The cost of one GET through a Session (adapter, both delegate hooks, a data reader and the
// hop to the main queue) against a plain libcurl easy handle doing the same GET, both on a
// keep-alive connection to the loopback stand-in. The benchmark thread is the main thread and
// pumps the main queue until the reader has run.
//
//   net_session_bench --benchmark_min_time=2
// Argument 0: the session's default Accept-Encoding (the stand-in then compresses each reply);
// argument 1: "identity" on both sides, so the client's own cost stands out. The last lines
// give the ratio of the per-request times for each.
#include "BenchSupport.hpp"
#include "RatioReporter.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/net/Session.hpp"
#include "support/ServiceStandIn.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace platform;

testsupport::ServiceStandIn& service() {
    static auto* instance = [] {
        auto* standIn = new testsupport::ServiceStandIn;  // lives for the run
        standIn->reply("GET", "/pub_api/steps", testsupport::ScriptedReply::json({{"subject", "algebra"}}));
        return standIn;
    }();
    return *instance;
}

std::string stepsURL() { return service().baseURL() + "/pub_api/steps?q=x%5E2"; }

class CookieAdapter final : public RequestAdapter {
public:
    std::optional<Error> adapt(URLRequest& request) override {
        request.headers.set("Cookie", "nx.platform=bench;nx.token=t1");
        return std::nullopt;
    }
};

void BM_SessionGet(benchmark::State& state) {
    auto configuration = SessionConfiguration::withDefaultHeaders();
    configuration.cookieStore = std::make_shared<CookieStore>();
    auto session = Session::create(configuration);
    session->setAdapter(std::make_shared<CookieAdapter>());
    std::atomic<long> completed{0};
    session->setTaskDidComplete(
        [&completed](Session&, const DataRequest&, const std::optional<HTTPReply>&, const std::optional<Error>&) {
            completed.fetch_add(1, std::memory_order_relaxed);
        });
    session->setWillCacheResponse(
        [](Session&, const DataRequest&, const HTTPReply&, const std::shared_ptr<const Bytes>& body) { return body; });
    const std::string url = stepsURL();
    HTTPHeaders extra;
    if (state.range(0) == 1) extra.add("Accept-Encoding", "identity");
    std::size_t bytes = 0;
    for (auto _ : state) {
        bool done = false;
        session->request(url, HTTPMethod::get, {}, extra)->validate().responseData(
            [&](const DataRequest&, const std::optional<HTTPReply>&, const ReplyResult<Bytes>& result) {
                if (result) bytes += result.value().size();
                done = true;
            });
        if (!runMainUntil([&] { return done; }, std::chrono::seconds(10))) {
            state.SkipWithError("the session request did not complete");
            break;
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}

// The same GET as the session sends: its default header fields (Accept-Encoding through
// curl, which then decodes) and the adapter's Cookie. Without the same Accept-Encoding the
// stand-in would skip compressing the reply and the two would not do the same work.
void BM_PlainCurlGet(benchmark::State& state) {
    CURL* easy = curl_easy_init();
    std::string body;
    const std::string url = stepsURL();
    curl_slist* headers = nullptr;
    std::string acceptEncoding;
    for (const auto& [name, value] : Session::defaultHeaders()) {
        if (HTTPHeaders::sameName(name, "Accept-Encoding")) {
            acceptEncoding = value;
        } else {
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        }
    }
    if (state.range(0) == 1) acceptEncoding = "identity";
    headers = curl_slist_append(headers, "Cookie: nx.platform=bench;nx.token=t1");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, acceptEncoding.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, benchsupport::appendToString);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK) {
            state.SkipWithError("the plain request failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations());
}

// The CPU column is the whole process's (the session's transfer runs on the network thread);
// the ratio is of wall time.
BENCHMARK(BM_PlainCurlGet)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SessionGet)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    service();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The ratios are of real time per request, one for each argument.
    benchsupport::RatioReporter reporter(
        {{"SessionOverPlain (default headers)", "BM_SessionGet/0", "BM_PlainCurlGet/0"},
         {"SessionOverPlain (identity)", "BM_SessionGet/1", "BM_PlainCurlGet/1"}},
        benchsupport::RatioReporter::Time::real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
