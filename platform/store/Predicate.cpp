/*
 * Turns predicate format text into a tree of read-only nodes and prints such a tree back as text.
 * `Parser` first splits the whole text into tokens, then descends from OR through AND and NOT to
 * comparisons and subqueries, taking `%@` arguments in the order they appear. The first failure
 * ends the parse: a null node, an empty optional or false carries it up to `run`, which makes the
 * Error. The static makers build nodes without any text, and `format` prints trees from either
 * source.
 */
#include "platform/store/Predicate.hpp"

#include <cctype>
#include <functional>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace platform {

namespace {

using NodePtr = std::shared_ptr<const Predicate::Node>;
using Node = Predicate::Node;

// Keywords such as AND, IN or nil have no kind of their own: they arrive as `identifier`, and the
// parser recognises them by where they stand. `atCount` stands for the whole of `@count`.
enum class TokenKind { end, identifier, variable, argument, string, integer, real, punctuation, op, atCount };

// `kind` decides which of the value fields counts. `offset` is the byte position of the token's
// first character, kept for error messages; the end token carries the length of the format.
struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;  // identifier/variable name, string contents, punctuation or operator spelling
    std::int64_t integer = 0;
    double real = 0;
    std::size_t offset = 0;
};

// The cast is needed because the <cctype> functions are undefined for negative values other than
// EOF, and a byte above 127 can be negative as a plain char.
bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Case does not matter in the format, but `keyword` must be passed in upper case, since only the
// token's text is raised. A quoted 'and' is a string token and so does not match.
bool isKeyword(const Token& token, std::string_view keyword) {
    return token.kind == TokenKind::identifier && upper(token.text) == keyword;
}

// A recursive-descent parser with one method for each level of binding, the loosest first. It
// serves for a single `run`, because the position, the tokens and the argument count are not
// reset. `format_` is a view, so the text must outlive the parser.
class Parser {
public:
    Parser(std::string_view format, std::vector<Value> arguments) : format_(format), arguments_(std::move(arguments)) {}

    // `wrap` makes the Predicate from the root; `Predicate::parse` passes a lambda written inside
    // the member, which therefore has the class's access. Text left over after a complete
    // predicate is an error: `a == 1 b` stops at offset 7.
    StoreResult<Predicate> run(const std::function<Predicate(NodePtr)>& wrap) {
        if (!tokenize()) return fail();
        NodePtr root = parseOr();
        if (!root) return fail();
        if (peek().kind != TokenKind::end) {
            setError("unexpected text at offset " + std::to_string(peek().offset));
            return fail();
        }
        // Too few arguments already fail in `parseValue`, so a difference here means too many: `a
        // == %@` with two values ends with 1 taken and 2 given.
        if (nextArgument_ != arguments_.size()) {
            setError("the format takes " + std::to_string(nextArgument_) + " arguments but " +
                     std::to_string(arguments_.size()) + " were given");
            return fail();
        }
        return wrap(root);
    }

private:
    Error fail() const {
        return makeStoreError(StoreErrorCode::invalidPredicate,
                              "Unable to parse the predicate format \"" + std::string(format_) + "\": " + error_);
    }
    // Keeps the first message only, so a later report on the way out cannot replace the one
    // nearest the cause.
    void setError(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }

