#pragma once
// What a server answered (`HTTPReply`: status, header fields, URL) and the outcome a reply
// reader hands to its handler (`ReplyResult<T>`: a value or an Error). Plain values; any
// thread.
//
//   request->responseText([](const DataRequest&, const std::optional<HTTPReply>& reply,
//                            const ReplyResult<std::string>& result) { if (result) show(result.value()); });
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Error.hpp"
#include "platform/net/HTTPHeaders.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

struct HTTPReply {
    int statusCode = 0;
    HTTPHeaders headers;  // of the final reply, in the order received
    std::string url;      // the URL that answered (after redirects)

    // "<status> <URL>". Never the header fields or the body: they may carry session cookies.
    std::string debugDescription() const;
    // The media type of Content-Type, lower case, without parameters ("text/html").
    std::optional<std::string> mimeType() const;
    // The charset parameter of Content-Type, lower case and unquoted ("iso-8859-1").
    std::optional<std::string> textEncodingName() const;
    bool isSuccessful() const { return statusCode >= 200 && statusCode <= 299; }
};

template <typename T>
class ReplyResult {
public:
    static ReplyResult success(T value) { return ReplyResult(std::move(value)); }
    static ReplyResult failure(Error error) { return ReplyResult(std::move(error)); }

    bool isSuccess() const { return std::holds_alternative<T>(storage_); }
    explicit operator bool() const { return isSuccess(); }
    // The value of a success; nullptr for a failure.
    const T* valueIf() const { return std::get_if<T>(&storage_); }
    // The error of a failure; nullptr for a success.
    const Error* errorIf() const { return std::get_if<Error>(&storage_); }
    // Only after checking `isSuccess()` (respectively its negation): asking a failure for its
    // value, or a success for its error, is a programming error and stops the process.
    const T& value() const {
        if (const T* found = valueIf()) return *found;
        fatalError("ReplyResult::value() of a failure");
    }
    const Error& error() const {
        if (const Error* found = errorIf()) return *found;
        fatalError("ReplyResult::error() of a success");
    }

private:
    explicit ReplyResult(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    explicit ReplyResult(Error error) : storage_(std::in_place_index<1>, std::move(error)) {}
    std::variant<T, Error> storage_;
};

}  // namespace platform
