// The notebook store against plain SQLite doing the same work on a file of the same shape:
//   Insert/20000       20,000 notes written in one transaction (the store's context, one save)
//   TagFilter/20000    entries(forFilter) with a one-tag filter over 20,000 notes, 5 tags
//   AllNotes/20000     entries(forFilter) with the blank filter, as the notebook screen opens: every
//                      note with the fields its rows draw and its tags; the plain twin reads the
//                      same columns and the join table into rows of values
//   CachingPass/N/G    the background caching pass over N notes, every G-th of them (none for
//                      G = 0) from the graphing calculator, which are never cached: as the
//                      synchronisation job runs it, one visit to the store's queue per note, which
//                      stores the steps of the last note found (updateProblemWithSteps, one
//                      commit) and finds the next (nextEntryToCache)
// Each "Plain" twin runs prepared statements on its own connection with WAL and
// synchronous=NORMAL, like the store, on a file with the store's columns and indexes
// (benchsupport::plainNotebookSchema), and does the same logical work per note: the caching
// twin keeps the count of cached notes for the limit check as the repository does (counted once,
// then moved along by each note it caches), finds the next note with the repository's query on
// the same partial index, counts the matches still without steps, stores the steps on every note
// with that problem and commits. Set-up (a fresh store per iteration) is not timed. The store
// works on its own thread, so the measure is wall time, with the CPU time of the whole process
// beside it.
//
//   notebook_store_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "BenchSupport.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/Filter.hpp"
#include "platform/foundation/Console.hpp"
#include "support/FakeApplication.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int tagCount = 5;

using benchsupport::exec;

constexpr const char* graphingCalculator = "Graphing Calculator";
constexpr const char* stepsReply = "{\"steps\":[]}";

// Whether note i of a seed comes from the graphing calculator (every `graphEvery`-th; 0: none).
bool isGraph(int i, int graphEvery) { return graphEvery > 0 && i % graphEvery == 0; }

struct Store : benchsupport::NotebookStore {
    void seed(int notes, bool withTags, int graphEvery = 0) {
        auto& context = controller.managedObjectContext();
        context.performAndWait([&] {
            for (int i = 0; i < notes; ++i) {
                auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(context.insertNewObject("NotebookEntry"));
                note->setProblem("x^" + std::to_string(i) + "+1=0");
                note->setRemoteID("id" + std::to_string(i));
                note->setSavedFrom(std::string(isGraph(i, graphEvery) ? graphingCalculator : "Solutions"));
                note->setLastChange(platform::Date{static_cast<double>(i)});
                note->setIsFavorite(i % 7 == 0);
                note->setTopic(std::string("Algebra"));
                if (withTags) note->setTags(std::vector<std::string>{"tag" + std::to_string(i % tagCount)}, context, app.crashReporter());
            }
            context.save();
        });
    }
};