    // Each branch moves `i` past its own token, which is what keeps the loop going forward. The
    // list is closed by one end token, which `peek` and `take` rely on. `a != 'x'` gives
    // identifier, op, string, end.
    bool tokenize() {
        std::size_t i = 0;
        const std::size_t n = format_.size();
        while (i < n) {
            char c = format_[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            Token token;
            token.offset = i;
            if (isIdentifierStart(c)) {
                std::size_t start = i;
                while (i < n && isIdentifierPart(format_[i])) ++i;
                token.kind = TokenKind::identifier;
                token.text = std::string(format_.substr(start, i - start));
            } else if (c == '$') {
                // Stepping over the `$` first leaves the bare name in `text` and lets an empty
                // name show as `i == start`.
                std::size_t start = ++i;
                while (i < n && isIdentifierPart(format_[i])) ++i;
                if (i == start) {
                    setError("a variable name must follow '$' at offset " + std::to_string(token.offset));
                    return false;
                }
                token.kind = TokenKind::variable;
                token.text = std::string(format_.substr(start, i - start));
            } else if (c == '%') {
                if (i + 1 < n && format_[i + 1] == '@') {
                    token.kind = TokenKind::argument;
                    i += 2;
                } else {
                    setError("only %@ is accepted as an argument, at offset " + std::to_string(i));
                    return false;
                }
            } else if (c == '@') {
                std::size_t start = ++i;
                while (i < n && isIdentifierPart(format_[i])) ++i;
                // The whole word is compared, so `@counter` is refused and not read as `@count`
                // with something after it.
                if (format_.substr(start, i - start) != "count") {
                    setError("only @count is accepted, at offset " + std::to_string(token.offset));
                    return false;
                }
                token.kind = TokenKind::atCount;
            } else if (c == '\'' || c == '"') {
                if (!readString(i, token)) return false;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '-' && i + 1 < n && std::isdigit(static_cast<unsigned char>(format_[i + 1])))) {
                // A minus sign belongs to the number only when a digit follows it directly. There
                // is no subtraction, so `- 5` ends in the unexpected-character error.
                if (!readNumber(i, token)) return false;
            } else if (c == '(' || c == ')' || c == '{' || c == '}' || c == ',' || c == '.') {
                token.kind = TokenKind::punctuation;
                token.text = std::string(1, c);
                ++i;
            } else {
                // The first match wins, so two-character spellings must come before the
                // one-character ones they begin with: with `<` ahead of `<=`, the text `<=` would
                // split into `<` and `=`.
                static constexpr std::string_view operators[] = {"==", "!=", "<>", "<=", ">=", "=>", "=<", "&&", "||",
                                                                 "=",  "<",  ">",  "!"};
                bool matched = false;
                for (std::string_view spelling : operators) {
                    if (format_.substr(i, spelling.size()) == spelling) {
                        token.kind = TokenKind::op;
                        token.text = std::string(spelling);
                        i += spelling.size();
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    setError("unexpected character at offset " + std::to_string(i));
                    return false;
                }
            }
            tokens_.push_back(std::move(token));
        }
        Token end;
        end.offset = n;
        tokens_.push_back(end);
        return true;
    }

    // Starts on the opening quote and, on success, leaves `i` just after the closing one. The
    // other kind of quote may stand inside as it is; the string's own kind needs a backslash, so
    // `'it\'s'` gives it's.
    bool readString(std::size_t& i, Token& token) {
        const char quote = format_[i++];
        std::string text;
        while (i < format_.size() && format_[i] != quote) {
            char c = format_[i++];
            if (c != '\\') {
                text.push_back(c);
                continue;
            }
            // A backslash at the very end has nothing to escape; the check after the loop then
            // reports the string as unterminated.
            if (i >= format_.size()) break;
            char escaped = format_[i++];
            switch (escaped) {
                case 'n': text.push_back('\n'); break;
                case 't': text.push_back('\t'); break;
                case 'r': text.push_back('\r'); break;
                case '0': text.push_back('\0'); break;
                default: text.push_back(escaped); break;  // \\ \' \" and any other character as itself
            }
        }
        if (i >= format_.size()) {
            setError("unterminated string starting at offset " + std::to_string(token.offset));
            return false;
        }
        ++i;  // closing quote
        token.kind = TokenKind::string;
        token.text = std::move(text);
        return true;
    }

    // Collects the longest run that looks like a number and lets the conversion judge it. `42`
    // becomes an integer and `1e3` the real 1000, while `1.2.3` is collected whole, converts only
    // as far as `1.2` and is rejected.
    bool readNumber(std::size_t& i, Token& token) {
        std::size_t start = i;
        if (format_[i] == '-') ++i;
        bool isReal = false;
        while (i < format_.size()) {
            char c = format_[i];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '.' && i + 1 < format_.size() && std::isdigit(static_cast<unsigned char>(format_[i + 1]))) {
                // Reached only with a digit after the point; in `1.` the point stays behind as a
                // punctuation token.
                isReal = true;
                ++i;
            } else if ((c == 'e' || c == 'E') && i + 1 < format_.size()) {
                isReal = true;
                ++i;
                // The branch is entered only when a character follows the `e`, so this read stays
                // inside the format.
                if (format_[i] == '+' || format_[i] == '-') ++i;
            } else {
                break;
            }
        }
        std::string_view text = format_.substr(start, i - start);
        if (!isReal) {
            // An integer too large for 64 bits is not refused: 9223372036854775808, one above the
            // largest, fails this conversion and goes on to become a real.
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), token.integer);
            if (ec == std::errc() && end == text.data() + text.size()) {
                token.kind = TokenKind::integer;
                return true;
            }
        }
        // strtod needs a terminated text; from_chars for double is not in every library version.
        std::string copy(text);
        char* end = nullptr;
        token.real = std::strtod(copy.c_str(), &end);
        // The first test catches text that strtod did not use up, the second a number too large
        // for a double, such as `1e999`, which it turns into infinity.
        if (end != copy.c_str() + copy.size() || !std::isfinite(token.real)) {
            setError("invalid number at offset " + std::to_string(start));
            return false;
        }
        token.kind = TokenKind::real;
        return true;
    }

    // Looking beyond the last token gives the end token, so callers need no bounds check of their
    // own.
    const Token& peek(std::size_t ahead = 0) const {
        std::size_t index = position_ + ahead;
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }
    // The end token is never passed, so taking it again returns it again. The reference stays
    // valid after the position moves on, because `tokens_` does not change once tokenizing is
    // done.
    const Token& take() {
        const Token& token = peek();
        if (position_ < tokens_.size() - 1) ++position_;
        return token;
    }
    bool takePunctuation(std::string_view text) {
        if (peek().kind == TokenKind::punctuation && peek().text == text) {
            take();
            return true;
        }
        return false;
    }
    bool expectPunctuation(std::string_view text) {
        if (takePunctuation(text)) return true;
        setError("expected '" + std::string(text) + "' at offset " + std::to_string(peek().offset));
        return false;
    }

    // Counts one more level of nesting for as long as it lives; false (with the parse error set)
    // once the format nests deeper than the limit.
    class Nesting {
    public:
        explicit Nesting(Parser& parser) : parser_(parser) { ++parser_.depth_; }
        ~Nesting() { --parser_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        // The constructor has already counted this level, so exactly `maximumNestingDepth` levels
        // pass. Parentheses, NOT, SUBQUERY and lists each open one, which bounds the recursion of
        // the parser and the depth of the trees it builds.
        bool allowed() {
            if (parser_.depth_ <= Predicate::maximumNestingDepth) return true;
            parser_.setError("the format nests deeper than " + std::to_string(Predicate::maximumNestingDepth) +
                             " levels, at offset " + std::to_string(parser_.peek().offset));
            return false;
        }

    private:
        Parser& parser_;
    };

    static NodePtr makeCompound(Node::Kind kind, std::vector<NodePtr> children) {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->children = std::move(children);
        return node;
    }

    // A chain becomes one flat node: `a == 1 OR b == 2 OR c == 3` gives a disjunction with three
    // children and uses no nesting level. A single part is returned as it is, without a group
    // around it.
    NodePtr parseOr() {
        NodePtr first = parseAnd();
        if (!first) return nullptr;
        std::vector<NodePtr> parts{first};
        while (isKeyword(peek(), "OR") || (peek().kind == TokenKind::op && peek().text == "||")) {
            take();
            NodePtr next = parseAnd();
            if (!next) return nullptr;
            parts.push_back(next);
        }
        return parts.size() == 1 ? first : makeCompound(Node::Kind::disjunction, std::move(parts));
    }

    // Taking its operands from `parseNot` and serving as the operand of `parseOr` makes AND bind
    // tighter than OR: `a == 1 OR b == 2 AND c == 3` is read as `a == 1 OR (b == 2 AND c == 3)`.
    NodePtr parseAnd() {
        NodePtr first = parseNot();
        if (!first) return nullptr;
        std::vector<NodePtr> parts{first};
        while (isKeyword(peek(), "AND") || (peek().kind == TokenKind::op && peek().text == "&&")) {
            take();
            NodePtr next = parseNot();
            if (!next) return nullptr;
            parts.push_back(next);
        }
        return parts.size() == 1 ? first : makeCompound(Node::Kind::conjunction, std::move(parts));
    }

    // NOT covers only the next primary, so `NOT a == 1 AND b == 2` negates the first comparison
    // alone. Repeated NOTs recurse, one level each, so a long row of `!` meets the nesting limit
    // too.
    NodePtr parseNot() {
        if (isKeyword(peek(), "NOT") || (peek().kind == TokenKind::op && peek().text == "!")) {
            take();
            Nesting nesting(*this);
            if (!nesting.allowed()) return nullptr;
            NodePtr inner = parseNot();
            if (!inner) return nullptr;
            return makeCompound(Node::Kind::negation, {inner});
        }
        return parsePrimary();
    }

    // Parentheses leave no node behind; they only start again at the loosest level. A word that is
    // none of the keywords tested here falls through and is read as the key of a comparison.
    NodePtr parsePrimary() {
        if (takePunctuation("(")) {
            Nesting nesting(*this);
            if (!nesting.allowed()) return nullptr;
            NodePtr inner = parseOr();
            if (!inner || !expectPunctuation(")")) return nullptr;
            return inner;
        }
        if (isKeyword(peek(), "TRUEPREDICATE") || isKeyword(peek(), "FALSEPREDICATE")) {
            auto node = std::make_shared<Node>();
            node->kind = Node::Kind::constant;
            // The test above lets just two words through, so a word other than TRUEPREDICATE means
            // false.
            node->constantValue = isKeyword(take(), "TRUEPREDICATE");
            return node;
        }
        if (isKeyword(peek(), "SUBQUERY")) return parseSubquery();
        return parseComparison();
    }

    // [$variable.]key[.key…]
    bool parseKeyPath(std::string& variable, std::vector<std::string>& path) {
        // `$t.owner.name` gives the variable `t` and the path [owner, name]; without a `$` the
        // variable is left untouched. Keys are appended, so `path` must come in empty. A variable
        // with no key after it is an error.
        if (peek().kind == TokenKind::variable) {
            variable = take().text;
            if (!expectPunctuation(".")) return false;
        }
        if (peek().kind != TokenKind::identifier) {
            setError("expected a key at offset " + std::to_string(peek().offset));
            return false;
        }
        path.push_back(take().text);
        // The second look ahead leaves a dot alone unless a key follows, so whatever the caller
        // expects next decides whether that dot is an error.
        while (peek().kind == TokenKind::punctuation && peek().text == "." && peek(1).kind == TokenKind::identifier) {
            take();
            path.push_back(take().text);
        }
        return true;
    }

    // Several spellings lead to one operator, which is why `a = 1` is printed back as `a == 1`.
    // The tokens `!`, `&&` and `||` have kind `op` too, but they are not in the table and end in
    // the error.
    std::optional<Predicate::Operator> parseOperator() {
        const Token& token = peek();
        if (isKeyword(token, "IN")) {
            take();
            return Predicate::Operator::in;
        }
        if (token.kind == TokenKind::op) {
            using Op = Predicate::Operator;
            static const std::pair<std::string_view, Op> table[] = {
                {"==", Op::equalTo},          {"=", Op::equalTo},
                {"!=", Op::notEqualTo},       {"<>", Op::notEqualTo},
                {"<", Op::lessThan},          {"<=", Op::lessThanOrEqualTo},
                {"=<", Op::lessThanOrEqualTo}, {">", Op::greaterThan},
                {">=", Op::greaterThanOrEqualTo}, {"=>", Op::greaterThanOrEqualTo},
            };
            for (const auto& [spelling, op] : table) {
                if (token.text == spelling) {
                    take();
                    return op;
                }
            }
        }
        setError("expected a comparison operator at offset " + std::to_string(token.offset));
        return std::nullopt;
    }

    // A literal, nil, %@ or { … } list.
    std::optional<Value> parseValue() {
        const Token& token = peek();
        switch (token.kind) {
            case TokenKind::argument:
                take();
                // Arguments are matched by position, left to right, inside lists and subqueries as
                // well. One argument may be a whole list, as in `a IN %@`.
                if (nextArgument_ >= arguments_.size()) {
                    setError("the format takes more arguments than the " + std::to_string(arguments_.size()) + " given");
                    return std::nullopt;
                }
                return arguments_[nextArgument_++];
            case TokenKind::string: return Value(take().text);
            case TokenKind::integer: return Value(take().integer);
            case TokenKind::real: return Value(take().real);
            case TokenKind::identifier: {
                std::string word = upper(token.text);
                if (word == "NIL" || word == "NULL") {
                    take();
                    return Value();
                }
                if (word == "TRUE" || word == "YES") {
                    take();
                    return Value(true);
                }
                if (word == "FALSE" || word == "NO") {
                    take();
                    return Value(false);
                }
                // Any other word is not a value, so a key cannot stand on the right: `a == b` ends
                // in the error below.
                break;
            }
            case TokenKind::punctuation:
                if (token.text == "{") {
                    take();
                    // Items are read by calling this method again, so braces inside braces must
                    // count as levels. A list within a list gets through here and is refused by
                    // `checkValueFits` once the comparison has its value.
                    Nesting nesting(*this);
                    if (!nesting.allowed()) return std::nullopt;
                    Value::Array items;
                    if (!takePunctuation("}")) {
                        // `{}` is an empty list, but a comma must be followed by another value, so
                        // `{1, }` is an error.
                        for (;;) {
                            std::optional<Value> item = parseValue();
                            if (!item) return std::nullopt;
                            items.push_back(std::move(*item));
                            if (takePunctuation("}")) break;
                            if (!expectPunctuation(",")) return std::nullopt;
                        }
                    }
                    return Value(std::move(items));
                }
                break;
            default: break;
        }
        setError("expected a value at offset " + std::to_string(token.offset));
        return std::nullopt;
    }

    // The check runs on the finished value because `%@` can bring in a kind that no literal has,
    // such as a dictionary. IN and a list need each other: `a IN 3` and `a == {1}` both fail. A
    // nil inside a list is accepted.
    bool checkValueFits(Predicate::Operator op, const Value& value, std::size_t offset) {
        const bool isList = value.kind() == Value::Kind::array;
        if (value.kind() == Value::Kind::dictionary) {
            setError("a dictionary cannot be compared, at offset " + std::to_string(offset));
            return false;
        }
        if (op == Predicate::Operator::in) {
            if (!isList) {
                setError("IN needs a list, at offset " + std::to_string(offset));
                return false;
            }
            for (const Value& item : *value.arrayIf()) {
                if (item.kind() == Value::Kind::array || item.kind() == Value::Kind::dictionary) {
                    setError("a list for IN holds plain values only, at offset " + std::to_string(offset));
                    return false;
                }
            }
        } else if (isList) {
            setError("a list can only follow IN, at offset " + std::to_string(offset));
            return false;
        }
        return true;
    }

    // The key stands on the left and the value on the right; `3 < a` fails because a number is not
    // a key.
    NodePtr parseComparison() {
        if (isKeyword(peek(), "ANY") || isKeyword(peek(), "SOME")) take();  // a no-op on to-one key paths
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::comparison;
        if (!parseKeyPath(node->keyVariable, node->keyPath)) return nullptr;
        std::optional<Predicate::Operator> op = parseOperator();
        if (!op) return nullptr;
        node->op = *op;
        // Read before `parseValue` moves on, so that a message about the value points to where it
        // starts.
        std::size_t offset = peek().offset;
        std::optional<Value> value = parseValue();
        if (!value || !checkValueFits(*op, *value, offset)) return nullptr;
        node->value = std::move(*value);
        return node;
    }

    // SUBQUERY(relationship, $v, predicate).@count op integer
    NodePtr parseSubquery() {
        take();
        Nesting nesting(*this);
        if (!nesting.allowed()) return nullptr;
        // `SUBQUERY(tags, $t, $t.name == 'x').@count > 0` fills one node: the key path is [tags],
        // the subquery variable `t`, the comparison on `$t.name` becomes the single child, and
        // `op` and `value` hold `>` and 0.
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::subqueryCount;
        if (!expectPunctuation("(")) return nullptr;
        if (!parseKeyPath(node->keyVariable, node->keyPath) || !expectPunctuation(",")) return nullptr;
        if (peek().kind != TokenKind::variable) {
            setError("expected the subquery's $variable at offset " + std::to_string(peek().offset));
            return nullptr;
        }
        node->subqueryVariable = take().text;
        if (!expectPunctuation(",")) return nullptr;
        NodePtr inner = parseOr();
        if (!inner || !expectPunctuation(")") || !expectPunctuation(".")) return nullptr;
        if (peek().kind != TokenKind::atCount) {
            setError("expected .@count after SUBQUERY(...) at offset " + std::to_string(peek().offset));
            return nullptr;
        }
        take();
        std::optional<Predicate::Operator> op = parseOperator();
        if (!op) return nullptr;
        if (*op == Predicate::Operator::in) {
            setError("@count compares with a number, not IN");
            return nullptr;
        }
        node->op = *op;
        std::size_t offset = peek().offset;
        std::optional<Value> count = parseValue();
        if (!count) return nullptr;
        if (!count->asInteger()) {
            setError("@count compares with an integer, at offset " + std::to_string(offset));
            return nullptr;
        }
        node->value = std::move(*count);
        node->children.push_back(inner);
        return node;
    }

    std::string_view format_;
    std::vector<Value> arguments_;
    // The number of arguments used so far, and so the index of the next one.
    std::size_t nextArgument_ = 0;
    std::vector<Token> tokens_;
    std::size_t position_ = 0;
    // Levels open at this moment; changed only by `Nesting`, so early returns cannot leave it
    // raised.
    int depth_ = 0;
    std::string error_;
};

