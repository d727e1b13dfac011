/*
 * Drives a `ServiceStandIn` over real loopback sockets and compares what the client got with what
 * the record holds. Ordinary exchanges go through an httplib client owned by the fixture; requests
 * that need exact bytes, or that must stay unanswered while the test goes on, go through
 * hand-written sockets. Gate tests follow one order: script the route, set the gate, send, wait
 * for the record, inspect the held state, and then read the replies. The token tests reuse the
 * same fixture with token mode switched on before each test body.
 */
#include "support/ServiceStandIn.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

// A connection driven by hand: the request goes out at once and the reply is read later, so one
// test thread can keep many requests waiting at a gate, and send what httplib's client will not
// (an empty header, an exact header order). Every read waits at most 5 s.
class RawConnection {
public:
    // Connects and sends before returning, but does not throw or assert: the outcome is kept in
    // `sent_`, which callers check with `sent()` or notice as an empty reply.
    RawConnection(int port, const std::string& request) : sock_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        // Each step runs after the one before it succeeded, so a failed socket or connect skips
        // the send. A partial send counts as a failure, because the server would wait for the rest
        // of the request. MSG_NOSIGNAL turns a connection closed by the peer into an error return
        // instead of a SIGPIPE that would end the test process.
        sent_ = sock_ >= 0 && ::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                ::send(sock_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    }
    ~RawConnection() {
        if (sock_ >= 0) ::close(sock_);
    }
    // The object owns its descriptor and closes it on destruction; a copy would close the same
    // number twice, possibly hitting a socket opened in between.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool sent() const { return sent_; }
    // Whether any of the reply has arrived, without waiting.
    bool replyStarted() const {
        // A zero timeout makes this a pure check that consumes nothing. poll also reports a closed
        // or broken connection, so true means "something happened", not strictly "bytes came".
        pollfd entry{sock_, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }
    // Everything until the server closes the connection.
    std::string readAll() {
        std::string reply;
        char buffer[4096];
        pollfd entry{sock_, POLLIN, 0};
        // The 5000 ms apply to each wait, not to the whole reply. The loop ends on silence, on an
        // error or when the server closes (`recv` gives 0), so a request should carry "Connection:
        // close"; with keep-alive the reader would sit on after the last byte. A request that was
        // not sent gives "" at once.
        while (sent_ && ::poll(&entry, 1, 5000) > 0) {
            const auto got = ::recv(sock_, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            reply.append(buffer, static_cast<size_t>(got));
        }
        return reply;
    }
    // The status of the reply, -1 when none came.
    int status() {
        const std::string reply = readAll();
        // In "HTTP/1.1 403 ..." the prefix takes 9 characters and the code the next 3, hence the
        // minimum of 12. The reply is used up by reading it, so a second call on the same
        // connection gives -1.
        return reply.size() >= 12 && reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.substr(9, 3).c_str()) : -1;
    }

private:
    int sock_;
    bool sent_ = false;
};

// `headerLines` is pasted in as it stands, so each line in it must end with "\r\n". "Connection:
// close" is what lets `readAll` finish as soon as the reply is complete.
std::string getRequest(const std::string& target, const std::string& headerLines = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headerLines + "Connection: close\r\n\r\n";
}

// The temporary connection lives until the reply has been returned and is then closed.
std::string exchangeRaw(int port, const std::string& request) { return RawConnection(port, request).readAll(); }

// Building the client does not connect yet; the first request does. The timeouts turn a stuck
// server into a failed result rather than a hanging test, and the 5 s read timeout is the upper
// limit for any gated reply read through this client.
std::unique_ptr<httplib::Client> clientFor(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_connection_timeout(2, 0);
    client->set_read_timeout(5, 0);
    client->set_write_timeout(5, 0);
    client->set_tcp_nodelay(true);
    // The tests send queries exactly as written, "+" and "%" included.
    client->set_url_encode(false);
    return client;
}

class ServiceStandInTest : public ::testing::Test {
protected:
    // Declared before `client`, whose initializer reads the port. Members are destroyed in
    // reverse, so the client goes first and the server stops afterwards.
    ServiceStandIn standIn;
    std::unique_ptr<httplib::Client> client = clientFor(standIn.port());
};

TEST_F(ServiceStandInTest, AnnouncesItsLoopbackAddressAndDiffersFromASecondInstance) {
    ServiceStandIn other;
    EXPECT_GT(standIn.port(), 0);
    // Both servers are listening at this moment, so the system cannot have given them the same
    // port.
    EXPECT_NE(standIn.port(), other.port());
    EXPECT_EQ(standIn.host(), "127.0.0.1:" + std::to_string(standIn.port()));
    EXPECT_EQ(standIn.baseURL(), "http://127.0.0.1:" + std::to_string(standIn.port()));

    // Scripted on one instance and requested from both: the 404 from the first shows that scripts
    // are not shared, and the two counts of 1 show the same for the records.
    other.reply("GET", "/logCamera", ScriptedReply::text("other"));
    auto mine = client->Get("/logCamera");
    auto theirs = clientFor(other.port())->Get("/logCamera");
    // An httplib result is false when no reply came at all; a 404 still counts as true. It has to
    // be tested before `->` is used on it.
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(mine->status, 404);
    EXPECT_EQ(theirs->body, "other");
    EXPECT_EQ(standIn.requestCount("/logCamera"), 1u);
    EXPECT_EQ(other.requestCount("/logCamera"), 1u);
}

TEST_F(ServiceStandInTest, UnscriptedRouteAnswers404EmptyAndTheRouteIsMethodPlusExactPath) {
    standIn.reply("POST", "/api/notebook/addNote", ScriptedReply::json(nlohmann::json::object()));
    struct Case {
        const char* method;
        const char* target;
        int status;
    };
    // The same path under another method, with a trailing slash or cut short is a different route,
    // while a query is not part of the path and still matches.
    const Case cases[] = {
        {"POST", "/api/notebook/addNote", 200},
        {"GET", "/api/notebook/addNote", 404},
        {"POST", "/api/notebook/addNote/", 404},
        {"POST", "/api/notebook/addNote?x=1", 200},
        {"POST", "/api/notebook", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto result = std::string(c.method) == "GET" ? client->Get(c.target) : client->Post(c.target, "", "text/plain");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status == 404) {
            EXPECT_EQ(result->body, "");
            EXPECT_FALSE(result->has_header("Content-Type"));
        }
    }
    // Recorded before answered: each reply above already had its record.
    EXPECT_EQ(standIn.requests().size(), std::size(cases));
}

TEST_F(ServiceStandInTest, SendsScriptedStatusContentTypeHeadersAndBodyExactly) {
    struct Case {
        const char* path;
        ScriptedReply reply;
        int status;
        std::optional<std::string> contentType;
        std::string body;
    };
    // The last row sets its own Content-Type through `withHeader`; it must replace the default of
    // `text`, not go out beside it, which the header count of 1 below checks.
    const Case cases[] = {
        {"/text", ScriptedReply::text("null"), 200, "text/plain; charset=utf-8", "null"},
        {"/json", ScriptedReply::json({{"graph", {{"id", "g1"}}}}), 200, "application/json", R"({"graph":{"id":"g1"}})"},
        {"/jsonError", ScriptedReply::json({{"success", false}}, 500), 500, "application/json", R"({"success":false})"},
        {"/html", ScriptedReply::html("<html>no</html>", 403), 403, "text/html; charset=utf-8", "<html>no</html>"},
        {"/empty", ScriptedReply::empty(), 200, std::nullopt, ""},
        {"/emptyError", ScriptedReply::empty(500), 500, std::nullopt, ""},
        {"/own", ScriptedReply::text("x").withHeader("Content-Type", "image/png"), 200, "image/png", "x"},
    };
    // All routes are scripted before the first request, so the loop below also shows that they do
    // not overwrite each other.
    for (const auto& c : cases) standIn.reply("GET", c.path, c.reply);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto result = client->Get(c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // `get_header_value` gives "" for a missing header as well as for an empty one, so the
        // count is what proves that `empty()` sends no Content-Type.
        EXPECT_EQ(result->get_header_value_count("Content-Type"), c.contentType ? 1u : 0u);
        EXPECT_EQ(result->get_header_value("Content-Type"), c.contentType.value_or(""));
        EXPECT_EQ(result->body, c.body);
    }
}

TEST_F(ServiceStandInTest, SendsEverySetCookieVariantAsScripted) {
    const std::vector<std::vector<std::string>> variants = {
        {"PLAY_SESSION=abc; Path=/"},
        {"Other=1"},
        {"x=1; PLAY_SESSION=abc"},
        {"PLAY_SESSION=abc; Path=/", "Other=1"},
        {},
    };
    for (const auto& cookies : variants) {
        ScriptedReply reply = ScriptedReply::text("");
        for (const auto& cookie : cookies) reply.withHeader("Set-Cookie", cookie);
        // Scripting the same route again replaces the earlier reply. The last variant has no
        // cookies and would fail if those of the variant before it were still sent.
        standIn.reply("GET", "/pub_api/steps", reply);
        auto result = client->Get("/pub_api/steps");
        ASSERT_TRUE(result);
        std::vector<std::string> received;
        // Each occurrence is read by its index, so two Set-Cookie headers are compared as two
        // values, in order, and not as one joined text.
        for (size_t i = 0; i < result->get_header_value_count("Set-Cookie"); ++i) {
            received.push_back(result->get_header_value("Set-Cookie", i));
        }
        EXPECT_EQ(received, cookies);
    }
}

// One table for the query and for the urlencoded form: both decode the same way.
TEST_F(ServiceStandInTest, DecodesQueryAndFormFromTheRawTextKeepingOrderAndBytes) {
    struct Case {
        const char* raw;
        Pairs decoded;
    };
    // Splitting comes before decoding: "k%3Dx=v=w" is cut at the first literal "=" into "k%3Dx"
    // and "v=w", and then the name becomes "k=x". Decoding first would have given the name "k". In
    // "bad=%zz%4" neither escape is complete and valid, so both stay as written.
    const Case cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"z=1&a=2&z=3", {{"z", "1"}, {"a", "2"}, {"z", "3"}}},
        {"q=%2B+%26+%3D+%25+%09+%C3%A9", {{"q", "+ & = % \t \xC3\xA9"}}},
        {"q=a+b%20c", {{"q", "a b c"}}},
        {"k%3Dx=v=w", {{"k=x", "v=w"}}},
        {"flag&e=", {{"flag", ""}, {"e", ""}}},
        {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"bad=%zz%4&tail=%", {{"bad", "%zz%4"}, {"tail", "%"}}},
        {"low=%c3%a9", {{"low", "\xC3\xA9"}}},
        {"q=a?b/c&x=?", {{"q", "a?b/c"}, {"x", "?"}}},
        {"", {}},
    };
    standIn.reply("POST", "/detailedLog", ScriptedReply::empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        // Clearing per case makes record 0 this case's GET and record 1 its POST.
        standIn.clearRecord();
        const std::string raw = c.raw;
        // The route has no script and answers 404, which is enough here: the assertion asks for a
        // reply, and the request is recorded either way. An empty query is sent without the "?".
        ASSERT_TRUE(client->Get(raw.empty() ? "/suggest" : "/suggest?" + raw));
        // The charset parameter checks that the body is still recognised as a form when the
        // content type is more than the bare media type.
        ASSERT_TRUE(client->Post("/detailedLog", raw, "application/x-www-form-urlencoded; charset=utf-8"));

        const auto record = standIn.requests();
        ASSERT_EQ(record.size(), 2u);
        EXPECT_EQ(record[0].path, "/suggest");
        EXPECT_EQ(record[0].rawQuery, raw);
        EXPECT_EQ(record[0].query, c.decoded);
        EXPECT_EQ(record[1].body, raw);
        EXPECT_EQ(record[1].form, c.decoded);
        EXPECT_EQ(decodeFormText(raw), c.decoded);
    }
}

