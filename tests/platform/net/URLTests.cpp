// The pure pieces of the client: form encoding, query building, URL acceptance, header
// fields and the reply's Content-Type parameters.
#include "platform/net/HTTPHeaders.hpp"
#include "platform/net/NetErrors.hpp"
#include "platform/net/Reply.hpp"
#include "platform/net/URL.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(FormEncodingTest, KeepsUnreservedAndEscapesEverythingElseInUpperCase) {
    // Escaping works on the bytes of the UTF-8 text: é is C3 A9 and € is E2 82 AC, so two
    // characters become five escapes. A space becomes %20, not the + of HTML forms, and a literal
    // + is therefore told apart from it as %2B.
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"+&=%", "%2B%26%3D%25"},
        {"tab\there", "tab%09here"},
        {"é€", "%C3%A9%E2%82%AC"},
        {"/?#[]@!$'()*,;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formURLEncode(c.text), c.encoded) << c.text;
    // The length is given because the text starts with a NUL, where a C string would already end.
    // 0xFF is no valid UTF-8, yet it is escaped as a plain byte.
    EXPECT_EQ(formURLEncode(std::string("\0\xFF", 2)), "%00%FF");
    // The pairs keep the order given and a repeated name stays repeated. An empty value still gets
    // its "=".
    EXPECT_EQ(formURLEncode(Parameters{{"b", "2"}, {"a b", "1&"}, {"b", ""}}), "b=2&a%20b=1%26&b=");
}

