#pragma once
// A loopback stand-in of the remote service, so that every test that speaks HTTP talks to a real
// server in the same process: an HTTP/1.1 server on 127.0.0.1 with an ephemeral port that records
// every request and answers each route from a script. A test starts one instance per host it
// needs (API host, recognition host) and tells them apart by port.
//
// Threads: every member may be called from any thread. Requests are served on the server's own
// pool; the record and the scripts are guarded by one mutex, and no reply is sent while it is held.
// Ownership: the test (usually its fixture) owns the instance; destroying it releases held
// replies, ends idle keep-alive connections, stops the server and joins its threads.
//
//   testsupport::ServiceStandIn api;
//   api.reply("GET", "/suggest", testsupport::ScriptedReply::json(nlohmann::json::array()));
//   ... client.get(api.baseURL() + "/suggest?q=x") ...; api.waitForRequests(1);
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

struct RecordedPart {
    std::string name, fileName, contentType, bytes;
};

struct RecordedRequest {
    std::string method;                                        // "GET", "POST"
    std::string path;                                          // without the query, as sent
    std::string rawQuery;                                      // exactly as sent, without "?"; "" when none
    std::vector<std::pair<std::string, std::string>> query;    // decoded, in order sent
    std::vector<std::pair<std::string, std::string>> form;     // decoded urlencoded body fields, in order
    std::vector<RecordedPart> parts;                           // multipart/form-data parts, in order
    std::vector<std::pair<std::string, std::string>> headers;  // as sent: order, names, empty values
    std::optional<std::vector<std::pair<std::string, std::string>>> cookies;  // nullopt: no Cookie header
    std::string body;                                          // raw body

    // First value of that name, or nothing.
    std::optional<std::string> queryValue(const std::string& name) const;
    std::optional<std::string> formValue(const std::string& name) const;
    std::optional<std::string> header(const std::string& name) const;  // case-insensitive
    std::optional<std::string> cookie(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Set-Cookie", "PLAY_SESSION=abc; Path=/"}
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";    // sent exactly; "" sends none

    static ScriptedReply text(std::string body, int status = 200);
    static ScriptedReply json(const nlohmann::json& body, int status = 200);  // application/json
    static ScriptedReply html(std::string body, int status);
    static ScriptedReply empty(int status = 200);
    ScriptedReply& withHeader(std::string name, std::string value);
};

class ServiceStandIn {
public:
    ServiceStandIn();   // listening on 127.0.0.1, ephemeral port, before the constructor returns
    // Listening on 127.0.0.1 at `port` (0: an ephemeral one); nothing when that port cannot be bound.
    static std::unique_ptr<ServiceStandIn> listeningOn(int port);
    // On an ephemeral port, serving up to `maxWorkers` connections at the same time instead of
    // the usual 128 (a benchmark keeping hundreds of keep-alive connections open).
    static std::unique_ptr<ServiceStandIn> withWorkers(size_t maxWorkers);
    ~ServiceStandIn();  // stops and joins; in-flight held replies are released first
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    int port() const;
    std::string host() const;     // "127.0.0.1:<port>"
    std::string baseURL() const;  // "http://127.0.0.1:<port>"

    // Scripts; a route is method + exact path. Unscripted routes answer 404 with an empty body.
    // Everything about a reply is decided when its request arrives (in arrival order); a gate
    // only delays sending it.
    void reply(const std::string& method, const std::string& path, ScriptedReply reply);
    // One reply per request in order; the last one repeats. An empty sequence removes the script.
    void replySequence(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies);
    // Holds the replies of this route until `count` requests to it have arrived since this call
    // (then all answer, and later ones answer at once), or until `releaseHeld()`, or at most
    // `limit` after each request's arrival — never longer.
    void holdUntil(const std::string& method, const std::string& path, size_t count,
                   std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Answers the requests that no script covers (and that token mode does not refuse) instead of
    // the 404: `handler` runs on a server thread, outside the stand-in's lock, once per such
    // request, and its nothing still answers 404. Setting an empty handler removes it.
    using Handler = std::function<std::optional<ScriptedReply>(const RecordedRequest&)>;
    void setHandler(Handler handler);
    // Whether requests are kept in the record (on by default); a long-running server turns it off.
    void setRecording(bool recording);

    // Opens every gate: held replies are sent and later requests are not held.
    void releaseHeld();
    // Number of requests waiting at a gate right now; a request counts from the moment it is
    // recorded, so after `waitForRequests(n)` the held ones are already counted.
    size_t heldCount() const;
    // Connections accepted so far; shows whether a client reused one connection.
    size_t connectionCount() const;

    // Token-aware mode: every request to a protected path answers 403 (empty body) unless its
    // "nx.token" cookie equals the current token. POST "/refresh" and POST "/api/mobile/token"
    // answer {"jwt": "<next token>"} and make it current (tokens "t2", "t3", ... in turn, or the
    // ones given to `setIssuedTokens`), unless a scripted reply for them is set, which then wins;
    // a scripted reply whose body is a JSON object with a string "jwt" makes that token current.
    void enableTokenMode(std::string currentToken, std::vector<std::string> protectedPaths);
    // The tokens the refresh routes issue next, in order; after them the counter resumes.
    void setIssuedTokens(std::vector<std::string> tokens);
    std::string currentToken() const;
    size_t refreshCount() const;  // requests to the two refresh routes

    // The record, in arrival order. A request is recorded before it is answered (or held).
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& path) const;
    size_t requestCount(const std::string& path) const;
    // Waits (condition variable, bounded) until at least `count` requests in all have been recorded.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void clearRecord();

private:
    struct Route {
        std::vector<ScriptedReply> replies;
        size_t served = 0;
    };
    struct Gate {  // shared with the requests held at it, so replacing it cannot strand them
        size_t count = 0;
        size_t arrived = 0;
        std::chrono::milliseconds limit{0};
        bool open = false;
    };
    using RouteKey = std::pair<std::string, std::string>;  // method, path

    void handle(const httplib::Request& request, std::string body, std::vector<RecordedPart> parts,
                httplib::Response& response);
    ScriptedReply decideLocked(const RecordedRequest& request, bool& unscripted);
    ServiceStandIn(int port, bool abortWhenUnbound, size_t maxWorkers = 128);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<RouteKey, Route> routes_;
    std::map<RouteKey, std::shared_ptr<Gate>> gates_;
    size_t held_ = 0;
    bool stopping_ = false;
    std::vector<RecordedRequest> record_;
    bool tokenMode_ = false;
    std::string currentToken_;
    std::vector<std::string> protectedPaths_;
    std::vector<std::string> issuedTokens_;
    size_t tokenCounter_ = 1;
    size_t refreshCount_ = 0;
    std::shared_ptr<const Handler> handler_;
    bool recording_ = true;

    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bind, read the port, close).
int closedLoopbackPort();

// Decoding of application/x-www-form-urlencoded text, shared by query and form: pairs split on
// "&", name and value on the first "="; "+" is a space and "%XX" a byte; a malformed escape is
// kept as written. A pair without "=" has an empty value; empty pairs are skipped.
std::vector<std::pair<std::string, std::string>> decodeFormText(const std::string& text);

}  // namespace testsupport
