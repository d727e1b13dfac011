// The merge of the service's notebook list against plain SQLite doing the same work:
//   MergeIntoEmpty/N        insertNotebookEntries of N records into an empty store
//   MergeAgain/N            the same list merged into a store that already holds it
//   PlainMergeIntoEmpty/N,  the same steps with prepared statements on a file of the same shape:
//   PlainMergeAgain/N       tags cleared and committed, then per record the date read with the
//                           same formatter, a lookup by remote id, an insert or update, the tag
//                           lookups and links, and a commit; then one deletion pass over the
//                           notes missing from the id list, committed once
// Records carry the required keys, a topic, a favourite flag and two tags out of 20. Both sides
// use WAL with synchronous=NORMAL and the same indexes. Set-up (a fresh store per iteration) is
// not timed. The work runs on the store's own thread, so the measure is wall time, with the CPU
// time of the whole process beside it.
//
//   notebook_merge_bench --benchmark_repetitions=3
#include "BenchSupport.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "support/FakeApplication.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Two templates drive the work for two interchangeable targets, which need nothing in common but a
// default constructor that yields an empty store and a `merge` taking the record list. `Store`
// hands the list to the repository, while `Plain` spells the same steps out in SQL through the
// small `Statement` wrapper. The records come from a cache keyed by size, so both targets read the
// very same list. The empty-store template builds a target per iteration, and the repeat template
// keeps one target and fills it before timing starts.
constexpr int tagPool = 20;
constexpr const char* datePattern = "MMM dd, yyyy hh:mm:ss a";

// Ids are distinct within a list, so an empty store gets one insert per record. The two tags of a
// record differ too: they would be equal only if 6i + 3 were a multiple of 20, and that sum is
// odd. Record 1, for instance, carries tag1 and tag10.
std::vector<json> makeRecords(int count) {
    std::vector<json> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        records.push_back({{"_id", "5c7e" + std::to_string(100000 + i)},
                           {"problem", "x^" + std::to_string(i) + "+1=0"},
                           {"savedFrom", i % 5 == 0 ? "Practice" : "Solutions"},
                           {"lastChange", "Mar 05, 2019 01:02:03 PM"},
                           {"isFavorite", i % 7 == 0},
                           {"topic", "Algebra"},
                           {"tags", {"tag" + std::to_string(i % tagPool), "tag" + std::to_string((i * 7 + 3) % tagPool)}}});
    }
    return records;
}

// One list per size, made once (single-threaded runner).
const std::vector<json>& records(int count) {
    // References into a `std::map` stay valid when other keys are added, so a list handed out for
    // one size survives a later request for another.
    static std::map<int, std::vector<json>> lists;
    std::vector<json>& list = lists[count];
    if (list.empty()) list = makeRecords(count);
    return list;
}

// Swallows the merge's lines.
using benchsupport::exec;

struct Store : benchsupport::NotebookStore {
    void merge(const std::vector<json>& list) { controller.notebookEntryRepository().insertNotebookEntries(list); }
};