TEST(FormEncodingTest, AppendingQueryKeepsTheURLsOwnQueryAndFragment) {
    const Parameters one{{"q", "x y"}};
    // The separator depends on how the URL ends before its fragment: no query yet gives "?", a
    // query gives "&", and a trailing "?" or "&" needs nothing more. The new item goes before
    // "#top", as it would belong to the fragment if it came after it.
    const struct {
        const char* url;
        Parameters parameters;
        const char* expected;
    } cases[] = {
        {"http://h/p", one, "http://h/p?q=x%20y"},
        {"http://h/p?mode=", one, "http://h/p?mode=&q=x%20y"},
        {"http://h/p?", one, "http://h/p?q=x%20y"},
        {"http://h/p?a=1&", one, "http://h/p?a=1&q=x%20y"},
        {"http://h/p#top", one, "http://h/p?q=x%20y#top"},
        {"http://h/p?a=1#top", one, "http://h/p?a=1&q=x%20y#top"},
        {"http://h/p?a=1", {}, "http://h/p?a=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(appendingQuery(c.url, c.parameters), c.expected) << c.url;
}

TEST(URLTest, AcceptsAbsoluteHTTPURLsWithAHostOnly) {
    // Scheme and host come out in lower case, whereas the query keeps its escape as written and
    // the fragment belongs to no field checked here.
    const auto url = URL::parse("HTTP://API.Example.com:8080/a/b?x=1&y=%20#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->host, "api.example.com");
    EXPECT_EQ(url->port, 8080);
    EXPECT_EQ(url->path, "/a/b");
    EXPECT_EQ(url->query, "x=1&y=%20");
    EXPECT_FALSE(url->isSecure());
    // A missing path is filled in as "/", but a missing port stays empty: 443 is not put in for
    // https.
    EXPECT_EQ(URL::parse("https://127.0.0.1")->path, "/");
    EXPECT_TRUE(URL::parse("https://127.0.0.1")->isSecure());
    EXPECT_FALSE(URL::parse("https://127.0.0.1")->port);
    // The brackets stay part of the host, so the colons inside them are not mistaken for the one
    // before the port.
    EXPECT_EQ(URL::parse("http://[::1]:80/x")->host, "[::1]");
    for (const char* valid : {"HTTP://API.Example.com:8080/a/b?x=1&y=%20#f", "https://127.0.0.1", "http://[::1]:80/x"}) {
        EXPECT_TRUE(URL::isValid(valid)) << valid;
    }

    // The list covers a missing scheme, other schemes, a missing host, a space in the host and a
    // line break, which would end the request line early.
    for (const char* invalid : {"", "nothing", "/path", "ftp://h/x", "file:///etc/passwd", "http://", "http:///x", "http:/x", "http:x",
                                "http://a b/", "javascript:alert(1)", "http://h/\r\nX: y"}) {
        EXPECT_FALSE(URL::parse(invalid)) << invalid;
        EXPECT_FALSE(URL::isValid(invalid)) << invalid << ": the check that requests are made with agrees";
    }
}

TEST(HTTPHeadersTest, NamesMatchWithoutCaseAndSetReplacesEveryFieldOfTheName) {
    // The two Set-Cookie fields differ in case and stand on either side of Cookie, so set must
    // replace the first and drop one that is not next to it.
    HTTPHeaders headers{{"Accept", "a"}, {"set-cookie", "x=1"}, {"Cookie", "old"}, {"Set-Cookie", "y=2"}};
    EXPECT_EQ(headers.value("ACCEPT"), "a");
    EXPECT_THAT(headers.values("Set-Cookie"), ::testing::ElementsAre("x=1", "y=2"));
    EXPECT_FALSE(headers.value("Missing"));

    headers.set("SET-COOKIE", "z=3");
    EXPECT_THAT(headers.values("set-cookie"), ::testing::ElementsAre("z=3"));
    // The field also keeps the spelling it had, "set-cookie", not the "SET-COOKIE" that was passed
    // to set.
    EXPECT_EQ(headers.fields()[1], (HTTPHeaders::Field{"set-cookie", "z=3"})) << "in the place of the first";
    headers.set("X-New", "n");
    EXPECT_EQ(headers.fields().back(), (HTTPHeaders::Field{"X-New", "n"}));
    headers.remove("cookie");
    EXPECT_FALSE(headers.contains("Cookie"));
    // Four fields, less the second Set-Cookie, plus X-New, less Cookie, leave three.
    EXPECT_EQ(headers.size(), 3u);
}

TEST(HTTPHeadersTest, OnlyTheCaseOfLettersIsIgnoredInANameMatch) {
    struct Case {
        const char* left;
        const char* right;
        bool same;
    };
    // The last cases differ in the bit that tells a letter's two cases apart, but are no letters.
    const Case cases[] = {
        {"Content-Length", "content-length", true}, {"x-Y", "X-y", true},      {"", "", true},
        {"Accept-Encoding", "Accept-Language", false}, {"Set-Cookie", "Set-Cookies", false},
        {"@", "`", false}, {"[", "{", false}, {"1", "\x11", false}, {"a-b", "a\rb", false},
    };
    // Both orders are tried, as a match that folds the case of one side alone could pass in one
    // direction. "@" is 0x40 and "`" is 0x60: setting bit 0x20 in both without asking whether they
    // are letters would make them equal.
    for (const auto& c : cases) {
        EXPECT_EQ(HTTPHeaders::sameName(c.left, c.right), c.same) << c.left << " / " << c.right;
        EXPECT_EQ(HTTPHeaders::sameName(c.right, c.left), c.same) << c.right << " / " << c.left;
    }
}

TEST(HTTPReplyTest, ContentTypeParametersAndDescription) {
    // Both results are in lower case, quotes around the charset are dropped, and other parameters
    // before it are skipped. A charset with nothing after its "=" counts as none.
    const struct {
        const char* contentType;
        std::optional<std::string> mime;
        std::optional<std::string> charset;
    } cases[] = {
        {"text/html; charset=ISO-8859-1", "text/html", "iso-8859-1"},
        {"Application/JSON;Charset=\"UTF-8\"", "application/json", "utf-8"},
        {"text/plain; format=flowed; charset=windows-1252", "text/plain", "windows-1252"},
        {"text/plain; charset=", "text/plain", std::nullopt},
        {"text/plain", "text/plain", std::nullopt},
    };
    for (const auto& c : cases) {
        HTTPReply reply{200, {{"Content-Type", c.contentType}}, "http://h/"};
        EXPECT_EQ(reply.mimeType(), c.mime) << c.contentType;
        EXPECT_EQ(reply.textEncodingName(), c.charset) << c.contentType;
    }
    HTTPReply none{403, {{"Set-Cookie", "PLAY_SESSION=secret"}}, "http://127.0.0.1:1/refresh"};
    EXPECT_FALSE(none.mimeType());
    // The description holds the status and the URL alone, so the cookie in this reply's headers
    // does not show up where it is printed.
    EXPECT_EQ(none.debugDescription(), "403 http://127.0.0.1:1/refresh");
    EXPECT_FALSE(none.isSuccessful());
}

TEST(NetErrorsTest, ValidationErrorCarriesItsStatusAndOthersDoNot) {
    const Error refused = ResponseValidationError::make(500, "http://h/x");
    EXPECT_EQ(ResponseValidationError::statusCode(refused), 500);
    EXPECT_EQ(refused.localizedDescription(), "Response status code was unacceptable: 500.");
    // statusCode takes an error of whatever kind and answers with nothing when it is not a
    // validation error.
    EXPECT_FALSE(ResponseValidationError::statusCode(URLError::make(URLError::timedOut, "http://h/x")));
    const Error cancelled = URLError::make(URLError::cancelled, "http://h/x");
    EXPECT_TRUE(URLError::isCancellation(cancelled));
    EXPECT_EQ(cancelled.code, -999);
    // The domain counts as well as the code, so -999 from elsewhere is no cancellation.
    EXPECT_FALSE(URLError::isCancellation(Error("Other", -999)));
}

}  // namespace
