// The cookie store: parsing Set-Cookie variants, matching by host, path and scheme, replacing,
// expiring and deleting.
#include "platform/net/CookieStore.hpp"
#include "platform/net/URL.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace platform;

// The host is a numeric address with a port, and the path has three segments, so one URL covers
// three rules: the default cookie path becomes "/api/user", the port stays out of the cookie's
// domain, and no Domain attribute can widen the cookie.
const char* const replyURL = "http://127.0.0.1:8080/api/user/info";

TEST(CookieParseTest, SetCookieVariants) {
    const auto url = *URL::parse(replyURL);
    const auto now = std::chrono::system_clock::now();
    // The default initialisers let a refused row stop after its stored flag, and a plain row leave
    // secure at false. The fields of refused rows are never compared.
    const struct {
        const char* setCookie;
        bool stored;
        const char* name = "";
        const char* value = "";
        const char* path = "";
        bool secure = false;
    } cases[] = {
        {"PLAY_SESSION=abc; Path=/", true, "PLAY_SESSION", "abc", "/"},
        {"a=1", true, "a", "1", "/api/user"},  // default path: the folder of the request path
        {" spaced = v w ; HttpOnly ; path=/api", true, "spaced", "v w", "/api"},
        {"eq=a=b==; Path=relative", true, "eq", "a=b==", "/api/user"},  // a path not starting with "/"
        {"s=1; Secure", true, "s", "1", "/api/user", true},
        {"empty=", true, "empty", "", "/api/user"},
        {"novalue", false},
        {"=anonymous", false},
        {"other=1; Domain=example.com", false},  // not this host's to set
        {"sub=1; Domain=.0.0.1", false},         // no domain cookies for an address
    };
    for (const auto& c : cases) {
        const auto cookie = HTTPCookie::parse(c.setCookie, url, now);
        // The ASSERT ends the whole test at the first mismatch, and the skip below keeps the empty
        // optional of a refused row from being dereferenced.
        ASSERT_EQ(cookie.has_value(), c.stored) << c.setCookie;
        if (!cookie) continue;
        EXPECT_EQ(cookie->name, c.name) << c.setCookie;
        EXPECT_EQ(cookie->value, c.value) << c.setCookie;
        EXPECT_EQ(cookie->path, c.path) << c.setCookie;
        EXPECT_EQ(cookie->secure, c.secure) << c.setCookie;
        // No stored row has a Domain attribute, so each such cookie must belong to exactly the
        // host that set it.
        EXPECT_EQ(cookie->domain, "127.0.0.1") << c.setCookie;
        EXPECT_TRUE(cookie->hostOnly) << c.setCookie;
    }
}