TEST_F(ServiceStandInTest, LooksUpFirstValuesAndLeavesOtherBodiesUndecoded) {
    ASSERT_TRUE(client->Get("/img/a.png?width=3&width=4"));
    // The body looks like a form but is declared as plain text, so `form` must stay empty and the
    // raw body must be kept.
    ASSERT_TRUE(client->Post("/pub_api/graph/plottingInfo", "a=1&b=2", "text/plain"));

    const auto record = standIn.requests();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0].method, "GET");
    EXPECT_EQ(record[0].queryValue("width"), "3");
    EXPECT_EQ(record[0].queryValue("height"), std::nullopt);
    EXPECT_EQ(record[1].method, "POST");
    EXPECT_TRUE(record[1].form.empty());
    EXPECT_EQ(record[1].formValue("a"), std::nullopt);
    EXPECT_EQ(record[1].body, "a=1&b=2");
}

TEST_F(ServiceStandInTest, RecordsHeadersInTheOrderAndSpellingSentAndFindsThemIgnoringCase) {
    // Written by hand because spelling, order, spacing and the empty header all matter here. The
    // spaces around "abc" are expected to be stripped, and the two spellings of Accept-Language to
    // stay separate entries.
    const std::string reply = exchangeRaw(standIn.port(),
                                          "GET /api/hasWebNotes HTTP/1.1\r\n"
                                          "Host: 127.0.0.1\r\n"
                                          "x-installation-ID:  abc \r\n"
                                          "Accept-Language: fr\r\n"
                                          "X-Empty:\r\n"
                                          "accept-language: de\r\n"
                                          "Connection: close\r\n\r\n");
    // `rfind` with position 0 matches at the very start or not at all, so this is a "starts with"
    // check; the whole reply is printed on failure.
    EXPECT_EQ(reply.rfind("HTTP/1.1 404", 0), 0u) << reply;
    const auto record = standIn.requests();
    ASSERT_EQ(record.size(), 1u);
    const auto& request = record[0];
    const Pairs expected = {{"Host", "127.0.0.1"},       {"x-installation-ID", "abc"}, {"Accept-Language", "fr"},
                            {"X-Empty", ""},             {"accept-language", "de"},    {"Connection", "close"}};
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(request.header("X-INSTALLATION-ID"), "abc");
    // Both "fr" and "de" match when case is ignored; the lookup returns the one sent first.
    EXPECT_EQ(request.header("ACCEPT-LANGUAGE"), "fr");
    EXPECT_EQ(request.header("x-empty"), "");
    EXPECT_EQ(request.header("Cookie"), std::nullopt);
}

