#pragma once
// Internal to the object store: RAII owners of an SQLite connection and its prepared statements,
// with a cache of prepared statements keyed by their SQL text. Values only ever enter SQL through
// the bind functions here. Every connection has the table-valued function `listTableFunction`
// ("z_list"): bound to a list, `SELECT value FROM z_list(?)` gives one row per item, texts byte
// for byte (NUL characters included) and of any length, in one parameter.
//
// Threads: a Database is used by one thread at a time (the thread that opens the store, then the
// context's queue); it is opened without SQLite's own connection mutex.
//
//   auto statement = database.prepare("SELECT count(*) FROM \"Note\" WHERE \"title\" IS ?");
//   statement->bind(1, Value("x"));  statement->step();
#include "platform/foundation/Value.hpp"
#include "platform/store/ManagedObjectModel.hpp"
#include "platform/store/StoreResult.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sqlite {

class Database;

class Statement {
public:
    Statement(Database& database, sqlite3_stmt* statement);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds a value (1-based index): null, Boolean as 0/1, integers, doubles, dates as seconds
    // since 1970, text, data as a blob, an array as the list that z_list(?) reads (its items
    // plain values). Dictionaries are bound as null.
    void bind(int index, const Value& value);
    void bindInteger(int index, std::int64_t value);
    void bindText(int index, std::string_view text);

    // SQLITE_ROW (true) or SQLITE_DONE (false); an error is returned as such.
    StoreResult<bool> step();
    // Runs a statement that returns no rows.
    std::optional<Error> run();

    int columnCount() const;
    bool columnIsNull(int column) const;
    std::int64_t columnInteger(int column) const;
    // The column read as a value of `type`; null when the column is NULL.
    Value columnValue(int column, AttributeType type) const;
    // The column with its own SQLite type (integer, double, text, blob), for untyped results.
    Value columnRaw(int column) const;

    void reset();

private:
    friend class Database;
    friend class StatementLease;
    Database& database_;
    sqlite3_stmt* statement_;
    bool inUse_ = false;
};

// A statement borrowed from the cache (or owned, when the cached one is already in use); it is
// reset and its bindings cleared when the lease ends.
class StatementLease {
public:
    StatementLease() = default;
    StatementLease(Statement* statement, std::unique_ptr<Statement> owned);
    ~StatementLease();
    StatementLease(StatementLease&& other) noexcept;
    StatementLease& operator=(StatementLease&&) = delete;
    StatementLease(const StatementLease&) = delete;

    Statement* operator->() const { return statement_; }
    Statement& operator*() const { return *statement_; }

private:
    Statement* statement_ = nullptr;
    std::unique_ptr<Statement> owned_;
};

class Database {
public:
    // Opens (creating when missing) the file at `path`. A statement that meets another
    // connection's lock waits for it a few seconds before failing.
    static StoreResult<std::unique_ptr<Database>> open(const std::filesystem::path& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A prepared statement for `sql`, from the cache when it was prepared before.
    StoreResult<StatementLease> prepare(const std::string& sql);
    // Runs SQL text that holds no values (schema statements, BEGIN, COMMIT, pragmas).
    std::optional<Error> execute(const std::string& sql);

    // True while a transaction is open.
    bool inTransaction() const;
    // An Error from the connection's last failure, with `what` as the start of its description.
    Error lastError(std::string_view what) const;
    sqlite3* handle() const { return db_; }

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// The name of the table-valued function over a bound list.
inline constexpr const char* listTableFunction = "z_list";

// "name" with double quotes; names come from a checked model (identifiers only).
std::string quoteName(std::string_view name);

}  // namespace platform::sqlite
