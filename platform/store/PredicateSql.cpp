/*
 * Walks a predicate tree recursively and appends SQL text to one CompiledCondition, pushing each
 * bound value at the moment its "?" joins the text so the two orders agree. Both entry points
 * build a Compiler for a single run and differ in the mode and in whether a model is passed. Keys
 * find their table through a stack of subquery scopes, or the root entity when they carry no
 * variable. The first failure leaves its message in the compiler, every level returns false, and
 * run() turns the message into the error.
 */
#include "platform/store/PredicateSql.hpp"

#include "platform/store/SqliteDatabase.hpp"

#include <utility>

namespace platform::sqlite {

namespace {

using Node = Predicate::Node;
using Operator = Predicate::Operator;

// `query` binds values and may use IN and SUBQUERY; `indexCondition` writes each value into the
// text and refuses both.
enum class Mode { query, indexCondition };

// One SUBQUERY being compiled: its variable, the index of the entity it ranges over and the SQL
// alias of that entity's table.
struct Scope {
    std::string variable;
    std::size_t entity;
    std::string alias;
};

// Boolean, integer and real values are interchangeable for the three numeric attribute types, so 1
// fits a Boolean attribute, but the text '1' fits none of them. A null value fits no type, so
// callers must deal with nil first.
bool valueFits(AttributeType type, const Value& value) {
    switch (type) {
        case AttributeType::string: return value.kind() == Value::Kind::text;
        case AttributeType::boolean:
        case AttributeType::integer64:
        case AttributeType::real:
            return value.kind() == Value::Kind::boolean || value.kind() == Value::Kind::integer ||
                   value.kind() == Value::Kind::real;
        case AttributeType::date: return value.kind() == Value::Kind::date;
        case AttributeType::binaryData: return value.kind() == Value::Kind::data;
    }
    return false;
}

// Used for ordering comparisons and for counts. Equality on an attribute is written with IS / IS
// NOT instead, because "=" gives NULL when the column is NULL.
const char* sqlOperator(Operator op) {
    switch (op) {
        case Operator::lessThan: return "<";
        case Operator::lessThanOrEqualTo: return "<=";
        case Operator::greaterThan: return ">";
        case Operator::greaterThanOrEqualTo: return ">=";
        case Operator::equalTo: return "=";
        case Operator::notEqualTo: return "!=";
        case Operator::in: break;
    }
    return "=";
}

class Compiler {
public:
    Compiler(const std::vector<EntityDescription>& entities, const ManagedObjectModel* model, Mode mode)
        : entities_(entities), model_(model), mode_(mode) {}

    // `entity` must be a valid index into the entities. Text and bindings gathered before a
    // failure are dropped with `result`, so the methods below need not undo what they appended.
    StoreResult<CompiledCondition> run(const Node& root, std::size_t entity, const std::string& alias) {
        rootEntity_ = entity;
        rootAlias_ = alias;
        CompiledCondition result;
        if (!compile(root, result)) {
            return makeStoreError(StoreErrorCode::invalidPredicate,
                                  "The predicate cannot be used on entity " + entities_[entity].name + ": " + error_);
        }
        return result;
    }

private:
    // Keeps the first message, the one closest to the cause, and returns false so that a caller
    // can write `return fail(...)`.
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    std::string column(const std::string& alias, const std::string& name) const {
        return alias.empty() ? quoteName(name) : alias + "." + quoteName(name);
    }

    // Without an alias the key is qualified by the table name, unlike a plain column. It is also
    // used inside the counting subquery, where a bare "Z_PK" would mean the key of the joined
    // table instead of the outer row's.
    std::string rowKey(std::size_t entity, const std::string& alias) const {
        return alias.empty() ? quoteName(entities_[entity].name) + ".\"Z_PK\"" : alias + ".\"Z_PK\"";
    }

    // The entity and alias that a key path's variable (or the root, without one) refers to.
    bool resolveScope(const std::string& variable, std::size_t& entity, std::string& alias) {
        if (variable.empty()) {
            entity = rootEntity_;
            alias = rootAlias_;
            return true;
        }
        // Searched from the innermost scope outwards, so when nested subqueries both use $t, the
        // inner one hides the outer.
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            if (it->variable == variable) {
                entity = it->entity;
                alias = it->alias;
                return true;
            }
        }
        return fail("unknown variable $" + variable);
    }

