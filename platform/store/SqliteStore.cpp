/*
 * Opens the file of an object store for a model and builds the SQL texts for its rows.
 * SqliteStore::open connects, lets workToOpen find out by reading what the file needs, and, if
 * that is anything, asks again inside a write transaction and then creates the schema, adjusts the
 * indexes or migrates. Tables and metadata are written in one transaction, so the recorded hash
 * changes together with the schema or not at all. After that, open loads the highest key of each
 * entity and prepares the fixed texts; updateSql adds update texts on demand.
 */
#include "platform/store/SqliteStore.hpp"

#include "platform/store/Predicate.hpp"
#include "platform/store/PredicateSql.hpp"

#include <map>
#include <optional>
#include <set>

namespace platform::sqlite {

namespace {

constexpr const char* metadataTable = "Z_METADATA";

// These types have to fit what Statement::bind sends: Booleans as 0 or 1 and dates as seconds in a
// double.
const char* columnType(AttributeType type) {
    switch (type) {
        case AttributeType::string: return "TEXT";
        case AttributeType::boolean:
        case AttributeType::integer64: return "INTEGER";
        case AttributeType::real:
        case AttributeType::date: return "REAL";
        case AttributeType::binaryData: return "BLOB";
    }
    return "BLOB";
}

// An INTEGER PRIMARY KEY column is SQLite's own row id, so looking up a row by Z_PK needs no
// further index.
std::string createTableSql(const EntityDescription& entity) {
    std::string sql = "CREATE TABLE " + quoteName(entity.name) + " (\"Z_PK\" INTEGER PRIMARY KEY";
    for (const AttributeDescription& attribute : entity.attributes) {
        sql += ", " + quoteName(attribute.name) + " " + columnType(attribute.type);
    }
    return sql + ")";
}

// The primary key makes a pair unique, which the INSERT OR IGNORE of prepareSqlTexts relies on,
// and its order serves lookups by source. IF NOT EXISTS lets migrate run this for join tables that
// the file already has.
std::string createJoinTableSql(const std::string& table) {
    return "CREATE TABLE IF NOT EXISTS " + quoteName(table) +
           " (\"Z_SOURCE\" INTEGER NOT NULL, \"Z_TARGET\" INTEGER NOT NULL, PRIMARY KEY (\"Z_SOURCE\", \"Z_TARGET\")) "
           "WITHOUT ROWID";
}

// Every index the model asks for, by name, with the statement that creates it. The names keep
// the "Z_" prefix so that indexes of ours can be told from any other.
std::map<std::string, std::string> desiredIndexes(const ManagedObjectModel& model) {
    // indexChanges compares these texts with the ones SQLite stored, character by character. A
    // change in spacing, quoting or naming here therefore makes existing stores drop and rebuild
    // the indexes concerned at their next open.
    std::map<std::string, std::string> indexes;
    const auto& entities = model.entities();
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityDescription& entity = entities[e];
        for (const AttributeDescription& attribute : entity.attributes) {
            if (!attribute.indexed) continue;
            // The dot keeps entity and attribute apart: entity Note with attribute title gives
            // Z_IDX_Note.title. Such a name is valid SQL just because quoteName puts it in quotes.
            std::string name = "Z_IDX_" + entity.name + "." + attribute.name;
            indexes[name] = "CREATE INDEX " + quoteName(name) + " ON " + quoteName(entity.name) + " (" + quoteName(attribute.name) + ")";
        }
        for (const FetchIndexDescription& index : entity.indexes) {
            std::string name = "Z_FIDX_" + entity.name + "." + index.name;
            std::string sql = "CREATE INDEX " + quoteName(name) + " ON " + quoteName(entity.name) + " (";
            // The order of the keys is part of the index: one on (a, b) helps a search by a, or by
            // a and b, but hardly one by b alone.
            for (std::size_t k = 0; k < index.keys.size(); ++k) sql += (k ? ", " : "") + quoteName(index.keys[k]);
            sql += ")";
            if (!index.where.empty()) {
                // Checked when the model was made, so both steps succeed here.
                StoreResult<Predicate> condition = Predicate::parse(index.where);
                if (condition) {
                    StoreResult<std::string> where = compileIndexCondition(*condition, entities, e);
                    if (where) sql += " WHERE " + *where;
                }
            }
            indexes[name] = sql;
        }
        for (std::size_t r = 0; r < entity.relationships.size(); ++r) {
            const RelationshipMapping& mapping = model.relationshipMapping(e, r);
            // Just the side that owns the Z_SOURCE column adds the index, so the other end of the
            // relationship does not ask for it again. The table's primary key already serves
            // lookups by source; this index serves those by target.
            if (mapping.ownColumn != "Z_SOURCE") continue;
            std::string name = "Z_JIDX_" + mapping.joinTable;
            indexes[name] = "CREATE INDEX " + quoteName(name) + " ON " + quoteName(mapping.joinTable) + " (\"Z_TARGET\", \"Z_SOURCE\")";
        }
    }
    return indexes;
}

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& database) : database_(database) {}
    ~Transaction() {
        if (open_) database_.execute("ROLLBACK");
    }
    // IMMEDIATE takes the write lock now instead of at the first write, so what is read inside the
    // transaction cannot be changed by another connection before it is acted on. If the lock
    // cannot be had, open_ stays false and the destructor has nothing to roll back.
    std::optional<Error> begin() {
        auto error = database_.execute("BEGIN IMMEDIATE");
        open_ = !error;
        return error;
    }
    std::optional<Error> commit() {
        auto error = database_.execute("COMMIT");
        // A failed COMMIT can leave the transaction open, so the flag stays set and the destructor
        // rolls back.
        if (!error) open_ = false;
        return error;
    }

