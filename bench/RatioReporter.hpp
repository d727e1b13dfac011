#pragma once
// The console reporter the benchmark programs share: it prints the usual table, then, for each
// measured run against its floor, the ratio of their times per iteration for each repetition in
// the order run, the median, min and max of those ratios, and the ratio of the medians with the
// two median times. Runs are told apart by name: a name given here matches a run whose name is
// that name, alone or followed by "/" (so "Renderer" does not match "RendererAfterTextChanges",
// and "BM_SessionGet/1" matches the run of argument 1). Failed runs and aggregates are left out.
// A floor may instead be measured inside the same run, side by side with the measured work, and
// reported as a counter of seconds per iteration: then each run is its own pair. The measured side
// may be a counter of the run too (a thread's CPU time, say), in place of the run's time.
//
//   benchsupport::RatioReporter reporter({{"RendererOverPlain", "Renderer", "PlainCairoAndPango"}},
//                                        benchsupport::RatioReporter::Time::cpu);
//   benchmark::RunSpecifiedBenchmarks(&reporter);
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Which of a run's times the ratios compare.
    enum class Time { cpu, real };

    // One line of figures: `measured` over `floor`, printed under `title`. With `floorCounter`
    // set, `floor` is left empty and the floor of each run of `measured` is that counter of it;
    // with `measuredCounter` set, that counter of the run is measured instead of its time.
    struct Ratio {
        std::string title;
        std::string measured;
        std::string floor;
        std::string floorCounter = {};
        std::string measuredCounter = {};
    };

    RatioReporter(std::vector<Ratio> ratios, Time time) : time_(time) {
        for (auto& ratio : ratios) series_.push_back(Series{std::move(ratio), {}, {}});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            const double accumulated = time_ == Time::cpu ? run.cpu_accumulated_time : run.real_accumulated_time;
            const double perIteration = accumulated / static_cast<double>(run.iterations);
            for (auto& series : series_) {
                const std::string& counter = series.ratio.floorCounter;
                const std::string& measuredCounter = series.ratio.measuredCounter;
                if (names(name, series.ratio.measured)) {
                    if (measuredCounter.empty()) {
                        series.measured.push_back(perIteration);
                    } else if (run.counters.count(measuredCounter) != 0) {
                        series.measured.push_back(run.counters.at(measuredCounter).value);
                    }
                    if (!counter.empty() && run.counters.count(counter) != 0) {
                        series.floor.push_back(run.counters.at(counter).value);
                    }
                }
                if (counter.empty() && names(name, series.ratio.floor)) series.floor.push_back(perIteration);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& series : series_) print(series);
    }

private:
    struct Series {
        Ratio ratio;
        std::vector<double> measured, floor;
    };

    static bool names(const std::string& runName, const std::string& name) {
        return runName.compare(0, name.size(), name) == 0 &&
               (runName.size() == name.size() || runName[name.size()] == '/');
    }

    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    static void print(const Series& series) {
        const std::size_t pairs = std::min(series.measured.size(), series.floor.size());
        if (pairs == 0) return;
        const char* title = series.ratio.title.c_str();
        std::vector<double> ratios;
        for (std::size_t i = 0; i < pairs; ++i) ratios.push_back(series.measured[i] / series.floor[i]);
        std::printf("%s in the order run:", title);
        for (double ratio : ratios) std::printf(" %.3f", ratio);
        std::printf("\n");
        std::sort(ratios.begin(), ratios.end());
        std::printf("%s median %.3f, min %.3f, max %.3f over %zu pairs\n", title, ratios[ratios.size() / 2],
                    ratios.front(), ratios.back(), pairs);
        // Interleaved repetitions pair up arbitrarily: the ratio of the medians is the steadier figure.
        const double measured = median(series.measured), floor = median(series.floor);
        const std::string floorName =
            series.ratio.floorCounter.empty() ? series.ratio.floor : "its " + series.ratio.floorCounter;
        const std::string measuredName = series.ratio.measuredCounter.empty()
                                             ? series.ratio.measured
                                             : series.ratio.measured + " " + series.ratio.measuredCounter;
        std::printf("%s ratio of medians %.3f: %s %.1f us, %s %.1f us per iteration\n", title, measured / floor,
                    measuredName.c_str(), measured * 1e6, floorName.c_str(), floor * 1e6);
    }

    Time time_;
    std::vector<Series> series_;
};

}  // namespace benchsupport
