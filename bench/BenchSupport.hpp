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

// A curl write callback appending the body to the std::string passed as its user data.
inline std::size_t appendToString(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

}  // namespace benchsupport