TEST_F(ServiceStandInTest, RecordsWhatAnOrdinaryClientSendsWithNothingAddedByTheServer) {
    ASSERT_TRUE(client->Get("/api/hasWebNotes", httplib::Headers{{"X-Installation-Id", "abc"}}));
    const auto record = standIn.requests();
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].header("X-Installation-Id"), "abc");
    EXPECT_EQ(record[0].header("Host"), standIn.host());
    // httplib's server puts these four entries among a request's headers itself; they were not
    // sent by the client, so the record has to leave them out.
    for (const char* added : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) {
        EXPECT_EQ(record[0].header(added), std::nullopt) << added;
    }
}

TEST_F(ServiceStandInTest, ParsesTheCookieHeaderAndTellsAbsenceFromEmpty) {
    struct Case {
        std::optional<std::string> header;
        std::optional<Pairs> cookies;
        std::optional<std::string> token;
    };
    // No header gives nullopt, while a header with an empty value gives an empty list. Values are
    // cut at the first "=", so "eyJ.x==" keeps its padding; quotes stay part of the value, the
    // space after ";" is optional, and a trailing ";" adds no entry. A name without "=" has an
    // empty value.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"", Pairs{}, std::nullopt},
        {"nx.token=t1", Pairs{{"nx.token", "t1"}}, "t1"},
        {"a=1; b=2", Pairs{{"a", "1"}, {"b", "2"}}, std::nullopt},
        {"a=1;b=2;", Pairs{{"a", "1"}, {"b", "2"}}, std::nullopt},
        {"nx.token=eyJ.x==; PLAY_SESSION=\"q v\"", Pairs{{"nx.token", "eyJ.x=="}, {"PLAY_SESSION", "\"q v\""}},
         "eyJ.x=="},
        {"lonely; nx.token=", Pairs{{"lonely", ""}, {"nx.token", ""}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("<none>"));
        standIn.clearRecord();
        // With no value the whole line is left out; with "" the line is sent with nothing after
        // the colon. The first two cases differ in just this.
        const std::string cookieLine = c.header ? "Cookie: " + *c.header + "\r\n" : "";
        exchangeRaw(standIn.port(), "GET /logout?isMobile=true HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookieLine +
                                        "Connection: close\r\n\r\n");
        const auto record = standIn.requests();
        ASSERT_EQ(record.size(), 1u);
        EXPECT_EQ(record[0].cookies, c.cookies);
        EXPECT_EQ(record[0].cookie("nx.token"), c.token);
    }
}

