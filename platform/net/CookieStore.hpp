#pragma once
// Cookies that servers set, kept per host: every reply's Set-Cookie fields are stored here by
// the sessions whose configuration names the store. The store is never applied to outgoing
// requests by itself: a client that wants a Cookie header builds it (through its adapter).
// A process-wide shared instance stands in for the platform's shared cookie storage.
//
// Threads: every member may be called from any thread; one mutex guards the cookies.
// Ownership: shared; the shared instance lives for the process.
//
//   CookieStore::shared()->cookies("http://127.0.0.1:8080/api");   // what the host has set
//   CookieStore::shared()->deleteCookies(request.url);
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct URL;

struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain;  // the host, lower case, without a leading dot
    bool hostOnly = true;  // false when the cookie named a Domain: it then also applies to subdomains
    std::string path;      // "/" by default
    std::optional<std::chrono::system_clock::time_point> expires;  // nothing: a session cookie
    bool secure = false;
    bool httpOnly = false;

    // One Set-Cookie value, for a reply from `url`. Nothing for a value without "name=", or a
    // Domain that `url`'s host does not belong to. Max-Age wins over Expires; Expires is read
    // in the HTTP date forms ("Wed, 21 Oct 2015 07:28:00 GMT", also with "-" between the date
    // parts); an unreadable Expires is ignored.
    static std::optional<HTTPCookie> parse(std::string_view setCookie, const URL& url,
                                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    // Whether the cookie applies to a request for `url` (host, path and the secure flag).
    bool matches(const URL& url) const;
};

class CookieStore {
public:
    static std::shared_ptr<CookieStore> shared();

    // Stores each parsed Set-Cookie value of a reply from `url`, replacing a cookie of the same
    // name, domain and path; one already expired removes that cookie.
    void setCookies(const std::vector<std::string>& setCookieValues, std::string_view url);
    // The stored cookies that apply to `url`, expired ones left out; nothing for an invalid URL.
    std::vector<HTTPCookie> cookies(std::string_view url) const;
    // Removes the cookies that apply to `url`.
    void deleteCookies(std::string_view url);
    // Every stored cookie, in the order stored.
    std::vector<HTTPCookie> allCookies() const;
    void removeAll();

private:
    mutable std::mutex mutex_;
    std::vector<HTTPCookie> cookies_;  // guarded by mutex_
};

}  // namespace platform
