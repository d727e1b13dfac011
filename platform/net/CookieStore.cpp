/*
 * Parses Set-Cookie values, decides which requests a cookie applies to, and keeps the cookies in
 * one list behind a mutex. setCookies() parses a whole reply before it takes the lock, then
 * replaces or drops entries by name, domain and path. Lookup and deletion share
 * HTTPCookie::matches(), so they agree on which URLs a cookie covers. Expiry is tested on storing
 * and on lookup; a cookie that expires while stored stays in the list until it is replaced or
 * removed.
 */
#include "platform/net/CookieStore.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/net/URL.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

// About 126 years: beyond any cookie's life, and now plus this still fits the clock.
constexpr long long maximumSeconds = 4'000'000'000LL;

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isIPAddress(const std::string& host) {
    if (!host.empty() && host.front() == '[') return true;
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The folder part of the request path: up to, not including, its last "/"; "/" when that is empty.
std::string defaultPath(const std::string& requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') return "/";
    const auto last = requestPath.rfind('/');
    // The only slash is the leading one: "/login" gives "/", while "/api/login" gives "/api".
    if (last == 0) return "/";
    return requestPath.substr(0, last);
}

// Tries each date form in turn and returns the first that reads the whole text, as UTC. Nothing is
// returned when none fits.
std::optional<std::chrono::system_clock::time_point> parseHTTPDate(const std::string& text) {
    for (const char* format : {"%a, %d %b %Y %H:%M:%S", "%a, %d-%b-%Y %H:%M:%S", "%a, %d-%b-%y %H:%M:%S",
                               "%A, %d-%b-%y %H:%M:%S"}) {
        // Cleared for every format, so fields filled by a failed attempt do not leak into the
        // next.
        std::tm parts{};
        const char* end = ::strptime(text.c_str(), format, &parts);
        if (end == nullptr) continue;
        const std::string rest = trimmed(end);
        // strptime stops where the format ends, so what follows must be blank or a UTC zone name;
        // other trailing text rejects this format.
        if (!rest.empty() && rest != "GMT" && rest != "UTC") continue;
        std::time_t seconds = ::timegm(&parts);
        if (seconds == static_cast<std::time_t>(-1)) continue;
        // Kept within what the clock's nanoseconds can hold (about the years 1843 to 2096).
        seconds = std::clamp<std::time_t>(seconds, -maximumSeconds, maximumSeconds);
        return std::chrono::system_clock::from_time_t(seconds);
    }
    return std::nullopt;
}

// Accepts an optional sign followed by digits alone; an empty text, a lone sign or any other
// character gives nothing.
std::optional<long long> parseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t index = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (index == text.size()) return std::nullopt;
    long long value = 0;
    for (; index < text.size(); ++index) {
        if (text[index] < '0' || text[index] > '9') return std::nullopt;
        // Capping at each digit keeps the next step in range: at most 4,000,000,000 * 10 + 9,
        // which fits a long long. A longer number stays at the cap instead of overflowing.
        value = std::min(value * 10 + (text[index] - '0'), maximumSeconds);
    }
    return text[0] == '-' ? -value : value;
}

bool sameIdentity(const HTTPCookie& left, const HTTPCookie& right) {
    return left.name == right.name && left.domain == right.domain && left.path == right.path;
}

bool isExpired(const HTTPCookie& cookie, std::chrono::system_clock::time_point now) {
    // The bound is inclusive, so a cookie with Max-Age=0 is expired at the very `now` it was
    // parsed with.
    return cookie.expires && *cookie.expires <= now;
}

}  // namespace