TEST_F(ServiceStandInTest, RecordsMultipartPartsInTheOrderSentWithTheirBytes) {
    const std::string image("\xFF\xD8\0\r\n--not-a-boundary\r\n\xFF\xD9", 24);
    // The names are deliberately out of alphabetical order, so a record that took its order from a
    // sorted container would fail.
    const httplib::MultipartFormDataItems items = {
        {"zeta", "first", "", ""},
        {"file", image, "photo.jpg", "image/jpeg"},
        {"alpha", "caf\xC3\xA9", "", "text/plain; charset=utf-8"},
    };
    standIn.reply("POST", "/api/getLatex", ScriptedReply::json({{"success", true}, {"latex", "x^2"}}));
    auto result = client->Post("/api/getLatex", items);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);

    const auto record = standIn.requests("/api/getLatex");
    ASSERT_EQ(record.size(), 1u);
    ASSERT_EQ(record[0].parts.size(), 3u);
    // The fields stand in another order than in the items above: httplib lists name, content, file
    // name and type, while `RecordedPart` puts the bytes last.
    const RecordedPart expected[] = {
        {"zeta", "", "", "first"},
        {"file", "photo.jpg", "image/jpeg", image},
        {"alpha", "", "text/plain; charset=utf-8", "caf\xC3\xA9"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(record[0].parts[i].name, expected[i].name);
        EXPECT_EQ(record[0].parts[i].fileName, expected[i].fileName);
        EXPECT_EQ(record[0].parts[i].contentType, expected[i].contentType);
        EXPECT_EQ(record[0].parts[i].bytes, expected[i].bytes);
    }
    // Multipart fields appear in `parts` alone; `form` is for urlencoded bodies.
    EXPECT_TRUE(record[0].form.empty());
}

