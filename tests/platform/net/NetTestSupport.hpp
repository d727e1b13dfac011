#pragma once
// What the HTTP client tests share: a reader handler that records what it was given (and
// whether it ran on the main thread), and a session configuration with a private cookie store,
// so parallel tests never share cookies. Test (main) thread only.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/net/Session.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nettest {

template <typename T>
struct Captured {
    int calls = 0;
    bool allOnMain = true;
    std::optional<platform::HTTPReply> reply;
    std::optional<platform::ReplyResult<T>> result;

    bool done() const { return calls > 0; }
    const platform::Error& error() const { return result->error(); }
    const T& value() const { return result->value(); }
};

template <typename T>
platform::DataRequest::Handler<T> capture(Captured<T>& into) {
    return [&into](const platform::DataRequest&, const std::optional<platform::HTTPReply>& reply,
                   const platform::ReplyResult<T>& result) {
        ++into.calls;
        into.allOnMain = into.allOnMain && platform::isMainThread();
        into.reply = reply;
        into.result = result;
    };
}

// Pumps the main queue until `captured` has been called (bounded).
template <typename T>
::testing::AssertionResult waitFor(const Captured<T>& captured) {
    if (platform::runMainUntil([&] { return captured.done(); }, std::chrono::seconds(10))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the reader was not called within 10 s";
}

inline platform::SessionConfiguration isolatedConfiguration() {
    auto configuration = platform::SessionConfiguration::withDefaultHeaders();
    configuration.cookieStore = std::make_shared<platform::CookieStore>();
    return configuration;
}

inline std::string bytesText(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline platform::Bytes textBytes(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

}  // namespace nettest