struct Plain {
    testsupport::TempDirectory folder;
    sqlite3* db = nullptr;
    Plain() {
        sqlite3_open((folder / "plain.sqlite").c_str(), &db);
        exec(db, benchsupport::plainNotebookSchema);
    }
    ~Plain() { sqlite3_close(db); }
    void seed(int notes, bool withTags, int graphEvery = 0) {
        exec(db, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO note (pk, problem, remoteID, savedFrom, lastChange, isFavorite, topic) VALUES (?,?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        sqlite3_stmt* link = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO note_tag VALUES (?, ?)", -1, &link, nullptr);
        if (withTags) {
            for (int t = 0; t < tagCount; ++t) {
                exec(db, ("INSERT INTO tag VALUES (" + std::to_string(t + 1) + ", 'tag" + std::to_string(t) + "')").c_str());
            }
        }
        for (int i = 0; i < notes; ++i) {
            const std::string problem = "x^" + std::to_string(i) + "+1=0";
            const std::string id = "id" + std::to_string(i);
            sqlite3_bind_int64(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, problem.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, isGraph(i, graphEvery) ? graphingCalculator : "Solutions", -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 5, i);
            sqlite3_bind_int(insert, 6, i % 7 == 0);
            sqlite3_bind_text(insert, 7, "Algebra", -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            if (withTags) {
                sqlite3_bind_int64(link, 1, i + 1);
                sqlite3_bind_int64(link, 2, i % tagCount + 1);
                sqlite3_step(link);
                sqlite3_reset(link);
            }
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(link);
        exec(db, "COMMIT");
    }
};

void Insert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        state.ResumeTiming();
        store->seed(static_cast<int>(state.range(0)), false);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void PlainInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto plain = std::make_unique<Plain>();
        state.ResumeTiming();
        plain->seed(static_cast<int>(state.range(0)), false);
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
}

void TagFilter(benchmark::State& state) {
    Store store;
    store.seed(static_cast<int>(state.range(0)), true);
    norvalix::Filter filter;
    filter.tagFilter().dict["tag3"] = true;
    for (auto _ : state) {
        auto notes = store.controller.notebookEntryRepository().entries(filter);
        benchmark::DoNotOptimize(notes.size());
    }
}

void PlainTagFilter(benchmark::State& state) {
    Plain plain;
    plain.seed(static_cast<int>(state.range(0)), true);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(plain.db,
                       "SELECT n.pk, n.problem, n.isFavorite, n.remoteID, n.notes FROM note n WHERE EXISTS (SELECT 1 FROM"
                       " note_tag j JOIN tag t ON t.pk = j.tag WHERE j.note = n.pk AND t.tagText IN (?)) ORDER BY n.lastChange DESC",
                       -1, &query, nullptr);
    for (auto _ : state) {
        struct Row { long long pk; std::string problem; int favorite; std::string remote; };
        std::vector<Row> rows;
        sqlite3_bind_text(query, 1, "tag3", -1, SQLITE_STATIC);
        while (sqlite3_step(query) == SQLITE_ROW) {
            rows.push_back({sqlite3_column_int64(query, 0), reinterpret_cast<const char*>(sqlite3_column_text(query, 1)),
                            sqlite3_column_int(query, 2), reinterpret_cast<const char*>(sqlite3_column_text(query, 3))});
        }
        sqlite3_reset(query);
        benchmark::DoNotOptimize(rows.size());
    }
    sqlite3_finalize(query);
}

void AllNotes(benchmark::State& state) {
    Store store;
    store.seed(static_cast<int>(state.range(0)), true);
    const norvalix::Filter filter;
    for (auto _ : state) {
        auto notes = store.controller.notebookEntryRepository().entries(filter);
        benchmark::DoNotOptimize(notes.size());
    }
}

void PlainAllNotes(benchmark::State& state) {
    Plain plain;
    plain.seed(static_cast<int>(state.range(0)), true);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(plain.db,
                       "SELECT n.pk, n.problem, n.isFavorite, n.remoteID, n.notes, n.savedFrom, n.graph FROM note n"
                       " ORDER BY n.lastChange DESC",
                       -1, &query, nullptr);
    sqlite3_stmt* tags = nullptr;
    sqlite3_prepare_v2(plain.db, "SELECT j.note, t.tagText FROM note_tag j JOIN tag t ON t.pk = j.tag", -1, &tags, nullptr);
    const auto text = [](sqlite3_stmt* statement, int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return value ? std::string(value) : std::string();
    };
    for (auto _ : state) {
        struct Row {
            long long pk;
            std::string problem;
            int favorite;
            std::string remote, notes, savedFrom, graph;
            std::vector<std::string> tags;
        };
        std::vector<Row> rows;
        std::unordered_map<long long, std::size_t> byKey;
        while (sqlite3_step(query) == SQLITE_ROW) {
            byKey.emplace(sqlite3_column_int64(query, 0), rows.size());
            rows.push_back({sqlite3_column_int64(query, 0), text(query, 1), sqlite3_column_int(query, 2), text(query, 3),
                            text(query, 4), text(query, 5), text(query, 6), {}});
        }
        sqlite3_reset(query);
        while (sqlite3_step(tags) == SQLITE_ROW) {
            const auto row = byKey.find(sqlite3_column_int64(tags, 0));
            if (row != byKey.end()) rows[row->second].tags.push_back(text(tags, 1));
        }
        sqlite3_reset(tags);
        benchmark::DoNotOptimize(rows.size());
    }
    sqlite3_finalize(query);
    sqlite3_finalize(tags);
}

void CachingPass(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        store->seed(static_cast<int>(state.range(0)), false, static_cast<int>(state.range(1)));
        auto& repository = store->controller.notebookEntryRepository();
        auto& context = store->controller.managedObjectContext();
        state.ResumeTiming();
        std::optional<std::string> problem = repository.nextEntryToCache();
        while (problem) {
            context.performAndWait([&] {
                repository.updateProblemWithSteps(*problem, stepsReply);
                problem = repository.nextEntryToCache();
            });
        }
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void PlainCachingPass(benchmark::State& state) {
    constexpr std::int64_t limit = 20000;  // the repository's maximumEntryCountHardLimit
    for (auto _ : state) {
        state.PauseTiming();
        auto plain = std::make_unique<Plain>();
        plain->seed(static_cast<int>(state.range(0)), false, static_cast<int>(state.range(1)));
        sqlite3* db = plain->db;
        sqlite3_stmt *countCached, *next, *countUncached, *update;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM note WHERE stepsData IS NOT NULL", -1, &countCached, nullptr);
        // The partial index's condition written as the store writes it, so that it applies.
        sqlite3_prepare_v2(db, "SELECT problem FROM note WHERE (stepsData IS NULL OR lastCached IS NULL)"
                               " AND savedFrom IS NOT 'Graphing Calculator' ORDER BY lastChange DESC LIMIT 1",
                           -1, &next, nullptr);
        sqlite3_prepare_v2(db, "SELECT count(*) FROM note WHERE problem IS ? AND stepsData IS NULL", -1, &countUncached, nullptr);
        sqlite3_prepare_v2(db, "UPDATE note SET stepsData = ?, lastCached = ? WHERE problem IS ?", -1, &update, nullptr);
        state.ResumeTiming();
        sqlite3_step(countCached);
        std::int64_t cached = sqlite3_column_int64(countCached, 0);
        sqlite3_reset(countCached);
        for (;;) {
            if (cached > limit) break;
            if (sqlite3_step(next) != SQLITE_ROW) {
                sqlite3_reset(next);
                break;
            }
            std::string problem = reinterpret_cast<const char*>(sqlite3_column_text(next, 0));
            sqlite3_reset(next);
            exec(db, "BEGIN");
            sqlite3_bind_text(countUncached, 1, problem.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(countUncached);
            cached += sqlite3_column_int64(countUncached, 0);
            sqlite3_reset(countUncached);
            sqlite3_bind_text(update, 1, stepsReply, -1, SQLITE_STATIC);
            sqlite3_bind_double(update, 2, platform::Date::now().timeIntervalSince1970);
            sqlite3_bind_text(update, 3, problem.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(update);
            sqlite3_reset(update);
            exec(db, "COMMIT");
        }
        state.PauseTiming();
        for (sqlite3_stmt* statement : {countCached, next, countUncached, update}) sqlite3_finalize(statement);
        plain.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(Insert)->Arg(20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(PlainInsert)->Arg(20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(TagFilter)->Arg(20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(PlainTagFilter)->Arg(20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(AllNotes)->Arg(20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(PlainAllNotes)->Arg(20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// The same sizes and mixes for the pass and its plain twin; one run each, the whole pass timed.
void cachingPassRuns(benchmark::internal::Benchmark* runs) {
    runs->Args({10000, 0})->Args({20000, 0})->Args({20000, 2});
    runs->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
}
BENCHMARK(CachingPass)->Apply(cachingPassRuns);
BENCHMARK(PlainCachingPass)->Apply(cachingPassRuns);

BENCHMARK_MAIN();