TEST_F(ServiceStandInTest, SequenceAnswersInOrderThenRepeatsTheLast) {
    // Three replies for five requests: 403, "a", "b", and then "b" twice more.
    standIn.replySequence("GET", "/pub_api/steps",
                          {ScriptedReply::empty(403), ScriptedReply::text("a"), ScriptedReply::text("b")});
    std::vector<std::pair<int, std::string>> seen;
    for (int i = 0; i < 5; ++i) {
        auto result = client->Get("/pub_api/steps");
        ASSERT_TRUE(result);
        seen.emplace_back(result->status, result->body);
    }
    const std::vector<std::pair<int, std::string>> expected = {{403, ""}, {200, "a"}, {200, "b"}, {200, "b"}, {200, "b"}};
    EXPECT_EQ(seen, expected);

    // A new script starts its sequence afresh.
    standIn.replySequence("GET", "/pub_api/steps", {ScriptedReply::text("c"), ScriptedReply::text("d")});
    // The old script had reached its end; getting "c" shows that the position went back to the
    // start along with the new replies.
    auto result = client->Get("/pub_api/steps");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "c");

    // An empty one removes the script.
    standIn.replySequence("GET", "/pub_api/steps", {});
    result = client->Get("/pub_api/steps");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
}

// Requests sent now whose replies are read later, on one thread.
class HeldRequests {
public:
    // Stores the request and opens nothing; connections are made by `send`, which may be called
    // several times to add to the same group.
    HeldRequests(int port, std::string target, std::string headerLines = "")
        : port_(port), target_(std::move(target)), headerLines_(std::move(headerLines)) {}
    // Every request has a connection of its own, since each one asks the server to close after its
    // reply. Returning means the bytes have left, not that the server has read them, so a test
    // calls `waitForRequests` before it looks at held state.
    void send(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            connections_.push_back(std::make_unique<RawConnection>(port_, getRequest(target_, headerLines_)));
            EXPECT_TRUE(connections_.back()->sent());
        }
    }
    size_t repliesStarted() const {
        return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                                 [](const auto& connection) { return connection->replyStarted(); }));
    }
    // Results are in sending order. This blocks on each connection in turn for up to 5 s of
    // silence, so the gate must be open or about to open; as the replies are used up, a second
    // call would give -1 for each.
    std::vector<int> statuses() {
        std::vector<int> statuses;
        for (auto& connection : connections_) statuses.push_back(connection->status());
        return statuses;
    }

private:
    int port_;
    std::string target_;
    std::string headerLines_;
    std::vector<std::unique_ptr<RawConnection>> connections_;
};

