#pragma once
// The request a web view loads and offers to its delegate: the URL text, how the cache is used,
// the time-out and the header fields. The page engine loads the URL; the User-Agent field is the
// one the engine sends (the web view fills it in), and other fields are not sent to the page.
//
// Plain value; any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Raw values are the platform's.
enum class URLRequestCachePolicy {
    useProtocolCachePolicy = 0,
    reloadIgnoringLocalCacheData = 1,
    returnCacheDataElseLoad = 2,
    returnCacheDataDontLoad = 3,
};

struct WebRequest {
    std::string url;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
    double timeoutInterval = 60;
    // Field names as set; looked up without regard to case.
    std::map<std::string, std::string> allHTTPHeaderFields;

    WebRequest() = default;
    explicit WebRequest(std::string requestURL,
                        URLRequestCachePolicy policy = URLRequestCachePolicy::useProtocolCachePolicy,
                        double timeout = 60)
        : url(std::move(requestURL)), cachePolicy(policy), timeoutInterval(timeout) {}

    // The value of the field `name` (any case), or nothing.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;
    // Sets the field `name`, replacing a field of the same name in another case.
    void setValue(std::string value, std::string_view name);
};

}  // namespace platform