std::optional<HTTPCookie> HTTPCookie::parse(std::string_view setCookie, const URL& url,
                                            std::chrono::system_clock::time_point now) {
    std::vector<std::string_view> segments;
    // Splits at each semicolon. At least one segment is pushed even for empty input, so
    // segments[0] below is valid.
    for (std::size_t start = 0;;) {
        const auto semicolon = setCookie.find(';', start);
        segments.push_back(setCookie.substr(start, semicolon == std::string_view::npos ? std::string_view::npos
                                                                                        : semicolon - start));
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    const auto equals = segments[0].find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    HTTPCookie cookie;
    cookie.name = trimmed(segments[0].substr(0, equals));
    cookie.value = trimmed(segments[0].substr(equals + 1));
    if (cookie.name.empty()) return std::nullopt;
    cookie.domain = url.host;

    std::optional<std::chrono::system_clock::time_point> maxAge, expires;
    std::string path;
    for (std::size_t index = 1; index < segments.size(); ++index) {
        const auto attributeEquals = segments[index].find('=');
        // Without "=", attributeEquals is npos and substr takes the whole segment, which is how a
        // bare "Secure" is recognised.
        const std::string name = asciiLowercased(trimmed(segments[index].substr(0, attributeEquals)));
        const std::string value =
            attributeEquals == std::string_view::npos ? std::string() : trimmed(segments[index].substr(attributeEquals + 1));
        if (name == "domain" && !value.empty()) {
            std::string domain = asciiLowercased(value);
            if (domain.front() == '.') domain.erase(0, 1);
            if (domain.empty()) continue;
            const bool belongs = url.host == domain || (!isIPAddress(url.host) && endsWith(url.host, "." + domain));
            if (!belongs) return std::nullopt;  // a server may not set cookies for another site
            cookie.domain = domain;
            cookie.hostOnly = false;
        } else if (name == "path") {
            path = value;
        } else if (name == "max-age") {
            if (auto seconds = parseInteger(value)) maxAge = now + std::chrono::seconds(*seconds);
        } else if (name == "expires") {
            // A repeated attribute overrides the earlier one, and here an unreadable later date
            // also clears an earlier good one.
            expires = parseHTTPDate(value);
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }
    cookie.path = (!path.empty() && path.front() == '/') ? path : defaultPath(url.path);
    // Chosen after the loop, so Max-Age wins whichever attribute came first.
    cookie.expires = maxAge ? maxAge : expires;
    return cookie;
}

bool HTTPCookie::matches(const URL& url) const {
    const bool hostMatches = hostOnly ? url.host == domain
                                      : (url.host == domain || (!isIPAddress(url.host) && endsWith(url.host, "." + domain)));
    if (!hostMatches) return false;
    if (secure && !url.isSecure()) return false;
    const std::string& requestPath = url.path;
    if (requestPath == path) return true;
    if (requestPath.compare(0, path.size(), path) != 0) return false;
    // The prefix must end at a folder boundary: "/api" covers "/api/v1" but not "/apix". back()
    // needs a non-empty path, which parse() ensures.
    return path.back() == '/' || (requestPath.size() > path.size() && requestPath[path.size()] == '/');
}

std::shared_ptr<CookieStore> CookieStore::shared() {
    static const std::shared_ptr<CookieStore> store = std::make_shared<CookieStore>();
    return store;
}

void CookieStore::setCookies(const std::vector<std::string>& setCookieValues, std::string_view url) {
    auto parsedURL = URL::parse(url);
    if (!parsedURL) return;
    // One instant serves both parsing and the expiry test. That makes Max-Age=0 reliably delete
    // the stored cookie.
    const auto now = std::chrono::system_clock::now();
    std::vector<HTTPCookie> parsed;
    for (const auto& value : setCookieValues) {
        if (auto cookie = HTTPCookie::parse(value, *parsedURL, now)) parsed.push_back(std::move(*cookie));
    }
    std::lock_guard lock(mutex_);
    for (auto& cookie : parsed) {
        // The old entry goes even when the new cookie is expired. A replacement is appended, so it
        // moves to the end of the order, and of two equal identities in one reply the later wins.
        std::erase_if(cookies_, [&](const HTTPCookie& stored) { return sameIdentity(stored, cookie); });
        if (!isExpired(cookie, now)) cookies_.push_back(std::move(cookie));
    }
}

std::vector<HTTPCookie> CookieStore::cookies(std::string_view url) const {
    auto parsedURL = URL::parse(url);
    if (!parsedURL) return {};
    const auto now = std::chrono::system_clock::now();
    std::vector<HTTPCookie> result;
    std::lock_guard lock(mutex_);
    for (const auto& cookie : cookies_) {
        if (!isExpired(cookie, now) && cookie.matches(*parsedURL)) result.push_back(cookie);
    }
    return result;
}

void CookieStore::deleteCookies(std::string_view url) {
    auto parsedURL = URL::parse(url);
    if (!parsedURL) return;
    std::lock_guard lock(mutex_);
    // The same test as for lookup, path and secure flag included: a cookie for "/api" survives
    // deletion with a URL whose path is "/".
    std::erase_if(cookies_, [&](const HTTPCookie& cookie) { return cookie.matches(*parsedURL); });
}

std::vector<HTTPCookie> CookieStore::allCookies() const {
    std::lock_guard lock(mutex_);
    return cookies_;
}

void CookieStore::removeAll() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

}  // namespace platform