TEST_F(ServiceStandInTest, GateHoldsRepliesUntilTheCountHasArrivedThenAllAnswer) {
    // Stays below the 128 connections the server handles at the same time by default. A held
    // request occupies its connection, so with more clients than that the last ones would not be
    // served and the gate could not reach its count.
    constexpr size_t kClients = 64;
    // Generous bounds: opening 64 connections is slow on a loaded machine under the sanitizers.
    constexpr auto kBound = 30s;
    const std::string path = "/api/notebookEntriesForMobileAll";
    standIn.replySequence("GET", path, {ScriptedReply::empty(403), ScriptedReply::json(nlohmann::json::array())});
    standIn.holdUntil("GET", path, kClients, kBound);

    HeldRequests held(standIn.port(), path);
    held.send(kClients - 1);
    // Without this wait, the check below that no reply has started could pass merely because the
    // requests had not arrived yet.
    ASSERT_TRUE(standIn.waitForRequests(kClients - 1, kBound));
    EXPECT_EQ(standIn.heldCount(), kClients - 1);
    EXPECT_EQ(held.repliesStarted(), 0u);

    // The 64th arrival completes the count and opens the gate for all of them.
    held.send(1);
    const auto statuses = held.statuses();
    // The first to arrive got the sequence's first reply, every later one the second.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 403), 1);
    // Statuses are counted, not compared by position: the server handles the connections on a
    // pool, so the first one sent need not be the first to arrive.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), static_cast<long>(kClients - 1));
    EXPECT_EQ(standIn.heldCount(), 0u);

    // The gate stays open afterwards.
    auto late = client->Get(path);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 200);
}

TEST_F(ServiceStandInTest, ReleaseHeldLetsHeldRepliesGoAndOpensTheGate) {
    standIn.reply("GET", "/suggest", ScriptedReply::text("[]"));
    // Two requests cannot reach a count of 10, so the gate is still shut when `releaseHeld` is
    // called.
    standIn.holdUntil("GET", "/suggest", 10);
    HeldRequests held(standIn.port(), "/suggest");
    held.send(2);
    ASSERT_TRUE(standIn.waitForRequests(2));
    EXPECT_EQ(standIn.heldCount(), 2u);

    standIn.releaseHeld();
    EXPECT_EQ(held.statuses(), (std::vector<int>{200, 200}));
    auto late = client->Get("/suggest");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 200);
    EXPECT_EQ(standIn.heldCount(), 0u);
}

TEST_F(ServiceStandInTest, ASecondGateOnTheSameRouteLetsTheFirstOnesGo) {
    standIn.holdUntil("GET", "/suggest", 10);
    HeldRequests first(standIn.port(), "/suggest");
    first.send(1);
    ASSERT_TRUE(standIn.waitForRequests(1));

    // Replacing the gate releases the request held at the old one, which gets its 404 because the
    // route has no script. The new gate counts from zero, so that earlier request does not help to
    // fill it.
    standIn.holdUntil("GET", "/suggest", 2);
    EXPECT_EQ(first.statuses(), std::vector<int>{404});
    HeldRequests second(standIn.port(), "/suggest");
    second.send(1);
    // The record spans both gates: one request from `first` and one from `second` make 2, while
    // just the second is still held.
    ASSERT_TRUE(standIn.waitForRequests(2));
    EXPECT_EQ(standIn.heldCount(), 1u);
    second.send(1);
    EXPECT_EQ(second.statuses(), (std::vector<int>{404, 404}));
}

TEST_F(ServiceStandInTest, GateNeverHoldsLongerThanItsLimit) {
    standIn.reply("GET", "/suggest", ScriptedReply::text("[]"));
    // One request cannot fill a count of 3, so the limit of 50 ms is what ends the hold.
    standIn.holdUntil("GET", "/suggest", 3, 50ms);
    // Taken before the request leaves. The limit runs from its arrival, which is later, so the
    // measured time cannot fall below 50 ms if the hold is kept.
    const auto start = std::chrono::steady_clock::now();
    auto result = client->Get("/suggest");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_GE(elapsed, 50ms);
    EXPECT_LT(elapsed, 4s);
    // Other routes are never held.
    auto other = client->Get("/api/hasWebNotes");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
}