    // Appends the condition for `node` to `out`. After a false return `out` may hold half a
    // condition and must not be used.
    bool compile(const Node& node, CompiledCondition& out) {
        switch (node.kind) {
            case Node::Kind::constant: out.sql += node.constantValue ? "1" : "0"; return true;
            case Node::Kind::negation:
                out.sql += "NOT (";
                if (!compile(*node.children[0], out)) return false;
                out.sql += ")";
                return true;
            case Node::Kind::conjunction:
            case Node::Kind::disjunction: {
                const bool isAnd = node.kind == Node::Kind::conjunction;
                // The neutral element of each operator: an AND with nothing to violate is 1, an OR
                // with nothing to satisfy is 0.
                if (node.children.empty()) {
                    out.sql += isAnd ? "1" : "0";
                    return true;
                }
                out.sql += "(";
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    if (i > 0) out.sql += isAnd ? " AND " : " OR ";
                    // Each part gets its own parentheses, so a part's operators cannot regroup
                    // with its neighbours: two equalities under AND become ((a IS ?) AND (b IS
                    // ?)).
                    out.sql += "(";
                    if (!compile(*node.children[i], out)) return false;
                    out.sql += ")";
                }
                out.sql += ")";
                return true;
            }
            case Node::Kind::comparison: return compileComparison(node, out);
            case Node::Kind::subqueryCount: return compileSubquery(node, out);
        }
        return fail("unknown predicate node");
    }

    bool compileComparison(const Node& node, CompiledCondition& out) {
        std::size_t entity = 0;
        std::string alias;
        if (!resolveScope(node.keyVariable, entity, alias)) return false;
        const EntityDescription& description = entities_[entity];
        std::string keyText;
        for (const std::string& part : node.keyPath) keyText += (keyText.empty() ? "" : ".") + part;
        if (node.keyPath.size() != 1) return fail("key path " + keyText + " is not supported (only an attribute of the entity)");
        std::optional<std::size_t> attributeIndex = description.attributeIndex(node.keyPath[0]);
        if (!attributeIndex) {
            // Only chooses the clearer message: the key exists but is a relationship, which has no
            // column to compare.
            if (description.relationshipIndex(node.keyPath[0])) {
                return fail("the to-many key " + keyText + " can only be compared through SUBQUERY");
            }
            return fail("keypath " + keyText + " not found in entity " + description.name);
        }
        const AttributeDescription& attribute = description.attributes[*attributeIndex];
        const std::string col = column(alias, attribute.name);
        const Value& value = node.value;

        // Must come before the list check below, which would reject the array that IN needs.
        if (node.op == Operator::in) return compileIn(attribute, col, value, out);
        if (value.kind() == Value::Kind::array || value.kind() == Value::Kind::dictionary) {
            return fail("a list can only be compared with IN (key " + keyText + ")");
        }
        // Decided before valueFits, which accepts no null. Nothing is bound here, since the test
        // for nil is part of the SQL text.
        if (value.isNull()) {
            if (node.op == Operator::equalTo) out.sql += col + " IS NULL";
            else if (node.op == Operator::notEqualTo) out.sql += col + " IS NOT NULL";
            else return fail("nil cannot be ordered against (key " + keyText + ")");
            return true;
        }
        if (!valueFits(attribute.type, value)) {
            return fail("the value for " + keyText + " is not of its type " + std::string(attributeTypeName(attribute.type)));
        }
        // The operand may already have pushed a binding, so its "?" has to be written before
        // anything else is compiled into `out`.
        std::string operand;
        if (!operandFor(entity, *attributeIndex, node.op, value, operand, out)) return false;
        switch (node.op) {
            // IS and IS NOT give 0 or 1 even for NULL: with no value in the column, `x == 'a'` is
            // 0 and `x != 'a'` is 1, where "=" and "!=" would both give NULL.
            case Operator::equalTo: out.sql += col + " IS " + operand; return true;
            case Operator::notEqualTo: out.sql += col + " IS NOT " + operand; return true;
            default:
                if (attribute.type == AttributeType::binaryData) return fail("binary data cannot be ordered (key " + keyText + ")");
                // Without the IS NOT NULL the comparison would be NULL for a missing value, and
                // NOT of it would stay NULL instead of becoming true.
                out.sql += "(" + col + " IS NOT NULL AND " + col + " " + sqlOperator(node.op) + " " + operand + ")";
                return true;
        }
    }