private:
    Database& database_;
    bool open_ = false;
};

// Returns the first column of the first row and ignores further rows. There are three outcomes to
// tell apart: an error, an empty optional when no row came, and a value, which may itself be null.
// max() over an empty table is the last case: one row holding NULL. The lease ends on return, so
// no read stays open behind the caller's next statement.
StoreResult<std::optional<Value>> queryOne(Database& database, const std::string& sql, const std::vector<Value>& bindings) {
    StoreResult<StatementLease> statement = database.prepare(sql);
    if (!statement) return statement.error();
    for (std::size_t i = 0; i < bindings.size(); ++i) (*statement)->bind(static_cast<int>(i + 1), bindings[i]);
    StoreResult<bool> row = (*statement)->step();
    if (!row) return row.error();
    if (!*row) return std::optional<Value>();
    return std::optional<Value>((*statement)->columnRaw(0));
}

std::optional<Error> run(Database& database, const std::string& sql, const std::vector<Value>& bindings) {
    StoreResult<StatementLease> statement = database.prepare(sql);
    if (!statement) return statement.error();
    for (std::size_t i = 0; i < bindings.size(); ++i) (*statement)->bind(static_cast<int>(i + 1), bindings[i]);
    return (*statement)->run();
}

StoreResult<bool> tableExists(Database& database, const std::string& table) {
    auto found = queryOne(database, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {Value(table)});
    if (!found) return found.error();
    return found->has_value();
}

StoreResult<std::set<std::string>> columnsOf(Database& database, const std::string& table) {
    StoreResult<StatementLease> statement = database.prepare("SELECT name FROM pragma_table_info(?)");
    if (!statement) return statement.error();
    (*statement)->bindText(1, table);
    std::set<std::string> columns;
    for (;;) {
        StoreResult<bool> row = (*statement)->step();
        if (!row) return row.error();
        if (!*row) break;
        if (auto name = (*statement)->columnValue(0, AttributeType::string).asString()) columns.insert(*name);
    }
    return columns;
}

