#pragma once
// What the benchmark programs share: a notebook store in a private temporary folder whose console
// lines are swallowed, a plain SQLite statement runner for the hand-written twins, and a curl body
// collector. Benchmark thread only.
//
//   benchsupport::NotebookStore store;  store.controller.notebookEntryRepository().noteCount();
#include "Classes/Model/CoreData/DataController.hpp"
#include "platform/foundation/Console.hpp"
#include "support/FakeApplication.hpp"

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace benchsupport {

// A real store over a fresh temporary folder; its "Count found" and merge lines stay quiet.
struct NotebookStore {
    platform::ConsoleCapture quiet;
    testsupport::FakeApplication app;
    norvalix::DataController controller{app};
};

// Runs SQL without results on a plain connection (the twins' BEGIN, COMMIT and schema).
inline void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The twins' file: the store's layout for the notebook model, with the same columns and the
// same indexes (the partial ones with the same conditions), so that a floor runs the project's
// queries on the same plans.
inline constexpr const char* plainNotebookSchema =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
    "CREATE TABLE note (pk INTEGER PRIMARY KEY, graph TEXT, isFavorite INTEGER, lastCached REAL, lastChange REAL,"
    " notes TEXT, problem TEXT, remoteID TEXT, savedFrom TEXT, stepsData TEXT, topic TEXT, url TEXT);"
    "CREATE INDEX note_problem ON note(problem); CREATE INDEX note_remote ON note(remoteID);"
    "CREATE INDEX note_change ON note(lastChange);"
    "CREATE INDEX note_uncached ON note(lastChange)"
    " WHERE (stepsData IS NULL OR lastCached IS NULL) AND savedFrom IS NOT 'Graphing Calculator';"
    "CREATE INDEX note_cached ON note(lastChange) WHERE stepsData IS NOT NULL;"
    "CREATE TABLE tag (pk INTEGER PRIMARY KEY, tagText TEXT); CREATE INDEX tag_text ON tag(tagText);"
    "CREATE TABLE note_tag (note INTEGER NOT NULL, tag INTEGER NOT NULL, PRIMARY KEY(note, tag)) WITHOUT ROWID;"
    "CREATE INDEX note_tag_tag ON note_tag(tag, note);";

// A curl write callback appending the body to the std::string passed as its user data.
inline std::size_t appendToString(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

}  // namespace benchsupport