TEST_F(ServiceStandInTest, TeardownReleasesHeldRepliesAndEndsIdleConnectionsAtOnce) {
    // A separate instance, because the test has to destroy it midway and time that; the fixture's
    // own stays up until the end.
    auto standInToStop = std::make_unique<ServiceStandIn>();
    standInToStop->reply("GET", "/suggest", ScriptedReply::text("[]"));
    auto idle = clientFor(standInToStop->port());
    idle->set_keep_alive(true);
    ASSERT_TRUE(idle->Get("/suggest"));  // leaves a kept-alive connection open

    // The 10 s limit lies well beyond the 4 s allowed for teardown, so a destructor that merely
    // waited for the gate to expire would fail the test.
    standInToStop->holdUntil("GET", "/suggest", 5, 10s);
    HeldRequests held(standInToStop->port(), "/suggest");
    held.send(1);
    // The idle client's request is the first in the record and the held one the second.
    ASSERT_TRUE(standInToStop->waitForRequests(2));

    const auto start = std::chrono::steady_clock::now();
    standInToStop.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // below the 5 s keep-alive wait
    // Read after the server is gone: the reply was sent during teardown and has been waiting in
    // the client's socket since.
    EXPECT_EQ(held.statuses(), std::vector<int>{200});
}

TEST_F(ServiceStandInTest, KeepsOneConnectionAliveAcrossManyRequests) {
    standIn.reply("POST", "/logCachedStepsMobile", ScriptedReply::empty());
    client->set_keep_alive(true);
    for (int i = 0; i < 50; ++i) {
        auto result = client->Post("/logCachedStepsMobile", "n=" + std::to_string(i), "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
    }
    EXPECT_EQ(standIn.requestCount("/logCachedStepsMobile"), 50u);
    // Fifty requests over one accepted connection; a client that reconnected for each of them
    // would show 50.
    EXPECT_EQ(standIn.connectionCount(), 1u);
    EXPECT_EQ(standIn.requests().back().formValue("n"), "49");
}

// Adds token mode to the base fixture, with "t1" current and two protected paths. One of the paths
// has a script and the other does not, so a test can tell a refused request (403) from one let
// through to a missing script (404).
class TokenModeTest : public ServiceStandInTest {
protected:
    void SetUp() override {
        standIn.enableTokenMode("t1", {"/pub_api/steps", "/api/notebook/getList"});
        standIn.reply("GET", "/pub_api/steps", ScriptedReply::text("steps"));
    }
    // nullopt adds no Cookie header. -1 stands for "no reply", which no expected status equals, so
    // a transport failure shows up as a mismatch.
    int statusWith(const std::optional<std::string>& cookie, const std::string& path = "/pub_api/steps") {
        httplib::Headers headers;
        if (cookie) headers.emplace("Cookie", *cookie);
        auto result = client->Get(path, headers);
        return result ? result->status : -1;
    }
    // The fallback text is not valid JSON, so parsing it in a test throws and the test fails
    // instead of comparing a wrong token.
    std::string refresh(const std::string& path = "/refresh") {
        auto result = client->Post(path, "", "application/x-www-form-urlencoded");
        return result ? result->body : "<no reply>";
    }
};

TEST_F(TokenModeTest, ProtectedRoutesAnswer403UnlessTheTokenCookieIsCurrent) {
    struct Case {
        std::optional<std::string> cookie;
        int status;
    };
    // "t1x" rules out a prefix comparison and "nxtoken" a loose match of the name; the last row
    // finds the token behind another cookie.
    const Case cases[] = {
        {std::nullopt, 403},
        {"", 403},
        {"nx.token=t0", 403},
        {"nx.token=t1x", 403},
        {"nxtoken=t1", 403},
        {"nx.token=t1", 200},
        {"PLAY_SESSION=abc; nx.token=t1", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cookie.value_or("<none>"));
        EXPECT_EQ(statusWith(c.cookie), c.status);
    }
    // A protected but unscripted route with the right token is just unscripted.
    EXPECT_EQ(statusWith("nx.token=t1", "/api/notebook/getList"), 404);
    // Unprotected routes ignore the token.
    standIn.reply("GET", "/suggest", ScriptedReply::text("[]"));
    EXPECT_EQ(statusWith(std::nullopt, "/suggest"), 200);
    // The route has the scripted body "steps", so an empty body shows that the refusal replaces
    // the script's reply.
    auto rejected = client->Get("/pub_api/steps");
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->body, "");
}