StoreResult<std::optional<std::string>> metadata(Database& database, const char* key) {
    auto found = queryOne(database, "SELECT \"Z_VALUE\" FROM \"Z_METADATA\" WHERE \"Z_KEY\" = ?", {Value(key)});
    if (!found) return found.error();
    if (!found->has_value()) return std::optional<std::string>();
    return (*found)->asString();
}

// versionHash is what workToOpen compares at the next open, and model is the JSON that a later
// migration reads as the stored model. Both must be written in the transaction that changes the
// tables, or the file would describe a schema it does not have. REPLACE lets the same code serve a
// new store and a migrated one.
std::optional<Error> writeMetadata(Database& database, const ManagedObjectModel& model) {
    const std::pair<const char*, std::string> entries[] = {
        {"versionHash", model.versionHash()},
        {"versionIdentifier", model.versionIdentifier()},
        {"model", model.jsonRepresentation()},
    };
    for (const auto& [key, value] : entries) {
        if (auto error = run(database, "INSERT OR REPLACE INTO \"Z_METADATA\" (\"Z_KEY\", \"Z_VALUE\") VALUES (?, ?)",
                             {Value(key), Value(value)})) {
            return error;
        }
    }
    return std::nullopt;
}

// The indexes of ours that the model no longer describes (or describes differently), and the
// statements of those it describes that the file lacks. Reads only.
struct IndexChanges {
    std::vector<std::string> drop;
    std::vector<std::string> create;
    bool empty() const { return drop.empty() && create.empty(); }
};

// Compares by name and text. An index whose definition changed is put in both lists, since SQLite
// cannot alter one in place: with Z_IDX_A.x now on other columns, its name goes to drop and its
// new text to create.
StoreResult<IndexChanges> indexChanges(Database& database, const ManagedObjectModel& model) {
    std::map<std::string, std::string> desired = desiredIndexes(model);
    std::map<std::string, std::string> existing;
    {
        // Indexes that SQLite makes itself for primary keys have no SQL text and cannot be
        // dropped, so the query leaves them out. The enclosing scope ends the lease as soon as the
        // rows are read.
        StoreResult<StatementLease> statement =
            database.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        if (!statement) return statement.error();
        for (;;) {
            StoreResult<bool> row = (*statement)->step();
            if (!row) return row.error();
            if (!*row) break;
            std::string name = (*statement)->columnValue(0, AttributeType::string).asString().value_or("");
            // Indexes without the prefix were not made here and are left alone, even though the
            // model does not know them.
            if (name.rfind("Z_", 0) != 0) continue;
            existing[name] = (*statement)->columnValue(1, AttributeType::string).asString().value_or("");
        }
    }
    IndexChanges changes;
    for (const auto& [name, sql] : existing) {
        auto wanted = desired.find(name);
        if (wanted == desired.end() || wanted->second != sql) changes.drop.push_back(name);
    }
    for (const auto& [name, sql] : desired) {
        auto present = existing.find(name);
        if (present == existing.end() || present->second != sql) changes.create.push_back(sql);
    }
    return changes;
}

// Drops and creates what indexChanges found. Returns whether anything changed.
StoreResult<bool> ensureIndexes(Database& database, const ManagedObjectModel& model) {
    StoreResult<IndexChanges> changes = indexChanges(database, model);
    if (!changes) return changes.error();
    // Dropping comes first because a changed index keeps its name, and creating it while the old
    // one exists would fail.
    for (const std::string& name : changes->drop) {
        if (auto error = database.execute("DROP INDEX " + quoteName(name))) return *error;
    }
    for (const std::string& sql : changes->create) {
        if (auto error = database.execute(sql)) return *error;
    }
    return !changes->empty();
}

