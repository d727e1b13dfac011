#pragma once
// A condition on the objects of one entity, for fetch requests: parsed from the predicate format
// the system writes ("problem == %@", "NOT (remoteID IN %@)",
// "SUBQUERY(tags, $t, ANY $t.tagText IN %@).@count > 0") or built in code. A predicate is an
// immutable value; copy and read it from any thread.
//
// It is checked against the entity only when a fetch compiles it to SQL: an unknown key or a
// value of the wrong type is then an Error of the fetch. Values always reach SQLite as bound
// parameters, never as SQL text.
//
// Semantics (those of the platform's predicates): `==` and `!=` treat nil as a value, so
// "x != 'a'" holds for an x without value; "x IN list" is false for an x without value (so
// "NOT (x IN list)" holds for it) and false for an empty list; Boolean attributes compare with
// true/false/YES/NO/1/0; ordering comparisons never hold for an attribute without value.
//
// Grammar: OR / ||, AND / &&, NOT / !, parentheses, TRUEPREDICATE, FALSEPREDICATE; comparisons
// `key op value` with op one of == = != <> < <= > >= => =< IN, an optional ANY before the key;
// values %@ (the next argument), nil / NULL, TRUE / YES, FALSE / NO, numbers, quoted strings
// ('…' or "…" with \ escapes), lists { v, … }; and SUBQUERY(relationship, $v, predicate on
// $v.key).@count op integer. Keywords are case-insensitive. Groups, NOT, SUBQUERY and lists
// nest at most `maximumNestingDepth` deep; a deeper format is a parse error, not a stack overflow.
#include "platform/foundation/Value.hpp"
#include "platform/store/StoreResult.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Predicate {
public:
    enum class Operator { equalTo, notEqualTo, in, lessThan, lessThanOrEqualTo, greaterThan, greaterThanOrEqualTo };

    // How deep parentheses, NOT, SUBQUERY and { } lists may nest in a parsed format. The formats
    // the system writes nest two or three deep; the bound keeps the parser's recursion (and the
    // compiler's, over the tree it builds) far inside any thread's stack.
    static constexpr int maximumNestingDepth = 100;

    // Parses `format`, taking one argument for each "%@" in order. A syntax error, too few or
    // too many arguments, or an argument that does not fit its place (a list for `==`, a scalar
    // for IN) is an Error.
    static StoreResult<Predicate> parse(std::string_view format, std::vector<Value> arguments = {});

    // `key op value`; a null value is nil, an Array value is the list of IN.
    static Predicate compare(std::string key, Operator op, Value value);
    // The AND / OR of `parts`; of no parts: true / false.
    static Predicate andOf(std::vector<Predicate> parts);
    static Predicate orOf(std::vector<Predicate> parts);
    static Predicate notOf(Predicate part);
    static Predicate constant(bool value);

    // The predicate as format text with the values written in, for logs and tests.
    std::string format() const;

    // The parsed tree, for the SQL compiler.
    struct Node;
    const Node& root() const { return *root_; }

private:
    explicit Predicate(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
    std::shared_ptr<const Node> root_;
};

struct Predicate::Node {
    enum class Kind { constant, comparison, negation, conjunction, disjunction, subqueryCount };

    Kind kind = Kind::constant;
    bool constantValue = true;

    // comparison: [variable.]keyPath op value. subqueryCount: keyPath names the relationship
    // (itself possibly "$outer.relationship"), `variable` is the subquery's variable, children[0]
    // its predicate, and the count compares with `value` (an integer).
    std::string keyVariable;               // "$t.tagText" -> "t"; empty for a plain key
    std::vector<std::string> keyPath;      // "tagText"
    std::string subqueryVariable;
    Operator op = Operator::equalTo;
    Value value;

    std::vector<std::shared_ptr<const Node>> children;
};

}  // namespace platform