TEST_F(TokenModeTest, RefreshRoutesIssueTheNextTokenAndMakeItCurrent) {
    // The counter starts at 1 and is raised before use, so the first issued token is "t2".
    EXPECT_EQ(nlohmann::json::parse(refresh()), (nlohmann::json{{"jwt", "t2"}}));
    EXPECT_EQ(standIn.currentToken(), "t2");
    EXPECT_EQ(statusWith("nx.token=t1"), 403);
    EXPECT_EQ(statusWith("nx.token=t2"), 200);

    EXPECT_EQ(nlohmann::json::parse(refresh("/api/mobile/token")), (nlohmann::json{{"jwt", "t3"}}));
    EXPECT_EQ(statusWith("nx.token=t3"), 200);

    standIn.setIssuedTokens({"chosen"});
    EXPECT_EQ(nlohmann::json::parse(refresh()), (nlohmann::json{{"jwt", "chosen"}}));
    // A token from the given list does not advance the counter: after "t3" and "chosen" comes
    // "t4".
    EXPECT_EQ(nlohmann::json::parse(refresh()), (nlohmann::json{{"jwt", "t4"}}));
    // Four refreshes in all: three on "/refresh" (t2, chosen, t4) and one on "/api/mobile/token"
    // (t3).
    EXPECT_EQ(standIn.refreshCount(), 4u);
    EXPECT_EQ(standIn.requestCount("/refresh"), 3u);
}

TEST_F(TokenModeTest, ScriptedRefreshRepliesWinAndOnlyAJwtInThemChangesTheToken) {
    struct Case {
        ScriptedReply reply;
        std::string tokenAfter;
    };
    // The current token carries over from row to row, so the row that changes it must come last.
    // The numeric "jwt" shows that the value has to be a string to be taken over.
    const Case cases[] = {
        {ScriptedReply::json({{"alert", "Please log in again"}}), "t1"},
        {ScriptedReply::json(nlohmann::json::object()), "t1"},
        {ScriptedReply::html("<html>denied</html>", 403), "t1"},
        {ScriptedReply::json({{"jwt", 7}}), "t1"},
        {ScriptedReply::json({{"alert", "Renewed"}, {"jwt", "t9"}}), "t9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body);
        standIn.reply("POST", "/api/mobile/token", c.reply);
        auto result = client->Post("/api/mobile/token", "", "text/plain");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.reply.status);
        EXPECT_EQ(result->body, c.reply.body);
        EXPECT_EQ(standIn.currentToken(), c.tokenAfter);
    }
    // Scripted refreshes are counted too, including the 403 and those that left the token alone.
    EXPECT_EQ(standIn.refreshCount(), std::size(cases));
}

TEST_F(TokenModeTest, HeldRequestsAreJudgedByTheTokenCurrentOnArrival) {
    // The gate covers the steps route alone, so the refresh below is answered at once and does not
    // count towards the 3.
    standIn.holdUntil("GET", "/pub_api/steps", 3);
    HeldRequests held(standIn.port(), "/pub_api/steps", "Cookie: nx.token=t1\r\n");
    held.send(2);
    ASSERT_TRUE(standIn.waitForRequests(2));
    // The token turns over while they wait; t1 was current when they came.
    EXPECT_EQ(nlohmann::json::parse(refresh()), (nlohmann::json{{"jwt", "t2"}}));
    // Arrives with the same cookie after "t2" became current, so it is refused, and as the third
    // arrival it opens the gate. Positions can be compared here because the first two were
    // recorded before this one was sent.
    held.send(1);
    EXPECT_EQ(held.statuses(), (std::vector<int>{200, 200, 403}));
}

TEST(ServiceStandInWait, WaitingForRequestsIsBoundedAndCountsFromTheLastClear) {
    ServiceStandIn standIn;
    // Nothing has been sent, so the wait runs out and reports false rather than blocking.
    EXPECT_FALSE(standIn.waitForRequests(1, 20ms));
    auto client = clientFor(standIn.port());
    ASSERT_TRUE(client->Get("/a"));
    ASSERT_TRUE(client->Get("/b"));
    // A zero timeout is enough: both replies have come back, and a request is recorded before it
    // is answered.
    EXPECT_TRUE(standIn.waitForRequests(2, 0ms));
    EXPECT_EQ(standIn.requests("/a").size(), 1u);
    standIn.clearRecord();
    EXPECT_TRUE(standIn.requests().empty());
    EXPECT_FALSE(standIn.waitForRequests(1, 0ms));
}

TEST(ClosedLoopbackPort, RefusesConnections) {
    const int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    auto result = clientFor(port)->Get("/pub_api/steps");
    EXPECT_FALSE(result);
    // The error must come from connecting; a port where something listened without answering would
    // give a read error instead.
    EXPECT_EQ(result.error(), httplib::Error::Connection);
}

}  // namespace
}  // namespace testsupport