    // "?" with the value bound; the literal for an index condition, and for a query term that
    // one of the entity's index conditions holds as it stands.
    bool operandFor(std::size_t entity, std::size_t attribute, Operator op, const Value& value, std::string& operand,
                    CompiledCondition& out) {
        if (mode_ == Mode::query) {
            // With the literal written out, the term reads like the one in the partial index's
            // condition, so SQLite can see that the index applies while preparing the statement,
            // before any value is bound. Values without a literal form, such as dates, fall
            // through to a binding.
            if (model_ != nullptr && !model_->entities()[entity].indexes.empty()) {
                std::optional<std::string> literal = indexLiteral(value);
                if (literal && model_->isIndexConditionTerm(entity, attribute, op, *literal)) {
                    // The literal is the model's own text, equal to the value: nothing from the
                    // value reaches the SQL.
                    operand = std::move(*literal);
                    return true;
                }
            }
            out.bindings.push_back(value);
            operand = "?";
            return true;
        }
        // SQLite allows no parameters in a partial index's WHERE, so a value without a literal
        // form is an error here instead of a binding.
        std::optional<std::string> literal = indexLiteral(value);
        if (!literal) return fail("an index condition accepts only nil, Boolean, integer and text values (without NUL)");
        operand = std::move(*literal);
        return true;
    }

    bool compileIn(const AttributeDescription& attribute, const std::string& col, const Value& value, CompiledCondition& out) {
        const Value::Array* items = value.arrayIf();
        if (items == nullptr) return fail("IN needs a list (key " + attribute.name + ")");
        // The list is read through a subquery with a parameter, and SQLite permits neither in a
        // partial index.
        if (mode_ == Mode::indexCondition) return fail("an index condition cannot use IN");
        if (attribute.type == AttributeType::binaryData) return fail("binary data cannot be compared with IN (key " + attribute.name + ")");
        bool hasNull = false;
        Value::Array values;
        values.reserve(items->size());
        // Nil items are taken out because a NULL in the list would make SQL's IN give NULL, not 0,
        // for a value that is not found. They return below as an IS NULL test.
        for (const Value& item : *items) {
            if (item.isNull()) {
                hasNull = true;
                continue;
            }
            if (!valueFits(attribute.type, item)) {
                return fail("a list item for " + attribute.name + " is not of its type " +
                            std::string(attributeTypeName(attribute.type)));
            }
            values.push_back(item);
        }
        // No items are left to look up: {nil} becomes "col IS NULL", and an empty list becomes 0,
        // so NOT around it holds for every row.
        if (values.empty()) {
            out.sql += hasNull ? col + " IS NULL" : "0";
            return true;
        }
        // The whole list is one bound parameter, read back item by item with its exact bytes.
        std::string membership = col + " IN (SELECT value FROM " + std::string(listTableFunction) + "(?))";
        out.bindings.push_back(Value(std::move(values)));
        // Plain SQL IN is NULL for a NULL column; the predicate wants false (or true when the
        // list holds nil), so the NULL case is decided explicitly.
        if (hasNull) out.sql += "(" + col + " IS NULL OR " + membership + ")";
        else out.sql += "(" + col + " IS NOT NULL AND " + membership + ")";
        return true;
    }