// Escapes just the double quote and the backslash. A newline or another control character goes out
// as it is, and `readString` accepts it in that form.
void appendQuoted(std::string& out, const std::string& text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendValue(std::string& out, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::null: out += "nil"; break;
        case Value::Kind::boolean: out += *value.asBool() ? "YES" : "NO"; break;
        case Value::Kind::integer: out += std::to_string(*value.asInteger()); break;
        // Seventeen significant digits tell any two doubles apart, so 0.1 prints as
        // 0.10000000000000001. The longest such text, with sign and a three-digit exponent, has 24
        // characters and fits the buffer.
        case Value::Kind::real: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", *value.asDouble());
            out += buffer;
            break;
        }
        case Value::Kind::text: appendQuoted(out, *value.stringIf()); break;
        // The format has no date literal: a date comes in through `%@` or `compare`, and this text
        // is for reading. With 24 characters for the number it is at most 40 long.
        case Value::Kind::date: {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "CAST(%.17g, \"NSDate\")", value.asDate()->timeIntervalSince1970);
            out += buffer;
            break;
        }
        case Value::Kind::data: out += "<" + std::to_string(value.dataIf()->size()) + " bytes>"; break;
        case Value::Kind::array: {
            out += "{";
            bool first = true;
            for (const Value& item : *value.arrayIf()) {
                if (!first) out += ", ";
                first = false;
                appendValue(out, item);
            }
            out += "}";
            break;
        }
        case Value::Kind::dictionary: out += "<dictionary>"; break;
    }
}

