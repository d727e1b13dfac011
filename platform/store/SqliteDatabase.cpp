/*
 * Wraps one SQLite connection and keeps its prepared statements for reuse by SQL text.
 * Database::open sets the files' modes, opens the connection and registers the list function.
 * Database::prepare then lends out a statement; the caller binds, steps and reads columns, and the
 * end of the lease resets the statement and marks it free. An array given to Statement::bind
 * travels as a pointer to the list cursor, whose callbacks turn it into rows. Leases must end
 * before their Database does, because they point into its cache.
 */
#include "platform/store/SqliteDatabase.hpp"

#include "platform/foundation/Files.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <new>

namespace platform::sqlite {

namespace {

// Dynamic SQL (fetches with different predicate shapes) would grow the cache without end; past
// this size the statements that are not in use are dropped.
constexpr std::size_t cacheLimit = 256;

// How long a statement waits for another connection's lock on the file (another opener
// migrating it, say) before it fails with "database is locked".
constexpr int busyTimeoutMilliseconds = 5000;

// z_list: an eponymous table-valued function with the columns "value" and the hidden "list",
// whose argument is a list bound with sqlite3_bind_pointer under this type name (a pointer of
// another type reads as no rows, so SQL text cannot forge one).
constexpr const char* listPointerType = "platform.store.list";

// The base must stay the first member: SQLite hands back a sqlite3_vtab_cursor pointer, and the
// callbacks cast it to ListCursor, which works because both share one address.
struct ListCursor {
    sqlite3_vtab_cursor base{};
    // Borrowed from the bound parameter, which owns the array; null means there is no list and so
    // no rows.
    const Value::Array* items = nullptr;
    std::size_t position = 0;
};

// Declares value as column 0 and list as column 1; listBestIndex and listColumn rely on those
// numbers. The table has no state of its own, so a plain sqlite3_vtab is enough, released again by
// listDisconnect.
int listConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
    int code = sqlite3_declare_vtab(db, "CREATE TABLE x(value, list HIDDEN)");
    if (code != SQLITE_OK) return code;
    *table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (*table == nullptr) return SQLITE_NOMEM;
    **table = sqlite3_vtab{};
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    return SQLITE_OK;
}

int listDisconnect(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
}

// The argument of z_list(?) arrives as an equality constraint on the hidden column 1. When it is
// usable, the plan gets idxNum 1 and a low cost, which steers the planner to it, and listFilter
// receives the argument.
int listBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    bool unusable = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.iColumn != 1 || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (!constraint.usable) {
            unusable = true;
            continue;
        }
        // argvIndex counts from 1, so this constraint becomes argv[0] in listFilter. With omit
        // set, SQLite is told not to test the equality again, which could not hold because
        // listColumn answers null for the list column.
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 10;
        info->estimatedRows = 100;
        return SQLITE_OK;
    }
    // Without its argument the function has nothing to list; a plan that cannot give it one yet
    // must be refused so that SQLite picks an order that does.
    if (unusable) return SQLITE_CONSTRAINT;
    info->idxNum = 0;
    info->estimatedCost = 1e12;
    return SQLITE_OK;
}

int listOpen(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    auto* made = new (std::nothrow) ListCursor();
    if (made == nullptr) return SQLITE_NOMEM;
    *cursor = &made->base;
    return SQLITE_OK;
}

int listClose(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<ListCursor*>(cursor);
    return SQLITE_OK;
}

// Starts a scan, possibly again on the same cursor (once per outer row of a join, say), so both
// fields are set back first. A value not bound as a pointer of this type gives null and an empty
// scan.
int listFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = reinterpret_cast<ListCursor*>(base);
    cursor->items = nullptr;
    cursor->position = 0;
    if (idxNum == 1 && argc == 1) cursor->items = static_cast<const Value::Array*>(sqlite3_value_pointer(argv[0], listPointerType));
    return SQLITE_OK;
}

int listNext(sqlite3_vtab_cursor* base) {
    ++reinterpret_cast<ListCursor*>(base)->position;
    return SQLITE_OK;
}

// SQLite asks this after listFilter and listNext and before reading a column, so listColumn can
// index without a check. With two items, positions 0 and 1 are rows and 2 is the end.
int listEof(sqlite3_vtab_cursor* base) {
    auto* cursor = reinterpret_cast<ListCursor*>(base);
    return cursor->items == nullptr || cursor->position >= cursor->items->size();
}

// Gives an item the form that Statement::bind gives a single value, such as a date as seconds, so
// that matching against a list agrees with matching against one bound value. Null, arrays and
// dictionaries inside the list come out as NULL.
int listColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    auto* cursor = reinterpret_cast<ListCursor*>(base);
    if (column != 0) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    const Value& item = (*cursor->items)[cursor->position];
    switch (item.kind()) {
        case Value::Kind::boolean: sqlite3_result_int64(context, *item.asBool() ? 1 : 0); break;
        case Value::Kind::integer: sqlite3_result_int64(context, *item.asInteger()); break;
        case Value::Kind::real: sqlite3_result_double(context, *item.asDouble()); break;
        case Value::Kind::date: sqlite3_result_double(context, item.asDate()->timeIntervalSince1970); break;
        case Value::Kind::text: {
            const std::string& text = *item.stringIf();
            sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case Value::Kind::data: {
            const Value::Data& data = *item.dataIf();
            sqlite3_result_blob64(context, data.data(), data.size(), SQLITE_TRANSIENT);
            break;
        }
        default: sqlite3_result_null(context); break;
    }
    return SQLITE_OK;
}

int listRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<ListCursor*>(base)->position);
    return SQLITE_OK;
}

sqlite3_module makeListModule() {
    sqlite3_module module{};
    module.iVersion = 0;
    module.xCreate = nullptr;  // eponymous only: there is no CREATE VIRTUAL TABLE for it
    module.xConnect = listConnect;
    module.xBestIndex = listBestIndex;
    module.xDisconnect = listDisconnect;
    module.xDestroy = listDisconnect;
    module.xOpen = listOpen;
    module.xClose = listClose;
    module.xFilter = listFilter;
    module.xNext = listNext;
    module.xEof = listEof;
    module.xColumn = listColumn;
    module.xRowid = listRowid;
    return module;
}

// SQLite keeps the pointer it is given at registration instead of copying the module, so this
// object needs static lifetime.
const sqlite3_module listModule = makeListModule();

void deleteList(void* list) { delete static_cast<Value::Array*>(list); }

}  // namespace

Statement::Statement(Database& database, sqlite3_stmt* statement) : database_(database), statement_(statement) {}

Statement::~Statement() { sqlite3_finalize(statement_); }

// SQLite copies texts and blobs during the call, so the value may go away before the statement is
// stepped. An array is passed as a pointer, which z_list can read and other SQL sees as NULL.
void Statement::bind(int index, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::boolean: sqlite3_bind_int64(statement_, index, *value.asBool() ? 1 : 0); break;
        case Value::Kind::integer: sqlite3_bind_int64(statement_, index, *value.asInteger()); break;
        case Value::Kind::real: sqlite3_bind_double(statement_, index, *value.asDouble()); break;
        case Value::Kind::date: sqlite3_bind_double(statement_, index, value.asDate()->timeIntervalSince1970); break;
        case Value::Kind::text: bindText(index, *value.stringIf()); break;
        case Value::Kind::data: {
            const Value::Data& data = *value.dataIf();
            sqlite3_bind_blob64(statement_, index, data.data(), data.size(), SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::array:
            // SQLite owns the copy from here and frees it when the binding is replaced or cleared.
            sqlite3_bind_pointer(statement_, index, new Value::Array(*value.arrayIf()), listPointerType, deleteList);
            break;
        case Value::Kind::null:
        case Value::Kind::dictionary: sqlite3_bind_null(statement_, index); break;
    }
}

void Statement::bindInteger(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }

void Statement::bindText(int index, std::string_view text) {
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// After a row, the column readers refer to that row until the next step or reset. The error is
// read from the connection at once, before another SQLite call can replace it.
StoreResult<bool> Statement::step() {
    int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return database_.lastError("SQLite step failed");
}

std::optional<Error> Statement::run() {
    StoreResult<bool> result = step();
    if (!result) return result.error();
    return std::nullopt;
}

int Statement::columnCount() const { return sqlite3_column_count(statement_); }

bool Statement::columnIsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::columnInteger(int column) const { return sqlite3_column_int64(statement_, column); }

// The requested type decides, not what the cell holds: SQLite coerces the stored value, so an
// integer cell read as real becomes a double, and 2 read as a Boolean is true.
Value Statement::columnValue(int column, AttributeType type) const {
    if (columnIsNull(column)) return Value();
    switch (type) {
        case AttributeType::string: {
            // The text must be fetched before the byte count: fetching may convert the value to
            // UTF-8, and the count then belongs to that form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
            int size = sqlite3_column_bytes(statement_, column);
            return Value(std::string(text ? text : "", static_cast<std::size_t>(size)));
        }
        case AttributeType::boolean: return Value(sqlite3_column_int64(statement_, column) != 0);
        case AttributeType::integer64: return Value(sqlite3_column_int64(statement_, column));
        case AttributeType::real: return Value(sqlite3_column_double(statement_, column));
        case AttributeType::date: return Value(Date{sqlite3_column_double(statement_, column)});
        case AttributeType::binaryData: {
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
            int size = sqlite3_column_bytes(statement_, column);
            return Value(Value::Data(bytes, bytes + size));
        }
    }
    return Value();
}

// Results such as count(*) have no attribute to give a type, so the cell's storage class decides.
// Booleans and dates come back as plain integers and doubles.
Value Statement::columnRaw(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER: return Value(sqlite3_column_int64(statement_, column));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(statement_, column));
        case SQLITE_TEXT: return columnValue(column, AttributeType::string);
        case SQLITE_BLOB: return columnValue(column, AttributeType::binaryData);
        default: return Value();
    }
}

// sqlite3_reset alone keeps the bindings. Clearing them as well frees a bound list and keeps old
// values out of the next use of a cached statement.
void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