// Expects an empty file and an open transaction: the entity tables are created without IF NOT
// EXISTS, and a failure halfway is undone by the caller's rollback. The indexes come after the
// tables they refer to.
std::optional<Error> createSchema(Database& database, const ManagedObjectModel& model) {
    if (auto error = database.execute("CREATE TABLE \"Z_METADATA\" (\"Z_KEY\" TEXT PRIMARY KEY, \"Z_VALUE\")")) return error;
    const auto& entities = model.entities();
    for (std::size_t e = 0; e < entities.size(); ++e) {
        if (auto error = database.execute(createTableSql(entities[e]))) return error;
        for (std::size_t r = 0; r < entities[e].relationships.size(); ++r) {
            const RelationshipMapping& mapping = model.relationshipMapping(e, r);
            if (mapping.ownColumn != "Z_SOURCE") continue;
            if (auto error = database.execute(createJoinTableSql(mapping.joinTable))) return error;
        }
    }
    StoreResult<bool> indexes = ensureIndexes(database, model);
    if (!indexes) return indexes.error();
    return writeMetadata(database, model);
}

Error migrationError(std::string description) {
    return makeStoreError(StoreErrorCode::migrationFailed, "The store cannot be migrated: " + std::move(description));
}

// Brings a store written by `stored` up to `model`: new tables and columns, defaults for
// added attributes; every existing row stays. Runs inside the caller's transaction.
std::optional<Error> migrate(Database& database, const ManagedObjectModel& stored, const ManagedObjectModel& model) {
    const auto& entities = model.entities();
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityDescription& entity = entities[e];
        // Null when the stored model did not have the entity; each of its attributes then counts
        // as new below.
        const EntityDescription* before = stored.entity(entity.name);
        // The file is asked, not the stored model: tables are not dropped when an entity leaves
        // the model, so one that comes back may find its old table with rows in it.
        StoreResult<bool> exists = tableExists(database, entity.name);
        if (!exists) return exists.error();
        if (!*exists) {
            if (auto error = database.execute(createTableSql(entity))) return error;
        } else {
            StoreResult<std::set<std::string>> columns = columnsOf(database, entity.name);
            if (!columns) return columns.error();
            auto rows = queryOne(database, "SELECT count(*) FROM " + quoteName(entity.name), {});
            if (!rows) return rows.error();
            const bool hasRows = rows->has_value() && (*rows)->asInteger().value_or(0) > 0;
            for (const AttributeDescription& attribute : entity.attributes) {
                const std::string where = entity.name + "." + attribute.name;
                const AttributeDescription* old = nullptr;
                if (before) {
                    if (auto index = before->attributeIndex(attribute.name)) old = &before->attributes[*index];
                }
                // Values are not converted between types, so a changed type ends the migration.
                // The error leaves the caller's transaction uncommitted, which undoes the steps
                // made so far.
                if (old && old->type != attribute.type) {
                    return migrationError("the type of " + where + " changed from " + std::string(attributeTypeName(old->type)) +
                                          " to " + std::string(attributeTypeName(attribute.type)));
                }
                const bool hasColumn = columns->count(attribute.name) > 0;
                const std::string column = quoteName(attribute.name);
                if (!hasColumn) {
                    // Added without a NOT NULL or DEFAULT clause, so existing rows read NULL until
                    // the UPDATE below fills them.
                    if (auto error = database.execute("ALTER TABLE " + quoteName(entity.name) + " ADD COLUMN " + column + " " +
                                                      columnType(attribute.type))) {
                        return error;
                    }
                }
                if (!hasColumn || !old) {
                    // A new attribute (or a column left over from an earlier version of it)
                    // starts at its default in every row; a new column is already NULL.
                    if (hasColumn || !attribute.defaultValue.isNull()) {
                        // A leftover column is overwritten even when the default is null, so that
                        // values from its earlier life do not reappear. With a fresh column and
                        // default 0, all rows get 0; with a fresh column and no default, the
                        // statement is skipped.
                        if (auto error = run(database, "UPDATE " + quoteName(entity.name) + " SET " + column + " = ?",
                                             {attribute.defaultValue})) {
                            return error;
                        }
                    }
                    // A required attribute without a default is accepted as long as the table is
                    // empty, since no row would then lack a value.
                    if (!attribute.optional && attribute.defaultValue.isNull() && hasRows) {
                        return migrationError("the new required attribute " + where + " has no default value");
                    }
                } else if (old->optional && !attribute.optional) {
                    // The attribute was optional before, so rows may hold NULL. A default fills
                    // just those rows and leaves the values that users have; without a default, a
                    // single NULL row is enough to refuse the migration.
                    if (!attribute.defaultValue.isNull()) {
                        if (auto error = run(database, "UPDATE " + quoteName(entity.name) + " SET " + column + " = ? WHERE " +
                                                           column + " IS NULL",
                                             {attribute.defaultValue})) {
                            return error;
                        }
                    } else {
                        auto missing = queryOne(database, "SELECT count(*) FROM " + quoteName(entity.name) + " WHERE " + column + " IS NULL", {});
                        if (!missing) return missing.error();
                        if (missing->has_value() && (*missing)->asInteger().value_or(0) > 0) {
                            return migrationError(where + " became required but rows hold no value and it has no default");
                        }
                    }
                }
            }
        }
        for (std::size_t r = 0; r < entity.relationships.size(); ++r) {
            const RelationshipMapping& mapping = model.relationshipMapping(e, r);
            if (mapping.ownColumn != "Z_SOURCE") continue;
            if (auto error = database.execute(createJoinTableSql(mapping.joinTable))) return error;
        }
    }
    // Runs once all tables and columns are in place, because a new index may name a column added
    // above. The metadata follows last and marks the file as matching the new model.
    StoreResult<bool> indexes = ensureIndexes(database, model);
    if (!indexes) return indexes.error();
    return writeMetadata(database, model);
}