const char* operatorText(Predicate::Operator op) {
    switch (op) {
        case Predicate::Operator::equalTo: return "==";
        case Predicate::Operator::notEqualTo: return "!=";
        case Predicate::Operator::in: return "IN";
        case Predicate::Operator::lessThan: return "<";
        case Predicate::Operator::lessThanOrEqualTo: return "<=";
        case Predicate::Operator::greaterThan: return ">";
        case Predicate::Operator::greaterThanOrEqualTo: return ">=";
    }
    // Reached only for a value outside the enum, since the switch returns for each operator it
    // lists.
    return "?";
}

void appendKeyPath(std::string& out, const Node& node) {
    if (!node.keyVariable.empty()) out += "$" + node.keyVariable + ".";
    for (std::size_t i = 0; i < node.keyPath.size(); ++i) {
        if (i > 0) out += ".";
        out += node.keyPath[i];
    }
}

// `nested` asks for parentheses around an AND or OR group, so that the printed text keeps the
// grouping of the tree: a disjunction of `a == 1` and a conjunction prints as `a == 1 OR (b == 2
// AND c == 3)`. The root and the inside of a SUBQUERY need none, as nothing there binds to the
// group.
void appendNode(std::string& out, const Node& node, bool nested) {
    switch (node.kind) {
        case Node::Kind::constant: out += node.constantValue ? "TRUEPREDICATE" : "FALSEPREDICATE"; break;
        case Node::Kind::comparison:
            appendKeyPath(out, node);
            out += " ";
            out += operatorText(node.op);
            out += " ";
            appendValue(out, node.value);
            break;
        case Node::Kind::negation:
            out += "NOT ";
            // NOT binds tighter than AND and OR, so a group below it must keep its parentheses;
            // without them only its first part would be negated.
            appendNode(out, *node.children[0], true);
            break;
        case Node::Kind::conjunction:
        case Node::Kind::disjunction: {
            // `andOf` and `orOf` given no parts make such a node. An AND of nothing holds and an
            // OR of nothing does not, so the matching constant is printed, where joining no
            // children would print nothing.
            if (node.children.empty()) {
                out += node.kind == Node::Kind::conjunction ? "TRUEPREDICATE" : "FALSEPREDICATE";
                break;
            }
            if (nested) out += "(";
            const char* joiner = node.kind == Node::Kind::conjunction ? " AND " : " OR ";
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                if (i > 0) out += joiner;
                appendNode(out, *node.children[i], true);
            }
            if (nested) out += ")";
            break;
        }
        case Node::Kind::subqueryCount:
            out += "SUBQUERY(";
            appendKeyPath(out, node);
            out += ", $" + node.subqueryVariable + ", ";
            appendNode(out, *node.children[0], false);
            out += ").@count ";
            out += operatorText(node.op);
            out += " ";
            appendValue(out, node.value);
            break;
    }
}

}  // namespace