StatementLease::StatementLease(Statement* statement, std::unique_ptr<Statement> owned)
    : statement_(statement), owned_(std::move(owned)) {}

// The source is emptied so that its destructor returns early; otherwise it would reset the
// statement and mark it free while the new lease still uses it.
StatementLease::StatementLease(StatementLease&& other) noexcept
    : statement_(other.statement_), owned_(std::move(other.owned_)) {
    other.statement_ = nullptr;
}

// The body runs before owned_ is destroyed, so the reset also reaches a statement that the lease
// owns. It ends an unfinished query too, whose open read could block a later schema change.
StatementLease::~StatementLease() {
    if (statement_ == nullptr) return;
    statement_->reset();
    statement_->inUse_ = false;
}

namespace {

// The store's files are the user's alone. SQLite makes its -wal and -shm files with the mode of
// the main file, so a main file made 0600 here keeps them private; files left by an older,
// looser release are narrowed (never widened).
std::optional<Error> makeStoreFilesPrivate(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (!makeFilePrivate(path.string() + suffix)) {
            return makeStoreError(StoreErrorCode::storeOpenFailed,
                                  "The store file " + path.string() + suffix + " cannot be made private");
        }
    }
    return std::nullopt;
}

}  // namespace

StoreResult<std::unique_ptr<Database>> Database::open(const std::filesystem::path& path) {
    if (auto error = makeStoreFilesPrivate(path)) return *error;
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
    // SQLite can hand back a connection even when opening fails, so it is closed on this path too.
    if (code != SQLITE_OK) {
        Error error = makeStoreError(StoreErrorCode::storeOpenFailed,
                                     "The store file cannot be opened: " + std::string(sqlite3_errstr(code)));
        error.userInfo["sqliteCode"] = code;
        sqlite3_close(db);
        return error;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    code = sqlite3_create_module_v2(db, listTableFunction, &listModule, nullptr, nullptr);
    if (code != SQLITE_OK) {
        Error error = makeStoreError(StoreErrorCode::storeOpenFailed,
                                     "The store's list function cannot be registered: " + std::string(sqlite3_errstr(code)));
        error.userInfo["sqliteCode"] = code;
        sqlite3_close(db);
        return error;
    }
    return std::unique_ptr<Database>(new Database(db));
}

Database::~Database() {
    cache_.clear();  // statements are finalized before the connection closes
    sqlite3_close(db_);
}

// Lends the cached statement when its text matches exactly and it is free. A busy one leads to a
// second statement owned by the lease, and a new text to a new cache entry. Texts should therefore
// hold placeholders rather than values, or each value would fill another entry.
StoreResult<StatementLease> Database::prepare(const std::string& sql) {
    auto found = cache_.find(sql);
    if (found != cache_.end()) {
        Statement* statement = found->second.get();
        if (!statement->inUse_) {
            statement->inUse_ = true;
            return StatementLease(statement, nullptr);
        }
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1), SQLITE_PREPARE_PERSISTENT, &raw,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return lastError("SQLite prepare failed");
    }
    auto statement = std::make_unique<Statement>(*this, raw);
    if (found != cache_.end()) {
        // The cached one is busy (a statement used while another of the same text runs).
        Statement* borrowed = statement.get();
        borrowed->inUse_ = true;
        return StatementLease(borrowed, std::move(statement));
    }
    // Leases hold bare pointers into the cache, so statements in use must survive. If all 256 are
    // leased, nothing is dropped and the cache grows past the limit.
    if (cache_.size() >= cacheLimit) {
        for (auto it = cache_.begin(); it != cache_.end();) {
            it = it->second->inUse_ ? std::next(it) : cache_.erase(it);
        }
    }
    Statement* cached = statement.get();
    cached->inUse_ = true;
    cache_.emplace(sql, std::move(statement));
    return StatementLease(cached, nullptr);
}

std::optional<Error> Database::execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return lastError("SQLite failed");
    return std::nullopt;
}

// SQLite turns autocommit off at BEGIN and on again at COMMIT or ROLLBACK, including a rollback it
// makes by itself after some errors, so no flag has to be kept here.
bool Database::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

Error Database::lastError(std::string_view what) const {
    int code = sqlite3_extended_errcode(db_);
    std::string message = sqlite3_errmsg(db_);
    // The low byte of an extended code is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY. SQLite notices a file that is not a database at its first read, so
    // that case is reported from here as a failed open.
    StoreErrorCode storeCode = (code & 0xff) == SQLITE_NOTADB ? StoreErrorCode::storeOpenFailed : StoreErrorCode::sqliteFailed;
    Error error = makeStoreError(storeCode, std::string(what) + ": " + message);
    error.userInfo["sqliteCode"] = code;
    error.userInfo["sqliteMessage"] = message;
    return error;
}

// A double quote inside the name is doubled, as SQL requires: a"b becomes "a""b".
std::string quoteName(std::string_view name) {
    std::string result;
    result.reserve(name.size() + 2);
    result.push_back('"');
    for (char c : name) {
        if (c == '"') result.push_back('"');
        result.push_back(c);
    }
    result.push_back('"');
    return result;
}

}  // namespace platform::sqlite