// migrate includes the work of updateIndexes, because it ends with ensureIndexes; updateIndexes
// alone is for a store whose model hash already matches.
enum class OpenWork { none, createSchema, updateIndexes, migrate };

// What opening the file for `model` has to write, found by reading alone; an Error for a file
// that is not a store of ours, or that another model wrote and no migration was asked for.
StoreResult<OpenWork> workToOpen(Database& database, const ManagedObjectModel& model, PersistentStoreOptions options) {
    StoreResult<bool> hasMetadata = tableExists(database, metadataTable);
    if (!hasMetadata) return hasMetadata.error();
    if (!*hasMetadata) {
        // Counts every schema object, not just tables. A file that Database::open has just created
        // has none and gets a schema; one with any object but no metadata table belongs to
        // something else and is refused before anything is written into its schema.
        auto anyTable = queryOne(database, "SELECT count(*) FROM sqlite_master", {});
        if (!anyTable) return anyTable.error();
        if (anyTable->has_value() && (*anyTable)->asInteger().value_or(0) > 0) {
            return makeStoreError(StoreErrorCode::storeOpenFailed, "The file holds a database that is not an object store");
        }
        return OpenWork::createSchema;
    }
    StoreResult<std::optional<std::string>> hash = metadata(database, "versionHash");
    if (!hash) return hash.error();
    if (hash->value_or("") != model.versionHash()) {
        // Both options are needed: one permits migrating at all, the other permits working out the
        // steps from the two models, which is the way migrate does it.
        if (!options.migratePersistentStoresAutomatically || !options.inferMappingModelAutomatically) {
            return makeStoreError(StoreErrorCode::incompatibleModel,
                                  "The model used to open the store is incompatible with the one used to create the store");
        }
        return OpenWork::migrate;
    }
    // The hash can be equal while the indexes differ, so they are compared on their own. This way
    // a changed index can be brought up to date without the migration options.
    StoreResult<IndexChanges> indexes = indexChanges(database, model);
    if (!indexes) return indexes.error();
    return indexes->empty() ? OpenWork::none : OpenWork::updateIndexes;
}

}  // namespace