// Keys and literals are copied out of `format`, so the text need only live for the length of this
// call.
StoreResult<Predicate> Predicate::parse(std::string_view format, std::vector<Value> arguments) {
    Parser parser(format, std::move(arguments));
    return parser.run([](NodePtr root) { return Predicate(std::move(root)); });
}

// The key becomes a single path element; a dot in it is not split. `checkValueFits` runs for
// parsed text only, so here the caller must pair the operator and the value, a list going with
// `in`.
Predicate Predicate::compare(std::string key, Operator op, Value value) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::comparison;
    node->keyPath.push_back(std::move(key));
    node->op = op;
    node->value = std::move(value);
    return Predicate(std::move(node));
}

// The roots are moved out of this function's own vector. A part that is itself an AND stays a
// nested group and is not merged into the new one, and the order of the parts is kept.
Predicate Predicate::andOf(std::vector<Predicate> parts) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::conjunction;
    for (Predicate& part : parts) node->children.push_back(std::move(part.root_));
    return Predicate(std::move(node));
}

// Like `andOf`, it wraps even a single part in a group, where `parseOr` would return the part
// itself.
Predicate Predicate::orOf(std::vector<Predicate> parts) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::disjunction;
    for (Predicate& part : parts) node->children.push_back(std::move(part.root_));
    return Predicate(std::move(node));
}

// Negation has exactly one child, which `appendNode` reads without checking.
Predicate Predicate::notOf(Predicate part) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::negation;
    node->children.push_back(std::move(part.root_));
    return Predicate(std::move(node));
}

Predicate Predicate::constant(bool value) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::constant;
    node->constantValue = value;
    return Predicate(std::move(node));
}

// The root starts as not nested, so an outermost group is printed without parentheses.
std::string Predicate::format() const {
    std::string out;
    appendNode(out, *root_, false);
    return out;
}

}  // namespace platform