TEST(CookieParseTest, ExpiryFromMaxAgeOrExpires) {
    const auto url = *URL::parse(replyURL);
    // A fixed whole second makes relative ages exact: Max-Age=60 must give 1'700'000'060, and the
    // conversion back to time_t loses nothing.
    const auto now = std::chrono::system_clock::from_time_t(1'700'000'000);  // 2023-11-14
    const struct {
        const char* setCookie;
        // An empty value means the cookie has no expiry, which is also the result for a date or
        // age that can't be read. Zero and negative ages still parse, to a moment at or before
        // now; dropping such a cookie is left to the store.
        std::optional<std::time_t> expires;
    } cases[] = {
        {"a=1", std::nullopt},
        {"a=1; Max-Age=60", 1'700'000'060},
        {"a=1; Max-Age=0", 1'700'000'000},
        {"a=1; Max-Age=-5", 1'699'999'995},
        {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", 1'445'412'480},
        {"a=1; expires=Wed, 21-Oct-2015 07:28:00 GMT", 1'445'412'480},
        {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60", 1'700'000'060},  // Max-Age wins
        {"a=1; Expires=someday", std::nullopt},
        {"a=1; Max-Age=soon", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto cookie = HTTPCookie::parse(c.setCookie, url, now);
        ASSERT_TRUE(cookie) << c.setCookie;
        if (!c.expires) {
            EXPECT_FALSE(cookie->expires) << c.setCookie;
        } else {
            ASSERT_TRUE(cookie->expires) << c.setCookie;
            EXPECT_EQ(std::chrono::system_clock::to_time_t(*cookie->expires), *c.expires) << c.setCookie;
        }
    }
}

// Joins name and value so that a comparison also shows which value survived a replacement. The
// store's order is kept, so callers with several cookies compare without regard to order.
std::vector<std::string> names(const std::vector<HTTPCookie>& cookies) {
    std::vector<std::string> result;
    for (const auto& cookie : cookies) result.push_back(cookie.name + "=" + cookie.value);
    return result;
}

TEST(CookieStoreTest, StoresPerHostAndMatchesPathAndScheme) {
    CookieStore store;
    store.setCookies({"root=1; Path=/", "api=2; Path=/api", "secure=3; Secure; Path=/"}, "https://api.example.com/x");
    store.setCookies({"other=4; Path=/"}, "http://127.0.0.1:8080/");

    using ::testing::UnorderedElementsAre;
    EXPECT_THAT(names(store.cookies("https://api.example.com/api/user")),
                UnorderedElementsAre("root=1", "api=2", "secure=3"));
    // Plain http withholds the Secure cookie, while a request path equal to the cookie path counts
    // as a match.
    EXPECT_THAT(names(store.cookies("http://api.example.com/api")), UnorderedElementsAre("root=1", "api=2"));
    // "/apis" starts with "/api" as text, but the match has to end at a segment border, so only
    // the root cookie is left.
    EXPECT_THAT(names(store.cookies("http://api.example.com/apis")), UnorderedElementsAre("root=1"));
    EXPECT_THAT(names(store.cookies("http://www.example.com/")), UnorderedElementsAre()) << "host-only cookies";
    EXPECT_THAT(names(store.cookies("http://127.0.0.1:9999/")), UnorderedElementsAre("other=4"))
        << "cookies do not depend on the port";
    EXPECT_TRUE(store.cookies("not a url").empty());
}

TEST(CookieStoreTest, DomainCookiesReachSubdomainsOnly) {
    CookieStore store;
    // The leading dot and the capital letter must not matter: the cookie has to reach a sibling
    // host and the bare domain alike.
    store.setCookies({"shared=1; Domain=.Example.com; Path=/"}, "http://api.example.com/");
    EXPECT_EQ(store.cookies("http://www.example.com/").size(), 1u);
    EXPECT_EQ(store.cookies("http://example.com/").size(), 1u);
    // The name ends in "example.com" but not after a dot, so a plain suffix comparison would
    // wrongly match here.
    EXPECT_TRUE(store.cookies("http://otherexample.com/").empty());
    EXPECT_TRUE(store.cookies("http://example.com.evil.org/").empty());
}

TEST(CookieStoreTest, ReplacesExpiresAndDeletes) {
    CookieStore store;
    const std::string api = "http://127.0.0.1:8080/";
    store.setCookies({"PLAY_SESSION=old; Path=/", "keep=1; Path=/"}, api);
    // Same name, host and path, so this replaces the old value instead of adding a second cookie.
    store.setCookies({"PLAY_SESSION=new; Path=/"}, api);
    EXPECT_THAT(names(store.cookies(api)), ::testing::UnorderedElementsAre("PLAY_SESSION=new", "keep=1"));

    // An expired cookie removes the stored one of the same name, while the next line checks that
    // one already expired on arrival never shows up.
    store.setCookies({"keep=gone; Path=/; Max-Age=0"}, api);
    store.setCookies({"past=1; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}, api);
    EXPECT_THAT(names(store.cookies(api)), ::testing::ElementsAre("PLAY_SESSION=new"));

    // A cookie of a second host shows that deleteCookies touches only those that apply to the
    // given URL.
    store.setCookies({"elsewhere=1; Path=/"}, "http://127.0.0.2/");
    store.deleteCookies(api + "anything");
    EXPECT_TRUE(store.cookies(api).empty());
    EXPECT_THAT(names(store.allCookies()), ::testing::ElementsAre("elsewhere=1"));
    store.removeAll();
    EXPECT_TRUE(store.allCookies().empty());
}

TEST(CookieStoreTest, SharedInstanceIsOneStoreAndSafeAcrossThreads) {
    EXPECT_EQ(CookieStore::shared(), CookieStore::shared());
    CookieStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            const std::string url = "http://127.0.0." + std::to_string(t + 1) + "/";
            for (int i = 0; i < 200; ++i) {
                store.setCookies({"n=" + std::to_string(i) + "; Path=/"}, url);
                (void)store.cookies(url);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_THAT(names(store.allCookies()), ::testing::UnorderedElementsAre("n=199", "n=199", "n=199", "n=199"));
}

}  // namespace