// Owns one prepared statement, and is not copyable because a second owner would finalize the same
// handle again. The connection has to outlive it. Parameter indexes count from 1, result columns
// from 0.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() { return statement_; }
    void text(int index, const std::optional<std::string>& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which lets callers pass
        // temporaries such as a tag's freshly made string and step later.
        if (value) sqlite3_bind_text(statement_, index, value->c_str(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(statement_, index);
    }
    // True means a row is ready to read. A finished INSERT, UPDATE or DELETE gives false, so the
    // writing callers ignore the result.
    bool step() { return sqlite3_step(statement_) == SQLITE_ROW; }
    // A stepped statement must be reset before it accepts new bindings. Resetting alone keeps the
    // old values, so they are cleared as well and unbound parameters become NULL.
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// An absent key and a value of another type both give nullopt, which `Statement::text` then stores
// as NULL.
std::optional<std::string> stringAt(const json& record, const char* key) {
    auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The folder is declared first and so destroyed last, after the destructor body has closed the
// database inside it. Statements are locals of `merge`, finalized before the connection closes.
struct Plain {
    testsupport::TempDirectory folder;
    sqlite3* db = nullptr;
    platform::DateFormatter formatter = *platform::DateFormatter::makeInCurrentTimeZone(datePattern);

    Plain() {
        sqlite3_open((folder / "plain.sqlite").c_str(), &db);
        exec(db, benchsupport::plainNotebookSchema);
    }
    ~Plain() { sqlite3_close(db); }

    void merge(const std::vector<json>& list) {
        // Links and tags go in a transaction of their own, so notes that already exist are linked
        // afresh below.
        exec(db, "BEGIN; DELETE FROM note_tag; DELETE FROM tag; COMMIT;");
        Statement find(db, "SELECT pk FROM note WHERE remoteID IS ?");
        Statement insert(db, "INSERT INTO note (remoteID, problem, savedFrom, lastChange, isFavorite, topic, notes, graph, url)"
                             " VALUES (?,?,?,?,?,?,?,?,?)");
        Statement update(db, "UPDATE note SET lastChange = ?, isFavorite = ?, savedFrom = ?, topic = ?, notes = ?, graph = ?,"
                             " url = ? WHERE pk = ?");
        Statement findTag(db, "SELECT pk FROM tag WHERE tagText IS ?");
        Statement insertTag(db, "INSERT INTO tag (tagText) VALUES (?)");
        Statement link(db, "INSERT OR IGNORE INTO note_tag (note, tag) VALUES (?, ?)");
        for (const json& record : list) {
            auto id = stringAt(record, "_id");
            auto problem = stringAt(record, "problem");
            auto savedFrom = stringAt(record, "savedFrom");
            auto dateText = stringAt(record, "lastChange");
            if (!dateText) dateText = stringAt(record, "date");
            // Skipping happens before BEGIN, so no transaction is left open. The id of a skipped
            // record still enters the list built after the loop, which keeps an existing note with
            // that id from being deleted.
            if (!id || !problem || !savedFrom || !dateText) continue;
            auto date = formatter.parse(*dateText);
            if (!date) continue;
            const bool favorite = record.value("isFavorite", false);
            auto topic = stringAt(record, "topic");
            auto notes = stringAt(record, "notes");
            auto url = stringAt(record, "url");
            std::optional<std::string> graph;
            // Only an object counts as a graph, and it is stored as its JSON text.
            if (auto found = record.find("graph"); found != record.end() && found->is_object()) graph = found->dump();

            exec(db, "BEGIN");
            // Keys are gathered first so that the lookup is over before the table changes. Several
            // notes may share a remote id, and then each is updated and tagged.
            std::vector<sqlite3_int64> targets;
            find.text(1, id);
            while (find.step()) targets.push_back(sqlite3_column_int64(find.get(), 0));
            find.reset();
            if (targets.empty()) {
                insert.text(1, id);
                insert.text(2, problem);
                insert.text(3, savedFrom);
                sqlite3_bind_double(insert.get(), 4, date->timeIntervalSince1970);
                sqlite3_bind_int(insert.get(), 5, favorite);
                insert.text(6, topic);
                insert.text(7, notes);
                insert.text(8, graph);
                insert.text(9, url);
                insert.step();
                insert.reset();
                // Read here because the tag inserts further down change the connection's last
                // rowid.
                targets.push_back(sqlite3_last_insert_rowid(db));
            } else {
                // The problem text is left as it was. Optional fields missing from the record
                // overwrite the stored ones with NULL.
                for (sqlite3_int64 pk : targets) {
                    sqlite3_bind_double(update.get(), 1, date->timeIntervalSince1970);
                    sqlite3_bind_int(update.get(), 2, favorite);
                    update.text(3, savedFrom);
                    update.text(4, topic);
                    update.text(5, notes);
                    update.text(6, graph);
                    update.text(7, url);
                    sqlite3_bind_int64(update.get(), 8, pk);
                    update.step();
                    update.reset();
                }
            }
            if (auto tags = record.find("tags"); tags != record.end() && tags->is_array()) {
                for (sqlite3_int64 pk : targets) {
                    for (const json& tag : *tags) {
                        if (!tag.is_string() || tag.get_ref<const std::string&>().empty()) continue;
                        findTag.text(1, tag.get<std::string>());
                        // Zero stands for "not found", as SQLite numbers rows from 1 in an empty
                        // table. With the generated records the first 20 bring in the whole tag
                        // pool, so from record 20 on this lookup succeeds.
                        sqlite3_int64 tagKey = 0;
                        if (findTag.step()) tagKey = sqlite3_column_int64(findTag.get(), 0);
                        findTag.reset();
                        if (tagKey == 0) {
                            insertTag.text(1, tag.get<std::string>());
                            insertTag.step();
                            insertTag.reset();
                            tagKey = sqlite3_last_insert_rowid(db);
                        }
                        sqlite3_bind_int64(link.get(), 1, pk);
                        sqlite3_bind_int64(link.get(), 2, tagKey);
                        link.step();
                        link.reset();
                    }
                }
            }
            exec(db, "COMMIT");
        }

        json ids = json::array();
        for (const json& record : list) ids.push_back(stringAt(record, "_id").value_or(""));
        exec(db, "BEGIN");
        // The ids travel as one JSON array in a single parameter, whatever their number. A NULL
        // remote id makes IN yield NULL, which coalesce turns into 0, so such a note counts as
        // missing. An empty list selects every note.
        Statement missing(db, "SELECT pk FROM note WHERE NOT coalesce(remoteID IN (SELECT value FROM json_each(?)), 0)");
        missing.text(1, ids.dump());
        std::vector<sqlite3_int64> doomed;
        while (missing.step()) doomed.push_back(sqlite3_column_int64(missing.get(), 0));
        missing.reset();
        Statement remove(db, "DELETE FROM note WHERE pk = ?");
        Statement unlink(db, "DELETE FROM note_tag WHERE note = ?");
        for (sqlite3_int64 pk : doomed) {
            // A note and its links go together, inside the one transaction around the pass.
            for (Statement* statement : {&remove, &unlink}) {
                sqlite3_bind_int64(statement->get(), 1, pk);
                statement->step();
                statement->reset();
            }
        }
        exec(db, "COMMIT");
    }
};

template <class Target>
void mergeIntoEmpty(benchmark::State& state) {
    const auto& list = records(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Target>();
        state.ResumeTiming();
        target->merge(list);
        state.PauseTiming();
        // Destroyed while the clock is paused, so closing the store and removing its folder stay
        // out of the figure.
        target.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Target>
void mergeAgain(benchmark::State& state) {
    const auto& list = records(static_cast<int>(state.range(0)));
    Target target;
    // This untimed merge fills the store, so the timed ones find each id and take the update path,
    // with nothing to delete at the end.
    target.merge(list);
    for (auto _ : state) target.merge(list);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MergeIntoEmpty(benchmark::State& state) { mergeIntoEmpty<Store>(state); }
void PlainMergeIntoEmpty(benchmark::State& state) { mergeIntoEmpty<Plain>(state); }
void MergeAgain(benchmark::State& state) { mergeAgain<Store>(state); }
void PlainMergeAgain(benchmark::State& state) { mergeAgain<Plain>(state); }

}  // namespace

// The iteration count is fixed instead of being searched for by the library: 3 iterations of 20000
// records report 60000 items. With `UseRealTime` the item rate is based on wall time, which
// includes waiting for work on another thread.
BENCHMARK(MergeIntoEmpty)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(PlainMergeIntoEmpty)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(MergeAgain)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(PlainMergeAgain)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
