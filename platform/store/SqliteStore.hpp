#pragma once
// Internal to the object store: one open SQLite store file laid out for a model. It creates the
// schema, migrates older layouts, hands out primary keys and keeps the SQL texts of the row
// operations. Layout: a table per entity ("Z_PK" INTEGER PRIMARY KEY and a column per
// attribute: text TEXT, Boolean and integer INTEGER, double and date REAL, data BLOB), a join
// table per many-to-many pair ("Z_SOURCE", "Z_TARGET", keyed both ways), "Z_IDX_…" indexes, and
// "Z_METADATA" with the model's version, hash and JSON (which later migrations compare with).
//
// Threads: one at a time: the thread that opens it, then the context's queue only.
#include "platform/store/ManagedObjectModel.hpp"
#include "platform/store/PersistentStoreCoordinator.hpp"
#include "platform/store/SqliteDatabase.hpp"
#include "platform/store/StoreResult.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::sqlite {

class SqliteStore {
public:
    static StoreResult<std::shared_ptr<SqliteStore>> open(const std::filesystem::path& path,
                                                          std::shared_ptr<const ManagedObjectModel> model,
                                                          PersistentStoreOptions options);

    Database& database() { return *database_; }
    const ManagedObjectModel& model() const { return *model_; }
    const std::filesystem::path& path() const { return path_; }

    // A key no row of the entity has had in this store.
    std::int64_t nextPrimaryKey(std::size_t entity) { return ++lastPrimaryKey_[entity]; }

    // INSERT of every column, the primary key first.
    const std::string& insertSql(std::size_t entity) const { return entities_[entity].insert; }
    // SELECT of every attribute column for "Z_PK" = ?.
    const std::string& selectRowSql(std::size_t entity) const { return entities_[entity].selectRow; }
    const std::string& deleteSql(std::size_t entity) const { return entities_[entity].remove; }
    // UPDATE of the attributes whose bits are set in `mask` (in attribute order), then "Z_PK" = ?.
    const std::string& updateSql(std::size_t entity, std::uint64_t mask);

    // From one entity's side of a relationship: the related keys of (own = ?); a pair
    // (own = ?, other = ?) added or removed; every pair of (own = ?) removed.
    const std::string& joinSelectSql(std::size_t entity, std::size_t relationship) const {
        return entities_[entity].joins[relationship].select;
    }
    const std::string& joinInsertSql(std::size_t entity, std::size_t relationship) const {
        return entities_[entity].joins[relationship].insert;
    }
    const std::string& joinDeleteSql(std::size_t entity, std::size_t relationship) const {
        return entities_[entity].joins[relationship].remove;
    }
    const std::string& joinDeleteAllSql(std::size_t entity, std::size_t relationship) const {
        return entities_[entity].joins[relationship].removeAll;
    }
    // Every pair of the relationship in one read: the own key, then the related row's "Z_PK" and
    // every attribute column of the related entity (in attribute order).
    const std::string& joinPrefetchSql(std::size_t entity, std::size_t relationship) const {
        return entities_[entity].joins[relationship].prefetch;
    }

private:
    struct JoinSql {
        std::string select, insert, remove, removeAll, prefetch;
    };
    struct EntitySql {
        std::string insert, selectRow, remove;
        std::vector<JoinSql> joins;
        std::map<std::uint64_t, std::string> updates;
    };

    SqliteStore() = default;
    void prepareSqlTexts();

    std::filesystem::path path_;
    std::shared_ptr<const ManagedObjectModel> model_;
    std::unique_ptr<Database> database_;
    std::vector<std::int64_t> lastPrimaryKey_;
    std::vector<EntitySql> entities_;
};

}  // namespace platform::sqlite
