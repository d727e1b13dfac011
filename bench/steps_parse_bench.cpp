// The cost of reading a large steps reply: the metadata parse (`parseJsonSteps`), the whole
// steps reply path through the client over loopback, and a plain JSON parse of the same text
// as the yardstick. Run by hand from a release build; reports bytes per second.
//
// Every benchmark reports the CPU time of the whole process: the client's transfer and its hooks
// run on the network thread, and the stand-in serves on threads of its own, so the benchmark
// thread's time alone would leave them out. The stand-in sends the reply uncompressed (a media
// type it does not compress), or its own compression would dominate both sides of the
// comparison. The last line gives the ratio of the reply path to the plain fetch and parse.
//
//   steps_parse_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "BenchSupport.hpp"
#include "RatioReporter.hpp"
#include "Classes/Networking/Networking.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/net/Session.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// About 1 MB: a steps reply with its metadata and many step objects.
const std::string& stepsReply() {
    static const std::string text = [] {
        nlohmann::json reply = {{"subject", "Algebra"}, {"topic", "Quadratics"}, {"subtopic", "Roots"},
                                {"isFromCache", true}};
        nlohmann::json steps = nlohmann::json::array();
        std::size_t size = 0;
        for (int i = 0; size < 1'000'000; ++i) {
            nlohmann::json step = {{"id", i},
                                   {"latex", "x^{2}+" + std::to_string(i) + "x-\\frac{1}{2}=0"},
                                   {"explanation", "Subtract the constant from both sides of the equation"},
                                   {"weight", 0.5 + i}};
            size += step.dump().size() + 1;
            steps.push_back(std::move(step));
        }
        reply["steps"] = std::move(steps);
        return reply.dump();
    }();
    return text;
}

// The steps reply as the stand-in sends it: the text, in a media type it leaves uncompressed.
testsupport::ScriptedReply uncompressedSteps() {
    auto reply = testsupport::ScriptedReply::text(stepsReply());
    reply.contentType = "application/octet-stream";
    return reply;
}

void PlainJsonParse(benchmark::State& state) {
    const std::string& text = stepsReply();
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(PlainJsonParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void ParseJsonSteps(benchmark::State& state) {
    testsupport::ServiceStandIn api, ocr;
    testsupport::FakeApplication app;
    auto& networking = app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(api, ocr));
    const std::string& text = stepsReply();
    for (auto _ : state) {
        auto metadata = networking.parseJsonSteps(text);
        benchmark::DoNotOptimize(metadata);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseJsonSteps)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The reply path: request over loopback, text reader, timing log (which parses the reply) and
// the completion on the main queue.
void StepsReplyPath(benchmark::State& state) {
    testsupport::ServiceStandIn api, ocr;
    api.reply("GET", "/pub_api/steps", uncompressedSteps());
    api.reply("POST", "/detailedLog", testsupport::ScriptedReply::empty());
    testsupport::FakeApplication app;
    auto& networking = app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(api, ocr));
    for (auto _ : state) {
        bool done = false;
        networking.getSolutionSteps("x^2+x-1/2=0", true, norvalix::SolutionOrigin::input, false,
                                    [&](bool, bool, const std::optional<std::string>& text) {
                                        benchmark::DoNotOptimize(text);
                                        done = true;
                                    });
        if (!platform::runMainUntil([&] { return done; }, std::chrono::seconds(10))) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stepsReply().size()));
}
BENCHMARK(StepsReplyPath)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The yardstick for the reply path: the same GET from the same stand-in with a plain curl easy
// handle asking for the same encodings, then a plain parse of the body.
void PlainFetchAndParse(benchmark::State& state) {
    testsupport::ServiceStandIn api;
    api.reply("GET", "/pub_api/steps", uncompressedSteps());
    CURL* easy = curl_easy_init();
    std::string body;
    const std::string url = api.baseURL() + "/pub_api/steps?query=x";
    std::string acceptEncoding;
    for (const auto& [name, value] : platform::Session::defaultHeaders()) {
        if (platform::HTTPHeaders::sameName(name, "Accept-Encoding")) acceptEncoding = value;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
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
        auto parsed = nlohmann::json::parse(body, nullptr, false);
        benchmark::DoNotOptimize(parsed);
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stepsReply().size()));
}
BENCHMARK(PlainFetchAndParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The ratio is of the process's CPU time per iteration.
    benchsupport::RatioReporter reporter(
        {{"StepsReplyPathOverPlainFetchAndParse", "StepsReplyPath", "PlainFetchAndParse"}},
        benchsupport::RatioReporter::Time::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