    bool compileSubquery(const Node& node, CompiledCondition& out) {
        if (mode_ == Mode::indexCondition || model_ == nullptr) return fail("an index condition cannot use SUBQUERY");
        std::size_t entity = 0;
        std::string alias;
        if (!resolveScope(node.keyVariable, entity, alias)) return false;
        const EntityDescription& description = entities_[entity];
        if (node.keyPath.size() != 1) return fail("SUBQUERY needs a relationship of the entity");
        std::optional<std::size_t> relationship = description.relationshipIndex(node.keyPath[0]);
        if (!relationship) return fail("relationship " + node.keyPath[0] + " not found in entity " + description.name);
        const RelationshipMapping& mapping = model_->relationshipMapping(entity, *relationship);
        // The counter only grows, so nested and sibling subqueries get different aliases. It
        // starts with J1 and T1, which stays clear of a root alias such as T0.
        const std::string n = std::to_string(++aliasCounter_);
        const std::string join = "J" + n;
        const std::string target = "T" + n;
        // Each join table row pairs an owner's key in `ownColumn` with a related object's key in
        // `otherColumn`; the join brings in the related row so the inner predicate can test its
        // attributes.
        const std::string from = quoteName(mapping.joinTable) + " AS " + join + " JOIN " +
                                 quoteName(entities_[mapping.destinationEntity].name) + " AS " + target + " ON " + target +
                                 ".\"Z_PK\" = " + join + "." + quoteName(mapping.otherColumn);

        std::optional<std::int64_t> count = node.value.asInteger();
        if (!count) return fail("@count compares with an integer");
        const Operator op = node.op;
        // Counts that only ask whether a match exists: > 0, >= 1 and != 0, with the opposites ==
        // 0, < 1 and <= 0 below. Anything else, such as >= 2, needs the real count.
        const bool exists = (op == Operator::greaterThan && *count == 0) ||
                            (op == Operator::greaterThanOrEqualTo && *count == 1) ||
                            (op == Operator::notEqualTo && *count == 0);
        const bool notExists = (op == Operator::equalTo && *count == 0) || (op == Operator::lessThan && *count == 1) ||
                               (op == Operator::lessThanOrEqualTo && *count == 0);

        // Pushed only after the relationship's own key was resolved, so "$o.items" refers to the
        // outer variable. The scope is popped before the result is checked, which keeps the stack
        // balanced on failure too.
        scopes_.push_back(Scope{node.subqueryVariable, mapping.destinationEntity, target});
        // Compiled apart because its text belongs in the middle of SQL that is written later; its
        // bindings are appended once that text is in place.
        CompiledCondition inner;
        bool compiled = compile(*node.children[0], inner);
        scopes_.pop_back();
        if (!compiled) return false;

        if (exists || notExists) {
            // Membership of the row key lets SQLite run the subquery once and look rows up by key.
            out.sql += rowKey(entity, alias) + (notExists ? " NOT IN " : " IN ") + "(SELECT " + join + "." +
                       quoteName(mapping.ownColumn) + " FROM " + from + " WHERE " + inner.sql + ")";
            for (Value& binding : inner.bindings) out.bindings.push_back(std::move(binding));
            return true;
        }
        // Counts the matches of each outer row through the reference to its key. For `@count >= 2`
        // the text ends in ">= ?" with 2 bound; that "?" follows those of the inner condition, so
        // its value is pushed last.
        out.sql += "((SELECT count(*) FROM " + from + " WHERE " + join + "." + quoteName(mapping.ownColumn) + " = " +
                   rowKey(entity, alias) + " AND (" + inner.sql + ")) " + sqlOperator(op) + " ?)";
        for (Value& binding : inner.bindings) out.bindings.push_back(std::move(binding));
        out.bindings.push_back(Value(*count));
        return true;
    }

    // Borrowed, as is the model: both must outlive the compiler. The model is null for an index
    // condition.
    const std::vector<EntityDescription>& entities_;
    const ManagedObjectModel* model_;
    Mode mode_;
    std::size_t rootEntity_ = 0;
    std::string rootAlias_;
    std::vector<Scope> scopes_;
    int aliasCounter_ = 0;
    std::string error_;
};

}  // namespace

// The literals of index conditions and those of query terms both come from here, so equal values
// give identical text and can be matched as strings.
std::optional<std::string> indexLiteral(const Value& value) {
    if (auto flag = value.asBool(); flag && value.kind() == Value::Kind::boolean) return std::string(*flag ? "1" : "0");
    if (value.kind() == Value::Kind::integer) return std::to_string(*value.asInteger());
    if (const std::string* text = value.stringIf()) {
        // SQLite reads a statement's text as ending at the first NUL, which would cut the literal
        // short.
        if (text->find('\0') != std::string::npos) return std::nullopt;
        std::string literal = "'";
        for (char c : *text) {
            // A quote inside the text is doubled so that it does not end the literal: it's becomes
            // 'it''s'.
            if (c == '\'') literal.push_back('\'');
            literal.push_back(c);
        }
        literal.push_back('\'');
        return literal;
    }
    return std::nullopt;
}

StoreResult<CompiledCondition> compilePredicate(const Predicate& predicate, const ManagedObjectModel& model,
                                                std::size_t entity, const std::string& alias) {
    Compiler compiler(model.entities(), &model, Mode::query);
    return compiler.run(predicate.root(), entity, alias);
}

StoreResult<std::string> compileIndexCondition(const Predicate& predicate, const std::vector<EntityDescription>& entities,
                                               std::size_t entity) {
    // The empty alias yields unqualified column names. Returning only the SQL loses nothing,
    // because this mode adds no bindings.
    Compiler compiler(entities, nullptr, Mode::indexCondition);
    StoreResult<CompiledCondition> result = compiler.run(predicate.root(), entity, "");
    if (!result) return result.error();
    return std::move(result->sql);
}

}  // namespace platform::sqlite
