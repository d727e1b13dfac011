/*
 * Checks URLs with curl's parser and form-encodes parameters. `URL::parse`, `URL::isValid` and
 * `parseRequestURL` all run through `parseURL`, so they accept the same texts and differ only in
 * what they keep: the separate parts, the bare answer, or curl's own handle. The encoding
 * functions do not use curl, and `appendingQuery` works on the text alone, without checking that
 * it is a valid URL.
 */
#include "platform/net/URL.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/net/NetworkThread.hpp"

#include <curl/curl.h>

#include <memory>

namespace platform {
namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// curl allocates the text it hands out, so it is copied and then released with `curl_free`. A part
// the URL lacks comes back as an error code, which gives nothing here.
std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string result(value);
    curl_free(value);
    return result;
}

// Plain ASCII ranges, so the locale has no say and every byte from 0x80 up gets encoded.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// The checks of `URL::parse`, which the parts it fills come from; `into` may be null when only
// the answer counts (a request's URL checked as it is made), which skips taking the rest apart.
// With `parsed` (and no `into`), a URL that passes leaves curl's parse of it there.
bool parseURL(std::string_view text, URL* into, UrlHandle* parsed = nullptr) {
    net_internal::ensureCurlInitialised();
    UrlHandle handle(curl_url());
    if (!handle) return false;
    const std::string copy(text);
    // No flags: a scheme is required, spaces and control characters are refused.
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return false;

    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return false;
    std::string lowerScheme = asciiLowercased(*scheme);
    // curl also parses other schemes, such as ftp, so they are turned away here.
    if (lowerScheme != "http" && lowerScheme != "https") return false;
    // curl reads "http:///x" and "http:/x" as host "x"; here the authority must be written out.
    const std::string_view afterScheme = std::string_view(copy).substr(lowerScheme.size());
    if (afterScheme.rfind("://", 0) != 0 || afterScheme.size() == 3 || afterScheme[3] == '/' ||
        afterScheme[3] == '?' || afterScheme[3] == '#') {
        return false;
    }
    if (into == nullptr) {
        if (parsed != nullptr) *parsed = std::move(handle);
        return true;
    }

    URL& url = *into;
    url.text = copy;
    url.scheme = std::move(lowerScheme);
    url.host = asciiLowercased(*host);
    if (auto port = part(handle.get(), CURLUPART_PORT)) {
        int value = 0;
        // curl has already refused ports that are not digits or exceed 65535, so the sum cannot
        // overflow: "8080" runs through 8, 80, 808, 8080.
        for (char c : *port) value = value * 10 + (c - '0');
        url.port = value;
    }
    std::string path = part(handle.get(), CURLUPART_PATH).value_or(std::string());
    url.path = path.empty() ? std::string(1, '/') : std::move(path);
    url.query = part(handle.get(), CURLUPART_QUERY).value_or("");
    return true;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
    URL url;
    if (!parseURL(text, &url)) return std::nullopt;
    return url;
}

bool URL::isValid(std::string_view text) { return parseURL(text, nullptr); }

namespace net_internal {

// Null for a refused text. Ownership passes from the unique_ptr to the shared_ptr, which needs the
// deleter named because the handle must go back through `curl_url_cleanup`.
std::shared_ptr<Curl_URL> parseRequestURL(std::string_view text) {
    UrlHandle parsed;
    if (!parseURL(text, nullptr, &parsed)) return nullptr;
    return {parsed.release(), UrlHandleDeleter{}};
}

}  // namespace net_internal

std::string formURLEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char raw : text) {
        // A plain char may be negative, and the shift below would then index outside `hex`. As
        // unsigned, a space (0x20) gives "%20".
        const auto c = static_cast<unsigned char>(raw);
        if (isUnreserved(c)) {
            result.push_back(raw);
        } else {
            result.push_back('%');
            result.push_back(hex[c >> 4]);
            result.push_back(hex[c & 0x0F]);
        }
    }
    return result;
}

std::string formURLEncode(const Parameters& parameters) {
    std::string result;
    for (const auto& [name, value] : parameters) {
        // Every pair writes at least "=", so a non-empty result means a pair came before, even one
        // with empty name and value.
        if (!result.empty()) result.push_back('&');
        result += formURLEncode(name);
        result.push_back('=');
        result += formURLEncode(value);
    }
    return result;
}

std::string appendingQuery(std::string_view url, const Parameters& parameters) {
    if (parameters.empty()) return std::string(url);
    // The fragment is split off first, so that a "?" inside it is not taken for the start of a
    // query.
    const auto hash = url.find('#');
    const std::string_view head = url.substr(0, hash);
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
    std::string result(head);
    const auto question = head.find('?');
    if (question == std::string_view::npos) {
        // "/a?x=1#f" with q=2 becomes "/a?x=1&q=2#f"; after a bare "/a?" or a trailing "&" no
        // separator is added.
        result.push_back('?');
    } else if (question + 1 < head.size() && head.back() != '&') {
        result.push_back('&');
    }
    result += formURLEncode(parameters);
    result += fragment;
    return result;
}

}  // namespace platform
