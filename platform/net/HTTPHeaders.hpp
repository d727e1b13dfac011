#pragma once
// HTTP header fields as the client keeps them: in the order they were added or received, with
// names matched without regard to case, and a repeated field (such as Set-Cookie) kept as
// separate entries rather than folded into one. Plain value; any thread, one at a time.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<Field> fields);
    // The fields in the order given.
    explicit HTTPHeaders(std::vector<Field> fields) : fields_(std::move(fields)) {}

    // Appends a field, also when one of that name exists.
    void add(std::string name, std::string value);
    // Makes `value` the only field named `name`: it takes the place of the first such field
    // (or goes last when there is none) and any others of that name go.
    void set(std::string_view name, std::string value);
    void remove(std::string_view name);

    // The first field of that name.
    std::optional<std::string> value(std::string_view name) const;
    // Every field of that name, in order.
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    std::size_t size() const { return fields_.size(); }
    std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
    std::vector<Field>::const_iterator end() const { return fields_.end(); }

    bool operator==(const HTTPHeaders&) const = default;

    // Whether two header names are the same name, whatever their case. The lengths are compared
    // inline: most calls compare names of different lengths.
    static bool sameName(std::string_view left, std::string_view right) {
        return left.size() == right.size() && sameLetters(left, right);
    }

private:
    // Whether two texts of one length hold the same letters, whatever their case.
    static bool sameLetters(std::string_view left, std::string_view right);

    std::vector<Field> fields_;
};

}  // namespace platform