// Each failure returns early: the store goes away with its connection, and an open transaction is
// rolled back first because it is the inner object. The order matters: the journal mode cannot be
// switched inside a transaction, the keys are read from tables that must exist by then, and the
// checkpoint has to wait for the commit.
StoreResult<std::shared_ptr<SqliteStore>> SqliteStore::open(const std::filesystem::path& path,
                                                           std::shared_ptr<const ManagedObjectModel> model,
                                                           PersistentStoreOptions options) {
    StoreResult<std::unique_ptr<Database>> opened = Database::open(path);
    if (!opened) return opened.error();
    std::shared_ptr<SqliteStore> store(new SqliteStore());
    store->path_ = path;
    store->model_ = std::move(model);
    store->database_ = std::move(*opened);
    Database& database = *store->database_;
    // Refers to the store's own pointer, because the model parameter was moved from above.
    const ManagedObjectModel& target = *store->model_;

    // The first statement reads the file: a file that is not a database fails here. A file that
    // is in WAL mode already stays as it is, without a write.
    auto journal = queryOne(database, "PRAGMA journal_mode = WAL", {});
    if (!journal) return journal.error();
    if (auto error = database.execute("PRAGMA synchronous = NORMAL")) return *error;

    // What the file needs is decided by reading; the write lock is taken only when something must
    // be written, and then the decision is made again under it, since another opener of the file
    // may have done the work in the meantime.
    StoreResult<OpenWork> work = workToOpen(database, target, options);
    if (!work) return work.error();
    bool schemaChanged = false;
    if (*work != OpenWork::none) {
        Transaction transaction(database);
        if (auto error = transaction.begin()) return *error;
        // The second answer replaces the first and alone decides what is done. If two openers both
        // saw an empty file, the one that gets the lock later now finds the tables, receives none
        // and commits without a change.
        work = workToOpen(database, target, options);
        if (!work) return work.error();
        switch (*work) {
            case OpenWork::none: break;
            case OpenWork::createSchema:
                if (auto error = createSchema(database, target)) return *error;
                break;
            case OpenWork::updateIndexes: {
                StoreResult<bool> changed = ensureIndexes(database, target);
                if (!changed) return changed.error();
                break;
            }
            case OpenWork::migrate: {
                // The stored JSON tells which attributes and types the file was written with; the
                // hash alone shows that something differs, but not what.
                StoreResult<std::optional<std::string>> storedJson = metadata(database, "model");
                if (!storedJson) return storedJson.error();
                StoreResult<ManagedObjectModel> stored = ManagedObjectModel::fromJSON(storedJson->value_or(""));
                if (!stored) return migrationError("the stored model cannot be read: " + stored.error().localizedDescription());
                if (auto error = migrate(database, *stored, target)) return *error;
                break;
            }
        }
        if (auto error = transaction.commit()) return *error;
        // Set after the commit and from the second answer, so the checkpoint below is skipped when
        // another opener did the work.
        schemaChanged = *work != OpenWork::none;
    }

    const auto& entities = target.entities();
    store->lastPrimaryKey_.assign(entities.size(), 0);
    for (std::size_t e = 0; e < entities.size(); ++e) {
        // An empty table still gives one row, holding NULL, which becomes 0. With rows 1, 2 and 7
        // the entry is 7, so gaps left by deleted rows do not count.
        auto maximum = queryOne(database, "SELECT max(\"Z_PK\") FROM " + quoteName(entities[e].name), {});
        if (!maximum) return maximum.error();
        if (maximum->has_value()) store->lastPrimaryKey_[e] = (*maximum)->asInteger().value_or(0);
    }
    if (schemaChanged) {
        // Moves the new schema into the main file, so that its size reflects the store.
        queryOne(database, "PRAGMA wal_checkpoint(TRUNCATE)", {});
    }
    store->prepareSqlTexts();
    return store;
}

