#pragma once
// Internal to the object store: turns a Predicate into an SQL condition on one entity's table.
// Values become bound parameters ("?", in the order of `bindings`); names come from the model,
// never from the format text. Every condition is two-valued (0 or 1, never NULL), so NOT keeps
// the predicate semantics. A list for IN is bound as one JSON text read by json_each, so any
// length works with a single parameter. Any thread (pure functions).
//
//   auto condition = compilePredicate(predicate, model, entityIndex, "T0");
//   sql += " WHERE " + condition->sql;   // then bind condition->bindings in order
#include "platform/foundation/Value.hpp"
#include "platform/store/ManagedObjectModel.hpp"
#include "platform/store/Predicate.hpp"
#include "platform/store/StoreResult.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::sqlite {

struct CompiledCondition {
    std::string sql;
    std::vector<Value> bindings;
};

// The condition for rows of `entity` whose table is reachable as `alias` (empty: unqualified).
StoreResult<CompiledCondition> compilePredicate(const Predicate& predicate, const ManagedObjectModel& model,
                                                std::size_t entity, const std::string& alias);

// The condition of a partial index: unqualified columns, no parameters, so only nil, Boolean,
// integer and text literals are accepted (no lists or subqueries). The texts come from the model.
StoreResult<std::string> compileIndexCondition(const Predicate& predicate, const std::vector<EntityDescription>& entities,
                                               std::size_t entity);

// `value` as a literal of an index condition ("1", "0", "42", "'text'"); nothing for a value that
// has no such form (nil, a double, a date, data, a text holding a NUL character).
std::optional<std::string> indexLiteral(const Value& value);

}  // namespace platform::sqlite