// Builds the texts once per store; a second run would append the joins again. Entities and
// relationships keep the model's order, so entities_[e].joins[r] belongs to relationship r of
// entity e. Since values are placeholders, the texts stay the same from call to call and find
// their statement in the cache of Database::prepare.
void SqliteStore::prepareSqlTexts() {
    const auto& entities = model_->entities();
    entities_.resize(entities.size());
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityDescription& entity = entities[e];
        EntitySql& sql = entities_[e];
        const std::string table = quoteName(entity.name);
        // The insert takes the key as parameter 1 and the attributes in model order after it, so
        // attribute a, counted from 0, is parameter a + 2.
        std::string columns = "\"Z_PK\"";
        std::string placeholders = "?";
        std::string attributes;
        for (const AttributeDescription& attribute : entity.attributes) {
            columns += ", " + quoteName(attribute.name);
            placeholders += ", ?";
            attributes += (attributes.empty() ? "" : ", ") + quoteName(attribute.name);
        }
        sql.insert = "INSERT INTO " + table + " (" + columns + ") VALUES (" + placeholders + ")";
        // Column a of the result is attribute a. An entity without attributes selects its key
        // instead, because SQL does not allow an empty list and the query still has to show
        // whether the row exists.
        sql.selectRow = "SELECT " + (attributes.empty() ? std::string("\"Z_PK\"") : attributes) + " FROM " + table +
                        " WHERE \"Z_PK\" = ?";
        sql.remove = "DELETE FROM " + table + " WHERE \"Z_PK\" = ?";
        for (std::size_t r = 0; r < entity.relationships.size(); ++r) {
            const RelationshipMapping& mapping = model_->relationshipMapping(e, r);
            const std::string join = quoteName(mapping.joinTable);
            const std::string own = quoteName(mapping.ownColumn);
            const std::string other = quoteName(mapping.otherColumn);
            JoinSql joinSql;
            joinSql.select = "SELECT " + other + " FROM " + join + " WHERE " + own + " = ?";
            // Adding a pair that is already there changes nothing and is not an error, thanks to
            // the join table's primary key.
            joinSql.insert = "INSERT OR IGNORE INTO " + join + " (" + own + ", " + other + ") VALUES (?, ?)";
            joinSql.remove = "DELETE FROM " + join + " WHERE " + own + " = ? AND " + other + " = ?";
            joinSql.removeAll = "DELETE FROM " + join + " WHERE " + own + " = ?";
            const EntityDescription& destination = entities[mapping.destinationEntity];
            // Column 0 is the key of the owning row, column 1 the key of the destination, and its
            // attributes follow from column 2. The text ends without a WHERE clause, so run as it
            // stands it reads the whole join table. The owning key comes along so that rows of
            // several owners can be told apart.
            joinSql.prefetch = "SELECT J." + own + ", D.\"Z_PK\"";
            for (const AttributeDescription& attribute : destination.attributes) joinSql.prefetch += ", D." + quoteName(attribute.name);
            joinSql.prefetch += " FROM " + join + " AS J JOIN " + quoteName(destination.name) + " AS D ON D.\"Z_PK\" = J." + other;
            sql.joins.push_back(std::move(joinSql));
        }
    }
}

// Bit a of the mask stands for attribute a, and the text is built once for each entity and mask.
// Mask 5, binary 101, on attributes x, y and z gives SET "x" = ?, "z" = ?. The mask must select at
// least one attribute, since the SET list comes from it alone.
const std::string& SqliteStore::updateSql(std::size_t entity, std::uint64_t mask) {
    EntitySql& sql = entities_[entity];
    auto found = sql.updates.find(mask);
    if (found != sql.updates.end()) return found->second;
    const EntityDescription& description = model_->entities()[entity];
    std::string text = "UPDATE " + quoteName(description.name) + " SET ";
    bool first = true;
    for (std::size_t a = 0; a < description.attributes.size(); ++a) {
        if ((mask & (std::uint64_t{1} << a)) == 0) continue;
        text += (first ? "" : ", ") + quoteName(description.attributes[a].name) + " = ?";
        first = false;
    }
    // The key is the last parameter, after the selected attributes in model order: with mask 5 it
    // is parameter 3.
    text += " WHERE \"Z_PK\" = ?";
    return sql.updates.emplace(mask, std::move(text)).first->second;
}

}  // namespace platform::sqlite
