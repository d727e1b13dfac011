// Requests of a Session against the loopback stand-in: encoding, headers, validation, the
// delegate hooks, retries, cancellation, invalid URLs, readers and transport failures.
#include "NetTestSupport.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/net/NetErrors.hpp"
#include "platform/net/Session.hpp"
#include "support/ServiceStandIn.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace platform;
using nettest::Captured;
using nettest::capture;
using nettest::waitFor;
using testsupport::ScriptedReply;
using ::testing::ElementsAre;
using ::testing::Pair;

// Records every call of the two delegate hooks (they run on the network thread).
struct HookLog {
    // One call of the did-complete hook. `status` is empty when there was no reply, `error` is
    // empty when the send succeeded, and `url` is "" when the request has no URL request.
    struct Completion {
        std::optional<int> status;
        std::optional<Error> error;
        std::string url;
    };
    // Guards both lists: the hooks append on the network thread while the test reads on the main
    // thread.
    std::mutex mutex;
    std::vector<Completion> completions;
    std::vector<std::pair<int, std::string>> cached;  // status, body

    ~HookLog() {
        // The fixture's session outlives this log.
        if (installedOn != nullptr) {
            // Both hooks capture this log, so leaving them installed would let a later completion
            // write into a destroyed object.
            installedOn->setTaskDidComplete(nullptr);
            installedOn->setWillCacheResponse(nullptr);
        }
    }

    // Not owning, and null until `install` runs. The session must still exist when this log is
    // destroyed, so a test that installs a log must not drop the session first.
    Session* installedOn = nullptr;

    void install(Session& session) {
        installedOn = &session;
        session.setTaskDidComplete([this](Session&, const DataRequest& request, const std::optional<HTTPReply>& reply,
                                          const std::optional<Error>& error) {
            std::lock_guard lock(mutex);
            // Copies what it needs out of the arguments, as the reply, the error and the request
            // are only lent to the hook for the call.
            completions.push_back({reply ? std::optional<int>(reply->statusCode) : std::nullopt, error,
                                   request.urlRequest() ? request.urlRequest()->url : ""});
        });
        session.setWillCacheResponse(
            [this](Session&, const DataRequest&, const HTTPReply& reply,
                   const std::shared_ptr<const Bytes>& body) -> std::shared_ptr<const Bytes> {
                std::lock_guard lock(mutex);
                cached.emplace_back(reply.statusCode, nettest::bytesText(*body));
                // Handing the same body back makes the hook a pure observer: it changes nothing
                // about what would be cached.
                return body;
            });
    }
    // Returns a copy made under the lock, so the test can go through it while the network thread
    // may still append.
    std::vector<Completion> completionsNow() {
        std::lock_guard lock(mutex);
        return completions;
    }
    std::vector<std::pair<int, std::string>> cachedNow() {
        std::lock_guard lock(mutex);
        return cached;
    }
};

// Sets "X-Attempt" to how often it has run; counts its runs.
class CountingAdapter final : public RequestAdapter {
public:
    std::optional<Error> adapt(URLRequest& request) override {
        // The number is taken once and then used for the header, so two overlapping runs could not
        // both write the same value.
        const int run = ++runs;
        request.headers.set("X-Attempt", std::to_string(run));
        // No error means that the request goes ahead with the header set above.
        return std::nullopt;
    }
    std::atomic<int> runs{0};
};

// Answers every failure with a fixed decision, from inside `should`.
class FixedRetrier final : public RequestRetrier {
public:
    // `retriesAllowed` counts the sends after the first one: 0 turns down the first failure, yet
    // the retrier is still asked and `calls` becomes 1.
    explicit FixedRetrier(int retriesAllowed) : retriesAllowed_(retriesAllowed) {}
    void should(Session&, const DataRequest& request, const Error& error, RetryCompletion completion) override {
        ++calls;
        {
            // Held just for the append and released before the completion is called, so that
            // whatever the completion does runs without this lock.
            std::lock_guard lock(mutex);
            errors.push_back(error);
        }
        // With 2 retries allowed, the failures of attempts 1 and 2 are answered yes and that of
        // attempt 3 no: three sends and three calls. The second argument is the delay in seconds.
        completion(request.attemptCount() <= retriesAllowed_, 0);
    }
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<Error> errors;

private:
    const int retriesAllowed_;
};

class SessionTest : public ::testing::Test {
protected:
    std::string url(const std::string& path) const { return service.baseURL() + path; }

    // Everything posted earlier to the network thread, and every reader queued on the main
    // queue before it, has run when this returns: a request through a fresh session is served
    // after them, and its reader runs after theirs.
    void settle() {
        // A session of its own, without the test's hooks, adapter or retrier, so the barrier does
        // not show up in their counts. The service does record it, so a check on the total number
        // of requests after settling must allow for one more.
        auto plain = Session::create(nettest::isolatedConfiguration());
        Captured<Bytes> barrier;
        plain->request(url("/barrier"))->responseData(capture(barrier));
        ASSERT_TRUE(waitFor(barrier));
    }

    // Declared before the session and therefore destroyed after it: members go in reverse order,
    // so the service is still there while the session is taken down.
    testsupport::ServiceStandIn service;
    std::shared_ptr<Session> session = Session::create(nettest::isolatedConfiguration());
};

// ---- Encoding and headers -------------------------------------------------------------------

TEST_F(SessionTest, GetParametersFollowTheExistingQueryAndArriveDecodedIntact) {
    service.reply("GET", "/echo", ScriptedReply::text("ok"));
    Captured<std::string> text;
    session->request(url("/echo?existing=1"), HTTPMethod::get,
                     {{"q", "+ & = % tab\t é"}, {"a b", "x=y&z"}, {"empty", ""}})
        ->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    // Asserted and not just expected, because the next line indexes the list.
    ASSERT_EQ(service.requests().size(), 1u);
    const auto recorded = service.requests()[0];
    EXPECT_EQ(recorded.method, "GET");
    // The existing query stays first and untouched. In the added part a space becomes %20 and not
    // "+", a real "+" becomes %2B, the tab %09, and é its two UTF-8 bytes %C3%A9. The space in the
    // name "a b" is escaped too, and the empty value keeps its "=".
    EXPECT_EQ(recorded.rawQuery, "existing=1&q=%2B%20%26%20%3D%20%25%20tab%09%20%C3%A9&a%20b=x%3Dy%26z&empty=");
    EXPECT_THAT(recorded.query, ElementsAre(Pair("existing", "1"), Pair("q", "+ & = % tab\t é"), Pair("a b", "x=y&z"),
                                            Pair("empty", "")));
    // The parameters of a GET go into the URL and must not be sent a second time as a body.
    EXPECT_TRUE(recorded.body.empty());
}

TEST_F(SessionTest, PostParametersAreAFormBodyInOrder) {
    service.reply("POST", "/form", ScriptedReply::text("ok"));
    Captured<std::string> text;
    // The name "z" is given twice with another name between, so a map or a sort anywhere on the
    // way would lose a value or change the order.
    session->request(url("/form"), HTTPMethod::post, {{"z", "+ & = % tab\t é"}, {"a", "1"}, {"z", "again"}})
        ->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    ASSERT_EQ(service.requests().size(), 1u);
    const auto recorded = service.requests()[0];
    EXPECT_EQ(recorded.method, "POST");
    // For a POST the parameters travel in the body alone; nothing of them is added to the URL.
    EXPECT_EQ(recorded.rawQuery, "");
    EXPECT_EQ(recorded.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_THAT(recorded.form, ElementsAre(Pair("z", "+ & = % tab\t é"), Pair("a", "1"), Pair("z", "again")));
}

TEST_F(SessionTest, HeadersLayerConfigurationThenRequestThenAdapter) {
    auto adapter = std::make_shared<CountingAdapter>();
    session->setAdapter(adapter);
    service.reply("GET", "/headers", ScriptedReply::text("ok"));

    // `Accept-Language` is also given here to show that a request's own field wins over the
    // configuration, and that the value arrives once, not joined to a default.
    auto request = session->request(url("/headers"), HTTPMethod::get, {}, {{"Accept-Language", "fr;q=1.0"}});
    // The adapter ran as the request was made, on this thread.
    ASSERT_TRUE(request->urlRequest());
    // Looked up in lower case although the adapter set "X-Attempt": field names are compared
    // without regard to case.
    EXPECT_EQ(request->urlRequest()->headers.value("x-attempt"), "1");
    Captured<std::string> text;
    request->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    const auto recorded = service.requests().at(0);
    EXPECT_EQ(recorded.header("Accept-Language"), "fr;q=1.0");
    EXPECT_EQ(recorded.header("X-Attempt"), "1");
    ASSERT_TRUE(recorded.header("User-Agent"));
    // Only the library's name is looked for, because the number after it changes with the libcurl
    // in use.
    EXPECT_THAT(*recorded.header("User-Agent"), ::testing::HasSubstr("libcurl/"));
    EXPECT_EQ(recorded.header("Accept-Encoding"), "br;q=1.0, gzip;q=0.9, deflate;q=0.8");
    EXPECT_FALSE(recorded.cookies) << "nothing adds a Cookie header by itself";
    // One run for one send: the first send uses the request as it was adapted when made, and does
    // not adapt it again.
    EXPECT_EQ(adapter->runs, 1);
}

TEST_F(SessionTest, TheURLSentIsTheAdaptedOneOnEveryAttemptAndEveryReusedHandle) {
    // From its third run on, moves "/first" to "/second".
    class MovingAdapter final : public RequestAdapter {
    public:
        std::optional<Error> adapt(URLRequest& request) override {
            const auto at = request.url.find("/first");
            // The run is counted before the URL is looked at, so "/plain" counts too. Run 1 is
            // "/plain", run 2 the first "/first", run 3 its retry, which is moved, and run 4 the
            // last request, which is moved at once. The 6 is the length of "/first".
            if (++runs > 2 && at != std::string::npos) request.url.replace(at, 6, "/second");
            return std::nullopt;
        }
        int runs = 0;
    };
    auto adapter = std::make_shared<MovingAdapter>();
    session->setAdapter(adapter);
    // One retry is needed for the 403 of "/first"; the other requests succeed on their first send.
    session->setRetrier(std::make_shared<FixedRetrier>(1));
    service.reply("GET", "/plain", ScriptedReply::text("plain"));
    service.reply("GET", "/first", ScriptedReply::empty(403));
    service.reply("GET", "/second", ScriptedReply::text("second"));

    // Sent as made, then as adapted anew for the retry, then as the adapter moved it at once:
    // each on a handle that the one before it used.
    for (const auto& [path, expected] : {std::pair{"/plain", "plain"}, {"/first", "second"}, {"/first", "second"}}) {
        Captured<std::string> text;
        // Validation turns the 403 into a failure. Without it the reply would count as a success
        // with an empty text, and the retrier would not be asked.
        session->request(url(path))->validate().responseText(capture(text));
        ASSERT_TRUE(waitFor(text));
        ASSERT_TRUE(text.result->isSuccess()) << path << ": " << text.error().description();
        EXPECT_EQ(text.value(), expected) << path;
    }
    EXPECT_EQ(service.requests("/plain").size(), 1u);
    EXPECT_EQ(service.requests("/first").size(), 1u) << "only the attempt before the adapter moved it";
    // One from the retry of the second request and one from the third request, which never went to
    // "/first".
    EXPECT_EQ(service.requests("/second").size(), 2u);
}

TEST_F(SessionTest, AFieldIsSentWithAnEmptyValueAndLineBreaksNeverStartAnother) {
    service.reply("GET", "/headers", ScriptedReply::text("ok"));
    Captured<std::string> text;
    session
        ->request(url("/headers"), HTTPMethod::get, {},
                  {{"X-Empty", ""}, {"X-Note", "a\r\nX-Injected: 1"}, {"X-Nul", std::string("a\0X-Cut: 1", 10)}})
        ->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    const auto recorded = service.requests().at(0);
    // An empty string and not `nullopt`: the field was there. libcurl leaves out a field given as
    // a name and a colon with nothing after it, so an empty value has to be passed to it in
    // another form.
    EXPECT_EQ(recorded.header("X-Empty"), "");
    // The carriage return and the line feed each became one space, hence the two spaces. What
    // follows stays part of the value of `X-Note`.
    EXPECT_EQ(recorded.header("X-Note"), "a  X-Injected: 1");
    EXPECT_EQ(recorded.header("X-Injected"), std::nullopt);
    // The value was built with its length of 10, because a plain literal would have ended at the
    // NUL. That one byte becomes one space, and the text after it is kept.
    EXPECT_EQ(recorded.header("X-Nul"), "a X-Cut: 1") << "a NUL neither ends the field nor starts another";
    EXPECT_EQ(recorded.header("X-Cut"), std::nullopt);
}

TEST_F(SessionTest, ManyFieldsAreAllSentAndTheNextRequestSendsOnlyItsOwn) {
    service.reply("GET", "/headers", ScriptedReply::text("ok"));
    HTTPHeaders many;
    // Each field has a value of its own, so one that is lost, repeated or swapped shows up under
    // its name.
    for (int index = 0; index < 40; ++index) many.add("X-Field-" + std::to_string(index), std::to_string(index));
    Captured<std::string> first;
    session->request(url("/headers"), HTTPMethod::get, {}, many)->responseText(capture(first));
    ASSERT_TRUE(waitFor(first));
    // The next transfer may take the same handle: it sends its own fields and nothing of the last.
    Captured<std::string> second;
    // Made after the first reply has been read, so the first transfer is over and the two records
    // stand in the order of sending.
    session->request(url("/headers"), HTTPMethod::get, {}, {{"X-Only", "1"}})->responseText(capture(second));
    ASSERT_TRUE(waitFor(second));

    const auto recorded = service.requests();
    ASSERT_EQ(recorded.size(), 2u);
    for (int index = 0; index < 40; ++index) {
        EXPECT_EQ(recorded[0].header("X-Field-" + std::to_string(index)), std::to_string(index));
    }
    EXPECT_EQ(recorded[1].header("X-Only"), "1");
    // Looks for a field of the first request in the second one: a header list left on a reused
    // handle would be sent again here.
    EXPECT_EQ(recorded[1].header("X-Field-0"), std::nullopt);
}

// ---- Validation and the delegate hooks ------------------------------------------------------

struct StatusCase {
    // The status the service answers with, whether the request calls `validate`, and whether the
    // reader should then see a failure.
    int status;
    bool validate;
    bool fails;
};

class ValidationTest : public SessionTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ValidationTest, StatusOutsideTwoHundredsFailsAValidatedRequestAndReachesDidComplete) {
    const StatusCase& c = GetParam();
    HookLog hooks;
    hooks.install(*session);
    // Allows no retry, so each case is sent once; the retrier is there to count whether it was
    // asked.
    auto retrier = std::make_shared<FixedRetrier>(0);
    session->setRetrier(retrier);
    service.reply("GET", "/status", ScriptedReply::text("body", c.status));

    Captured<std::string> text;
    auto request = session->request(url("/status"));
    // Must come before the reader below, because attaching a reader is what starts the request.
    if (c.validate) request->validate();
    request->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    ASSERT_TRUE(text.reply);
    EXPECT_EQ(text.reply->statusCode, c.status);
    // Read without settling first: the did-complete hook has already run by the time the reader is
    // called.
    const auto completions = hooks.completionsNow();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].status, c.status);
    if (c.fails) {
        ASSERT_FALSE(text.result->isSuccess());
        EXPECT_EQ(ResponseValidationError::statusCode(text.error()), c.status);
        ASSERT_TRUE(completions[0].error);
        EXPECT_EQ(ResponseValidationError::statusCode(*completions[0].error), c.status);
        EXPECT_EQ(retrier->calls, 1) << "a validation failure goes through the retrier";
    } else {
        ASSERT_TRUE(text.result->isSuccess());
        // A 204 reply has no body, so the text is empty although the script gave it one.
        EXPECT_EQ(text.value(), c.status == 204 ? "" : "body");
        EXPECT_FALSE(completions[0].error);
        // An error status on a request that was not validated is an ordinary reply: no failure,
        // and so nothing to ask the retrier about.
        EXPECT_EQ(retrier->calls, 0);
    }
    EXPECT_TRUE(text.allOnMain);
}

// 299 and 300 are the two sides of the upper limit. The last two cases send error statuses without
// validation, which succeed.
INSTANTIATE_TEST_SUITE_P(Statuses, ValidationTest,
                         ::testing::Values(StatusCase{200, true, false}, StatusCase{204, true, false},
                                           StatusCase{299, true, false}, StatusCase{300, true, true},
                                           StatusCase{403, true, true}, StatusCase{500, true, true},
                                           StatusCase{500, false, false}, StatusCase{404, false, false}));

TEST_F(SessionTest, WillCacheIsCalledOnlyForGetReplieswithATwoHundredStatus) {
    HookLog hooks;
    hooks.install(*session);
    service.reply("GET", "/ok", ScriptedReply::text("kept"));
    service.reply("GET", "/missing", ScriptedReply::text("gone", 404));
    service.reply("POST", "/ok", ScriptedReply::text("posted"));

    // The 404 is asked for with and without validation, so that both the status and the failure
    // are seen to keep the hook from being called.
    Captured<std::string> getOK, getMissing, postOK, getMissingValidated;
    session->request(url("/ok"))->responseText(capture(getOK));
    session->request(url("/missing"))->responseText(capture(getMissing));
    session->request(url("/missing"))->validate().responseText(capture(getMissingValidated));
    session->request(url("/ok"), HTTPMethod::post, {{"a", "1"}})->responseText(capture(postOK));
    ASSERT_TRUE(platform::runMainUntil(
        [&] { return getOK.done() && getMissing.done() && postOK.done() && getMissingValidated.done(); }));

    // One of the four replies qualifies. The 404s fail on their status, and the POST fails on its
    // method although its status is 200.
    EXPECT_THAT(hooks.cachedNow(), ElementsAre(Pair(200, "kept")));
    // The other hook has no such filter: it ran for each of the four sends.
    EXPECT_EQ(hooks.completionsNow().size(), 4u);
}

TEST_F(SessionTest, MainQueueWorkThatAHookOrTheRetrierQueuesWakesTheMainThreadAtOnce) {
    // The network thread holds back its wakes of the main thread while it reports the transfers
    // that ended in one of its turns; a hook may wait for the work it queues there. What the hooks
    // touch is shared with them, so a hook that runs late, after an early end of the test, finds
    // it still there.
    struct Seen {
        std::atomic<int> wakes{0};
        std::mutex mutex;
        std::vector<std::string> wokenAtOnce;
        // Queues an empty piece of work and looks at once whether the wake count rose. A wake that
        // was held back until the end of the turn would come after this look, and the caller would
        // not be listed.
        void queueAndLook(const std::string& caller) {
            const int before = wakes.load();
            DispatchQueue::main().async([] {});
            std::lock_guard lock(mutex);
            if (wakes.load() > before) wokenAtOnce.push_back(caller);
        }
    };
    auto seen = std::make_shared<Seen>();
    class LookingRetrier final : public RequestRetrier {
    public:
        explicit LookingRetrier(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
        void should(Session&, const DataRequest&, const Error&, RetryCompletion completion) override {
            seen_->queueAndLook("retrier");
            // Always refuses, so the failing request is sent once and the retrier is listed once.
            completion(false, 0);
        }

    private:
        std::shared_ptr<Seen> seen_;
    };
    // Undoes the hooks from a destructor, so that it also happens when an ASSERT leaves the test
    // early. The wake handler belongs to the process and not to the session, and would otherwise
    // stay in place for later tests.
    struct Uninstall {
        Session& session;
        ~Uninstall() {
            session.setRetrier(nullptr);
            session.setWillCacheResponse(nullptr);
            session.setTaskDidComplete(nullptr);
            setMainQueueWakeHandler(nullptr);
        }
    } uninstall{*session};
    // The handler owns a share of `seen`, as the hooks below do, so the counter lives as long as
    // anything that may still raise it.
    setMainQueueWakeHandler([seen] { ++seen->wakes; });
    session->setRetrier(std::make_shared<LookingRetrier>(seen));
    session->setWillCacheResponse([seen](Session&, const DataRequest&, const HTTPReply&,
                                         const std::shared_ptr<const Bytes>& body) -> std::shared_ptr<const Bytes> {
        seen->queueAndLook("will-cache");
        return body;
    });
    session->setTaskDidComplete([seen](Session&, const DataRequest&, const std::optional<HTTPReply>&,
                                       const std::optional<Error>&) { seen->queueAndLook("did-complete"); });
    service.reply("GET", "/ok", ScriptedReply::text("ok"));
    service.reply("GET", "/down", ScriptedReply::text("no", 503));

    Captured<std::string> served;
    session->request(url("/ok"))->responseText(capture(served));
    ASSERT_TRUE(waitFor(served));
    // Sent after the first request has been answered, which gives the callers a fixed order in the
    // list.
    Captured<std::string> refused;
    session->request(url("/down"))->validate().responseText(capture(refused));
    ASSERT_TRUE(waitFor(refused));

    std::lock_guard lock(seen->mutex);
    // The 200 reply to a GET calls will-cache and then did-complete. The validated 503 is not
    // offered for caching; it calls did-complete first and the retrier after it.
    EXPECT_THAT(seen->wokenAtOnce, ElementsAre("will-cache", "did-complete", "did-complete", "retrier"));
}

TEST_F(SessionTest, ReadersOfRequestsThatEndTogetherAreAnnouncedByAWake) {
    // Drained only when woken, as the desktop's loop drains: a reader queued without a wake to
    // follow would wait here until the bound.
    struct Wakes {
        // `mutex` guards `count`, which only grows. The loop below compares it with the value it
        // saw last, so a wake that comes while nobody waits is not lost.
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };
    auto wakes = std::make_shared<Wakes>();
    struct Uninstall {
        ~Uninstall() { setMainQueueWakeHandler(nullptr); }
    } uninstall;
    setMainQueueWakeHandler([wakes] {
        std::lock_guard lock(wakes->mutex);
        ++wakes->count;
        wakes->changed.notify_all();
    });
    service.reply("GET", "/ok", ScriptedReply::text("ok"));
    constexpr int requests = 20;
    // Made at its full size at once: each reader keeps a reference to its element, and a vector
    // that grew would move the elements away.
    std::vector<Captured<Bytes>> replies(requests);
    for (auto& reply : replies) session->request(url("/ok"))->responseData(capture(reply));

    auto allDone = [&] { return std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r.done(); }); };
    int drainedAt = 0;
    while (!allDone()) {
        std::unique_lock lock(wakes->mutex);
        // Waits for a wake newer than the last one dealt with. The ASSERT fails when readers are
        // still missing and none comes within 5 seconds.
        ASSERT_TRUE(wakes->changed.wait_for(lock, std::chrono::seconds(5), [&] { return wakes->count > drainedAt; }))
            << "readers were queued with no wake after them";
        // Noted before draining and not after. If the count goes from 3 to 4 during the drain, 4
        // is greater than 3 and the loop drains again; noted afterwards, that wake would be taken
        // as dealt with.
        drainedAt = wakes->count;
        // The wake handler takes this same mutex, so holding it while draining would block a
        // thread that queues work, or this one if a reader queued some.
        lock.unlock();
        drainMain();
    }
    for (const auto& reply : replies) EXPECT_EQ(reply.calls, 1);
}

// ---- Retries --------------------------------------------------------------------------------

TEST_F(SessionTest, RetryReRunsTheAdapterAndSendsAgain) {
    HookLog hooks;
    hooks.install(*session);
    auto adapter = std::make_shared<CountingAdapter>();
    auto retrier = std::make_shared<FixedRetrier>(1);
    session->setAdapter(adapter);
    session->setRetrier(retrier);
    // The first send is refused and the second is answered, so the text "fresh" can only come from
    // the retry.
    service.replySequence("GET", "/token", {ScriptedReply::empty(403), ScriptedReply::text("fresh")});

    Captured<std::string> text;
    auto request = session->request(url("/token"));
    request->validate().responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    ASSERT_TRUE(text.result->isSuccess()) << text.error().description();
    EXPECT_EQ(text.value(), "fresh");
    EXPECT_EQ(request->attemptCount(), 2);
    // One run when the request was made and one for the retry.
    EXPECT_EQ(adapter->runs, 2);
    const auto recorded = service.requests("/token");
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].header("X-Attempt"), "1");
    EXPECT_EQ(recorded[1].header("X-Attempt"), "2");
    // The request now shows what was sent last, not what was first made.
    EXPECT_EQ(request->urlRequest()->headers.value("X-Attempt"), "2");
    const auto completions = hooks.completionsNow();
    ASSERT_EQ(completions.size(), 2u) << "did-complete sees every send";
    EXPECT_EQ(completions[0].status, 403);
    EXPECT_TRUE(completions[0].error);
    EXPECT_EQ(completions[1].status, 200);
    EXPECT_FALSE(completions[1].error);

    // A second delivery could still be on its way when the first one ends the wait above. Settling
    // lets it arrive, so that the count of 1 means something.
    settle();
    EXPECT_EQ(text.calls, 1);
}

TEST_F(SessionTest, ARetrierThatGivesUpDeliversTheLastFailureOnce) {
    auto retrier = std::make_shared<FixedRetrier>(2);
    session->setRetrier(retrier);
    service.reply("GET", "/down", ScriptedReply::text("no", 503));

    Captured<std::string> text;
    auto request = session->request(url("/down"));
    request->validate().responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    EXPECT_EQ(ResponseValidationError::statusCode(text.error()), 503);
    // The first send and two retries. The third failure is also put to the retrier, whose answer
    // is then no.
    EXPECT_EQ(request->attemptCount(), 3);
    EXPECT_EQ(retrier->calls, 3);
    EXPECT_EQ(service.requestCount("/down"), 3u);
    settle();
    EXPECT_EQ(text.calls, 1);
}

TEST_F(SessionTest, ARetrierThatDropsItsCompletionCountsAsNoRetry) {
    struct Forgetful final : RequestRetrier {
        // Returns without keeping the completion, so its last copy is destroyed uncalled. That
        // alone has to end the request, or the wait below would run into its time limit.
        void should(Session&, const DataRequest&, const Error&, RetryCompletion) override {}
    };
    session->setRetrier(std::make_shared<Forgetful>());
    service.reply("GET", "/down", ScriptedReply::text("no", 500));

    Captured<std::string> text;
    session->request(url("/down"))->validate().responseText(capture(text));
    ASSERT_TRUE(waitFor(text));
    EXPECT_EQ(ResponseValidationError::statusCode(text.error()), 500);
}

TEST_F(SessionTest, ADelayedRetryWaitsForTheDispatchClock) {
    auto clock = std::make_shared<ManualClock>();
    // Replaces the clock before the request is made, so that the delay of the retry is measured on
    // the clock the test moves by hand.
    setDispatchClockForTesting(clock);
    struct DelayingRetrier final : RequestRetrier {
        void should(Session&, const DataRequest& request, const Error&, RetryCompletion completion) override {
            // Asks for a retry 30 seconds later, and only after the first attempt.
            completion(request.attemptCount() == 1, 30.0);
            // Raised after the completion has returned. The test moves the clock once it sees
            // this, so raising it earlier could let the clock move before the delay had been set.
            ++calls;
        }
        std::atomic<int> calls{0};
    };
    auto retrier = std::make_shared<DelayingRetrier>();
    session->setRetrier(retrier);
    service.replySequence("GET", "/later", {ScriptedReply::empty(503), ScriptedReply::text("now")});

    Captured<std::string> text;
    session->request(url("/later"))->validate().responseText(capture(text));
    ASSERT_TRUE(platform::runMainUntil([&] { return retrier->calls == 1; }));
    // One second short of the delay. Settling then gives a retry that came too early the time to
    // reach the service and be counted.
    clock->advance(std::chrono::seconds(29));
    settle();
    EXPECT_EQ(service.requestCount("/later"), 1u);
    EXPECT_FALSE(text.done());

    // 29 and 1 make the full 30 seconds, and the retry goes out.
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor(text));
    EXPECT_EQ(text.value(), "now");
    EXPECT_EQ(service.requestCount("/later"), 2u);
    // The clock is shared by the whole process, so it is put back for the tests that follow.
    setDispatchClockForTesting(nullptr);
}

// The service client's retrier holds its own lock while it calls the completions of waiting
// requests, and its adapter may take that lock too. The completion must only queue work: one
// that re-sent (and so re-adapted) on the calling thread would deadlock here, and one that
// needed the network thread while that thread waits for the retrier's lock would too.
TEST_F(SessionTest, ACompletionCalledUnderTheRetriersLockWhileAnotherRequestFailsDoesNotDeadlock) {
    // Adapter and retrier in one object, so that both sides take the same lock, as the deadlock
    // needs.
    struct LockingRetrier final : RequestRetrier, RequestAdapter {
        std::mutex lock;  // the retrier's own lock, deliberately not recursive
        std::mutex signalMutex;
        std::condition_variable signal;
        RetryCompletion waiting;            // guarded by lock
        bool failingRequestArrived = false;  // guarded by signalMutex
        std::atomic<int> forbiddenCalls{0};
        std::atomic<bool> firstRefused{false};

        std::optional<Error> adapt(URLRequest&) override {
            // Taking the lock here is what would catch a completion that adapted the request again
            // on its caller's thread: that thread already holds this lock.
            std::lock_guard guard(lock);
            return std::nullopt;
        }
        void should(Session&, const DataRequest& request, const Error&, RetryCompletion completion) override {
            // Tells the two requests apart by their status: 403 is the one that is kept waiting,
            // and the 500 goes on to the signal below.
            const int status = request.reply() ? request.reply()->statusCode : 0;
            if (status == 403) {
                std::lock_guard guard(lock);
                waiting = std::move(completion);
                // Set after the completion has been stored, so the test that waits for this flag
                // knows there is one to call.
                firstRefused = true;
                return;
            }
            {
                // Uses a mutex of its own because the refresh thread holds `lock` at this moment;
                // a signal guarded by that lock could never be given.
                std::lock_guard guard(signalMutex);
                failingRequestArrived = true;
            }
            signal.notify_all();
            std::lock_guard guard(lock);  // blocks the network thread while the refresh holds it
            completion(false, 0);
        }
    };
    auto retrier = std::make_shared<LockingRetrier>();
    session->setAdapter(retrier);
    session->setRetrier(retrier);
    service.replySequence("GET", "/refused", {ScriptedReply::empty(403), ScriptedReply::text("again")});
    service.reply("GET", "/broken", ScriptedReply::text("no", 500));

    Captured<std::string> refused, broken;
    auto first = session->request(url("/refused"));
    // Made (and so adapted) now; sent once the refresh below holds the lock.
    auto second = session->request(url("/broken"));
    first->validate().responseText(capture(refused));
    // The refresh thread calls `waiting`, so it must not start before the first request's
    // completion has been stored there.
    ASSERT_TRUE(platform::runMainUntil([&] { return retrier->firstRefused.load(); }));

    std::atomic<bool> refreshHoldsLock{false};
    bool sawFailingRequest = false;
    std::thread refresh([&] {
        std::lock_guard guard(retrier->lock);
        refreshHoldsLock = true;
        {
            std::unique_lock wait(retrier->signalMutex);
            // Bounded, so the thread ends and can be joined even if the failure never arrives. The
            // result is checked on the main thread after the join.
            sawFailingRequest = retrier->signal.wait_for(wait, std::chrono::seconds(5),
                                                         [&] { return retrier->failingRequestArrived; });
        }
        // Still under the lock, while the network thread waits for it.
        retrier->waiting(true, 0);
    });
    // The second request may start only when the lock is taken. Otherwise the network thread could
    // pass through the retrier without ever waiting, and the test would prove nothing.
    ASSERT_TRUE(platform::runMainUntil([&] { return refreshHoldsLock.load(); }));
    second->validate().responseText(capture(broken));

    // Kept in a variable and asserted after the join, because leaving the test with an unjoined
    // `std::thread` would end the whole program.
    const bool bothDone = platform::runMainUntil([&] { return refused.done() && broken.done(); });
    refresh.join();
    ASSERT_TRUE(bothDone);
    EXPECT_TRUE(sawFailingRequest);
    ASSERT_TRUE(refused.result->isSuccess());
    EXPECT_EQ(refused.value(), "again");
    EXPECT_EQ(first->attemptCount(), 2);
    EXPECT_EQ(ResponseValidationError::statusCode(broken.error()), 500);
    settle();
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(broken.calls, 1);
}

// ---- Cancellation ---------------------------------------------------------------------------

TEST_F(SessionTest, CancelBeforeStartingSendsNothingAndFailsTheReaderOnce) {
    HookLog hooks;
    hooks.install(*session);
    auto request = session->request(url("/never"));
    request->cancel();
    Captured<std::string> text;
    // The request is already cancelled, but a reader attached now must still be called, with the
    // cancellation as its error.
    request->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));
    EXPECT_TRUE(URLError::isCancellation(text.error()));
    settle();
    EXPECT_EQ(service.requestCount("/never"), 0u);
    // Did-complete reports sends, and nothing was sent.
    EXPECT_TRUE(hooks.completionsNow().empty());
    EXPECT_EQ(text.calls, 1);
}

TEST_F(SessionTest, CancelInFlightAbortsTheTransferAndReportsMinus999Once) {
    HookLog hooks;
    hooks.install(*session);
    // Five retries are allowed, so if nothing is retried, it is not because the retrier said no.
    auto retrier = std::make_shared<FixedRetrier>(5);
    session->setRetrier(retrier);
    // The reply waits for a second request that never comes, which keeps the first one in flight
    // until the test releases it.
    service.holdUntil("GET", "/slow", 2);
    service.reply("GET", "/slow", ScriptedReply::text("late"));

    Captured<std::string> text;
    auto request = session->request(url("/slow"));
    request->responseText(capture(text));
    // Without this wait the cancellation could come before the request had left, which is the case
    // of the test above.
    ASSERT_TRUE(service.waitForRequests(1));
    request->cancel();
    // The second call finds the request already cancelled and must not lead to a second report.
    request->cancel();
    ASSERT_TRUE(waitFor(text));

    EXPECT_EQ(text.error().domain, URLError::domain);
    EXPECT_EQ(text.error().code, URLError::cancelled);
    EXPECT_FALSE(text.reply);
    EXPECT_TRUE(request->isCancelled());
    const auto completions = hooks.completionsNow();
    // Unlike a request cancelled before it started, this one had been sent, so did-complete hears
    // of its end.
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_TRUE(completions[0].error);
    EXPECT_EQ(completions[0].error->code, URLError::cancelled);
    EXPECT_EQ(retrier->calls, 0) << "a cancelled request is not retried";
    // Lets the held reply go after the cancellation. Settling then gives it the chance to reach
    // the reader wrongly a second time.
    service.releaseHeld();
    settle();
    EXPECT_EQ(text.calls, 1);
}

TEST_F(SessionTest, CancelWhileTheRetrierDecidesEndsTheRequestAtOnce) {
    struct Keeping final : RequestRetrier {
        void should(Session&, const DataRequest&, const Error&, RetryCompletion completion) override {
            // The network thread stores the completion while the main thread asks for it through
            // `hasKept`.
            std::lock_guard guard(mutex);
            kept = std::move(completion);
        }
        bool hasKept() {
            std::lock_guard guard(mutex);
            return static_cast<bool>(kept);
        }
        std::mutex mutex;
        RetryCompletion kept;
    };
    auto retrier = std::make_shared<Keeping>();
    session->setRetrier(retrier);
    service.reply("GET", "/refused", ScriptedReply::empty(403));

    Captured<std::string> text;
    auto request = session->request(url("/refused"));
    request->validate().responseText(capture(text));
    ASSERT_TRUE(platform::runMainUntil([&] { return retrier->hasKept(); }));
    // At this point no transfer is running and the retrier has not answered. The reader must be
    // called all the same, without waiting for that answer.
    request->cancel();
    ASSERT_TRUE(waitFor(text));
    EXPECT_TRUE(URLError::isCancellation(text.error()));

    retrier->kept(true, 0);  // too late: nothing is sent again
    settle();
    EXPECT_EQ(service.requestCount("/refused"), 1u);
    EXPECT_EQ(text.calls, 1);
}

TEST_F(SessionTest, CancelAfterTheEndChangesNothing) {
    service.reply("GET", "/done", ScriptedReply::text("fine"));
    Captured<std::string> text;
    auto request = session->request(url("/done"));
    request->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));
    // The outcome is fixed once the request has ended. A cancellation now must neither replace it
    // nor mark the request as cancelled, as the later reader shows.
    request->cancel();
    Captured<std::string> later;
    request->responseText(capture(later));
    ASSERT_TRUE(waitFor(later));
    EXPECT_EQ(later.value(), "fine");
    EXPECT_FALSE(request->isCancelled());
}

TEST_F(SessionTest, InvalidateAndCancelEndsUnfinishedRequestsAndLaterOnes) {
    service.holdUntil("GET", "/slow", 2);
    Captured<std::string> inFlight, afterwards;
    session->request(url("/slow"))->responseText(capture(inFlight));
    ASSERT_TRUE(service.waitForRequests(1));
    session->invalidateAndCancel();
    // An invalidated session still returns a request, and its reader is still called, so callers
    // do not have to deal with a missing one.
    session->request(url("/slow"))->responseText(capture(afterwards));
    ASSERT_TRUE(platform::runMainUntil([&] { return inFlight.done() && afterwards.done(); }));
    EXPECT_TRUE(URLError::isCancellation(inFlight.error()));
    EXPECT_TRUE(URLError::isCancellation(afterwards.error()));
    service.releaseHeld();
}

// The session forgets a request the moment it ends, however it ends, so the ones it keeps are
// exactly those still unfinished (and starting another never has to sift through old ones).
TEST_F(SessionTest, TheSessionKeepsOnlyItsUnfinishedRequests) {
    service.reply("GET", "/ok", ScriptedReply::text("fine"));
    service.replySequence("GET", "/again", {ScriptedReply::empty(500), ScriptedReply::text("second")});
    // A number of requests this test never reaches, so this one stays unfinished and the expected
    // counts below include it.
    service.holdUntil("GET", "/held", 1000);
    session->setRetrier(std::make_shared<FixedRetrier>(1));

    Captured<std::string> held;
    session->request(url("/held"))->responseText(capture(held));
    ASSERT_TRUE(service.waitForRequests(1));
    ASSERT_EQ(session->unfinishedRequestCount(), 1u);

    struct Case {
        const char* name;
        // Brings the request to its end in the way the case describes, and attaches the reader
        // that the loop waits for.
        std::function<void(const std::shared_ptr<DataRequest>&, Captured<std::string>&)> end;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"answered", [](const auto& request, auto& into) { request->responseText(capture(into)); }, "/ok"},
        {"refused, retried, answered",
         [](const auto& request, auto& into) { request->validate().responseText(capture(into)); }, "/again"},
        {"cancelled before sending",
         [](const auto& request, auto& into) {
             request->cancel();
             request->responseText(capture(into));
         },
         "/ok"},
        {"not a URL", [](const auto& request, auto& into) { request->responseText(capture(into)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round) {
            Captured<std::string> outcome;
            // An empty path stands for a text that is not a URL. Joined to the base address, it
            // would have been a valid one.
            auto request = session->request(c.path.empty() ? std::string("no url") : url(c.path));
            // The held request and the new one make 2. A request with an invalid URL has failed as
            // soon as it is made and is never counted, so there it stays at 1.
            EXPECT_EQ(session->unfinishedRequestCount(), c.path.empty() ? 1u : 2u);
            c.end(request, outcome);
            ASSERT_TRUE(waitFor(outcome));
            // Checked as soon as the reader has been called, without settling: the session must
            // have let go of the request by then.
            EXPECT_EQ(session->unfinishedRequestCount(), 1u) << "only the held request is left";
        }
    }
    {
        // Made, never started, dropped.
        auto unstarted = session->request(url("/ok"));
        // A request counts from when it is made, even though it has no reader and has not started.
        EXPECT_EQ(session->unfinishedRequestCount(), 2u);
    }
    // Leaving the block dropped the last reference. The count falls only because the session does
    // not itself keep an unstarted request alive.
    EXPECT_EQ(session->unfinishedRequestCount(), 1u);

    // The one still unfinished is still cancelled by invalidation.
    session->invalidateAndCancel();
    // The held request was found and cancelled although many others had come and gone after it, so
    // forgetting those did not lose this one.
    ASSERT_TRUE(waitFor(held));
    EXPECT_TRUE(URLError::isCancellation(held.error()));
    EXPECT_EQ(session->unfinishedRequestCount(), 0u);
    service.releaseHeld();
}

TEST_F(SessionTest, ARequestOutlivesTheLastReferenceToItsSession) {
    service.holdUntil("GET", "/slow", 2);
    service.reply("GET", "/slow", ScriptedReply::text("still here"));
    Captured<std::string> text;
    session->request(url("/slow"))->responseText(capture(text));
    ASSERT_TRUE(service.waitForRequests(1));
    // Drops the fixture's reference while the reply is still held. What is needed to finish the
    // request must be kept by the request itself or by its transfer.
    session.reset();
    service.releaseHeld();
    ASSERT_TRUE(waitFor(text));
    EXPECT_EQ(text.value(), "still here");
    // Works although the fixture's session is gone, because settling makes a session of its own.
    settle();
    EXPECT_EQ(text.calls, 1);
}

// ---- Invalid URLs and transport failures ----------------------------------------------------

class InvalidURLTest : public SessionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidURLTest, FailsWithBadURLWithoutSendingOrAdapting) {
    HookLog hooks;
    hooks.install(*session);
    auto adapter = std::make_shared<CountingAdapter>();
    auto retrier = std::make_shared<FixedRetrier>(3);
    session->setAdapter(adapter);
    session->setRetrier(retrier);

    Captured<std::string> text;
    auto request = session->request(GetParam(), HTTPMethod::get, {{"q", "1"}});
    // Known as soon as the request is made; there is no need to start it to find out that the URL
    // is bad.
    EXPECT_FALSE(request->urlRequest());
    request->validate().responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    EXPECT_EQ(text.error().domain, URLError::domain);
    EXPECT_EQ(text.error().code, URLError::badURL);
    EXPECT_FALSE(text.reply);
    EXPECT_EQ(adapter->runs, 0);
    EXPECT_EQ(retrier->calls, 0);
    // The count of attempts is a count of sends, and a request without a usable URL is never sent.
    EXPECT_EQ(request->attemptCount(), 0);
    settle();
    EXPECT_TRUE(hooks.completionsNow().empty());
    EXPECT_EQ(service.requests().size(), 1u) << "only the barrier request arrived";
}

// The texts fail for different reasons: no scheme, a scheme other than HTTP, no host, or a space
// inside the host. The last one looks like a host with a port but also lacks a scheme.
INSTANTIATE_TEST_SUITE_P(Texts, InvalidURLTest,
                         ::testing::Values("", "not a url", "/relative/path", "ftp://127.0.0.1/file", "http://",
                                           "http://exa mple.com/", "file:///etc/passwd", "127.0.0.1:80/x"));

TEST_F(SessionTest, AClosedPortIsATransportErrorWithoutReplyAndReachesDidComplete) {
    HookLog hooks;
    hooks.install(*session);
    auto retrier = std::make_shared<FixedRetrier>(0);
    session->setRetrier(retrier);
    // A loopback port on which nothing listens, so the connection is refused at once and the test
    // does not wait for a time limit.
    const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/x";

    Captured<nlohmann::json> json;
    auto request = session->request(closed);
    request->validate().responseJSON(capture(json));
    ASSERT_TRUE(waitFor(json));

    // The error keeps its transport domain although the request is validated and read as JSON:
    // neither step may put an error of its own in its place.
    EXPECT_EQ(json.error().domain, URLError::domain);
    EXPECT_EQ(json.error().code, URLError::cannotConnectToHost);
    EXPECT_EQ(json.error().userInfo.value(URLError::failingURLKey, ""), closed);
    EXPECT_FALSE(json.reply);
    // The request itself holds no reply either, which is how a retrier can tell a transport
    // failure from a refused status.
    EXPECT_FALSE(request->reply());
    const auto completions = hooks.completionsNow();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].status);
    ASSERT_TRUE(completions[0].error);
    EXPECT_EQ(completions[0].error->code, URLError::cannotConnectToHost);
    // Transport failures are put to the retrier just as validation failures are.
    EXPECT_EQ(retrier->calls, 1);
}

TEST_F(SessionTest, AStalledReplyTimesOutAndTheTimeLimitEndsWithItsRequest) {
    auto configuration = nettest::isolatedConfiguration();
    // A limit of 0.2 seconds for the whole request. The held reply cannot come within it.
    configuration.timeoutIntervalForResource = 0.2;
    auto impatient = Session::create(configuration);
    service.holdUntil("GET", "/stalled", 2);
    Captured<Bytes> stalled;
    impatient->request(url("/stalled"))->responseData(capture(stalled));
    ASSERT_TRUE(waitFor(stalled));
    ASSERT_FALSE(stalled.result->isSuccess());
    ASSERT_EQ(stalled.error().code, URLError::timedOut);
    // Frees the stalled reply, so the service is not still holding it when the next request
    // arrives.
    service.releaseHeld();

    // The next request likely takes the same kept transfer handle: it waits as long as its own
    // session allows.
    service.reply("GET", "/slow", ScriptedReply::text("ok"));
    // The second request never comes, so the reply goes out after the 600 milliseconds. That is
    // three times the earlier limit: if the 0.2 seconds were still set on the handle, this request
    // would time out.
    service.holdUntil("GET", "/slow", 2, std::chrono::milliseconds(600));
    Captured<std::string> slow;
    session->request(url("/slow"))->responseText(capture(slow));
    ASSERT_TRUE(waitFor(slow));
    ASSERT_TRUE(slow.result->isSuccess()) << slow.error().code;
    EXPECT_EQ(slow.value(), "ok");
}

// ---- Readers --------------------------------------------------------------------------------

TEST_F(SessionTest, EmptyBodiesReadAsEmptyTextAndDataButFailJSONWithItsOwnCause) {
    service.reply("GET", "/empty", ScriptedReply::empty(200));
    Captured<std::string> text;
    Captured<nlohmann::json> json;
    Captured<Bytes> data;
    auto request = session->request(url("/empty"));
    // The three readers share one request and one reply; each makes its own value from the same
    // body.
    request->responseText(capture(text)).responseJSON(capture(json)).responseData(capture(data));
    ASSERT_TRUE(platform::runMainUntil([&] { return text.done() && json.done() && data.done(); }));

    ASSERT_TRUE(text.result->isSuccess());
    EXPECT_EQ(text.value(), "");
    ASSERT_TRUE(data.result->isSuccess());
    EXPECT_TRUE(data.value().empty());
    ASSERT_FALSE(json.result->isSuccess());
    EXPECT_EQ(json.error().domain, ResponseSerializationError::domain);
    // An empty body has a code of its own, distinct from the one for text that is not JSON.
    EXPECT_EQ(json.error().code, ResponseSerializationError::inputDataEmpty);
    EXPECT_EQ(service.requestCount("/empty"), 1u) << "three readers, one request";
    settle();
    // Each reader is known to have run at least once, so a sum of 3 means exactly once each.
    EXPECT_EQ(text.calls + json.calls + data.calls, 3);
    EXPECT_TRUE(text.allOnMain && json.allOnMain && data.allOnMain);
}

TEST_F(SessionTest, JSONReaderTakesAnyTopLevelValueAndRefusesTheRest) {
    const struct {
        std::string body;
        // Optional, so that an expected JSON null, which is a success, differs from an expected
        // failure. A body of blanks is a parse failure too, as it is not empty.
        std::optional<nlohmann::json> expected;  // nothing: a parse failure
    } cases[] = {
        {R"({"a":[1,2]})", nlohmann::json{{"a", {1, 2}}}},
        {R"("bare")", nlohmann::json("bare")},
        {"42", nlohmann::json(42)},
        {"null", nlohmann::json(nullptr)},
        {" [true] ", nlohmann::json::array({true})},
        {"<html>error</html>", std::nullopt},
        {"{\"a\":", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        // Scripted anew in each round for the same path, so each request gets the body of its own
        // case.
        service.reply("GET", "/json", ScriptedReply::text(c.body));
        Captured<nlohmann::json> json;
        session->request(url("/json"))->responseJSON(capture(json));
        ASSERT_TRUE(waitFor(json)) << c.body;
        if (c.expected) {
            ASSERT_TRUE(json.result->isSuccess()) << c.body;
            EXPECT_EQ(json.value(), *c.expected) << c.body;
        } else {
            ASSERT_FALSE(json.result->isSuccess()) << c.body;
            EXPECT_EQ(json.error().code, ResponseSerializationError::jsonParsingFailed) << c.body;
        }
    }
}

TEST_F(SessionTest, TextReaderConvertsTheCharsetOfContentType) {
    const struct {
        std::string contentType;
        std::string body;
        // The bytes are written out so that a wrong charset shows: the single byte E9 is é in
        // ISO-8859-1, while UTF-8 needs C3 A9. Byte 80 is the euro sign in windows-1252. A quoted
        // charset and a different case of the word are accepted, while an unknown charset fails
        // and is not read as something else.
        std::optional<std::string> expected;  // nothing: a decoding failure
    } cases[] = {
        {"text/plain", "caf\xC3\xA9", "café"},
        {"text/plain; charset=utf-8", "\xE2\x82\xAC", "€"},
        {"text/plain; charset=ISO-8859-1", "caf\xE9 \xFF", "café ÿ"},
        {"text/html; Charset=\"latin1\"", "\xE9t\xE9", "été"},
        {"text/plain; charset=windows-1252", "\x80 \x93q\x94", "€ “q”"},
        {"text/plain; charset=utf-16le", std::string("h\0i\0", 4), "hi"},
        {"", "plain", "plain"},
        {"text/plain; charset=utf-8", "bad \xFF byte", std::nullopt},
        {"text/plain; charset=utf-8", "\xC0\xAF", std::nullopt},  // an overlong "/"
        {"text/plain; charset=x-no-such-charset", "text", std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedReply reply = ScriptedReply::text(c.body);
        reply.contentType = c.contentType;
        service.reply("GET", "/text", reply);
        Captured<std::string> text;
        session->request(url("/text"))->responseText(capture(text));
        ASSERT_TRUE(waitFor(text)) << c.contentType;
        if (c.expected) {
            ASSERT_TRUE(text.result->isSuccess()) << c.contentType;
            EXPECT_EQ(text.value(), *c.expected) << c.contentType;
        } else {
            ASSERT_FALSE(text.result->isSuccess()) << c.contentType;
            // Bytes that do not fit the charset make the reader fail as a whole; no text with
            // replacement characters is delivered.
            EXPECT_EQ(text.error().code, ResponseSerializationError::textDecodingFailed) << c.contentType;
        }
    }
}

TEST_F(SessionTest, AReaderAttachedAfterTheEndGetsTheHeldOutcome) {
    service.reply("GET", "/once", ScriptedReply::json({{"n", 1}}));
    Captured<nlohmann::json> first, late;
    auto request = session->request(url("/once"));
    request->responseJSON(capture(first));
    ASSERT_TRUE(waitFor(first));
    EXPECT_TRUE(request->isFinished());
    // The request has ended, so this reader is given the outcome it holds. The service's count of
    // 1 below shows that nothing was sent again.
    request->responseJSON(capture(late));
    ASSERT_TRUE(waitFor(late));
    EXPECT_EQ(late.value(), first.value());
    EXPECT_EQ(service.requestCount("/once"), 1u);
}

TEST_F(SessionTest, ReadersWaitingOnOneRequestRunInTurnAndThenLetItGo) {
    service.reply("GET", "/two", ScriptedReply::text("both"));
    std::vector<std::string> order;
    Captured<std::string> text;
    Captured<Bytes> data;
    auto request = session->request(url("/two"));
    // Watches the request without keeping it alive, so the test can see when it is freed.
    const std::weak_ptr<DataRequest> watched = request;
    request
        ->responseText([&](const DataRequest& from, const std::optional<HTTPReply>& reply,
                           const ReplyResult<std::string>& result) {
            order.push_back("text");
            // Passes the call on to the usual recording handler, so the order and the values are
            // both kept.
            capture(text)(from, reply, result);
        })
        .responseData([&](const DataRequest& from, const std::optional<HTTPReply>& reply,
                          const ReplyResult<Bytes>& result) {
            order.push_back("data");
            capture(data)(from, reply, result);
        });
    request.reset();  // only the request itself keeps it now
    // Waiting for the second reader is enough, since the readers run in the order they were
    // attached and the text reader comes first.
    ASSERT_TRUE(waitFor(data));
    // The wait above ends once the reader has been called, which may be before the request has
    // dropped its readers. Settling leaves time for that before the weak reference is checked.
    settle();
    EXPECT_THAT(order, ElementsAre("text", "data"));
    EXPECT_EQ(text.value(), "both");
    EXPECT_EQ(nettest::bytesText(data.value()), "both");
    EXPECT_TRUE(watched.expired()) << "the request is freed once its last reader has run";
}

// A reader may run the main queue itself (a wait of its own): the readers after it then run
// inside it. Neither the request nor the running reader may go before that reader returns.
TEST_F(SessionTest, AReaderThatRunsTheMainQueueOutlastsTheReadersRunInsideIt) {
    service.reply("GET", "/nested", ScriptedReply::text("inside"));
    auto request = session->request(url("/nested"));
    const std::weak_ptr<DataRequest> watched = request;
    bool innerRan = false;
    bool requestAliveAfterInner = false;
    std::string keptByOuter;
    // The outer reader holds a copy of this pointer in its own closure. Reading through it after
    // the inner reader has run shows that the closure was not destroyed meanwhile.
    const auto kept = std::make_shared<std::string>("kept by the outer reader");
    request
        ->responseText([&, kept](const DataRequest&, const std::optional<HTTPReply>&, const ReplyResult<std::string>&) {
            // Runs the main queue from inside a reader, so the second reader is called while this
            // one has not returned.
            EXPECT_TRUE(platform::runMainUntil([&] { return innerRan; }));
            // The inner reader was the last one, and the test has given up its reference. If
            // finishing the last reader freed the request, it would be gone here.
            requestAliveAfterInner = !watched.expired();
            keptByOuter = *kept;  // the outer reader's own capture, read after the inner one ran
        })
        .responseText([&](const DataRequest&, const std::optional<HTTPReply>&, const ReplyResult<std::string>&) {
            innerRan = true;
        });
    request.reset();
    // Waits for the last thing the outer reader does, not for the inner one, which ends first.
    ASSERT_TRUE(platform::runMainUntil([&] { return !keptByOuter.empty(); }));
    settle();
    EXPECT_TRUE(requestAliveAfterInner);
    EXPECT_EQ(keptByOuter, "kept by the outer reader");
    EXPECT_TRUE(watched.expired()) << "the request goes once its readers have all returned";
}

TEST_F(SessionTest, ARedirectedReplyNamesTheURLThatAnsweredIt) {
    // The reply to "/moved" only points to "/here". The transfer follows it, and the reader sees
    // just the final reply.
    service.reply("GET", "/moved", ScriptedReply::empty(302).withHeader("Location", url("/here")));
    service.reply("GET", "/here", ScriptedReply::text("arrived"));
    Captured<std::string> text;
    session->request(url("/moved"))->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));
    ASSERT_TRUE(text.reply);
    EXPECT_EQ(text.value(), "arrived");
    // The address that answered, not the one that was asked for.
    EXPECT_EQ(text.reply->url, url("/here"));
}

TEST_F(SessionTest, ReplyKeepsRepeatedFieldsApartAndDescribesItselfWithoutThem) {
    service.reply("GET", "/cookies", ScriptedReply::text("ok")
                                         .withHeader("Set-Cookie", "PLAY_SESSION=secret; Path=/")
                                         .withHeader("Set-Cookie", "other=1")
                                         .withHeader("X-Custom", "value"));
    Captured<std::string> text;
    session->request(url("/cookies"))->responseText(capture(text));
    ASSERT_TRUE(waitFor(text));

    ASSERT_TRUE(text.reply);
    const HTTPReply& reply = *text.reply;
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(reply.url, url("/cookies"));
    EXPECT_EQ(reply.headers.value("x-custom"), "value");
    // The two fields are kept as two values. Joining them with a comma would be wrong for cookies,
    // which may contain commas themselves. Their order is not checked.
    EXPECT_THAT(reply.headers.values("set-cookie"), ::testing::UnorderedElementsAre("PLAY_SESSION=secret; Path=/", "other=1"));
    // Just the status and the URL. No header appears, so a cookie's value does not end up in a log
    // through this text.
    EXPECT_EQ(reply.debugDescription(), "200 " + url("/cookies"));

    const auto stored = session->configuration().cookieStore->cookies(url("/"));
    ASSERT_EQ(stored.size(), 2u) << "every reply feeds the session's cookie store";
}

TEST_F(SessionTest, RequestsMadeOneAfterAnotherByTheReadersAllStartInTurn) {
    // Each request is made by the reader of the one before: it reaches the network thread while
    // that thread still tidies up after the last transfer, or once it waits again. Either way it
    // starts: the thread has no periodic look for work, so a request that missed its wake would
    // never be sent and this would not finish.
    service.reply("GET", "/next", ScriptedReply::text("ok"));
    // Enough rounds for both timings to come up, as the test cannot choose which one a given
    // request meets.
    constexpr int count = 200;
    std::vector<int> finished;  // main thread only
    bool allOnMain = true;
    // A `std::function`, so that the lambda can call itself by name. The readers hold it by
    // reference, so it has to outlast the last of them.
    std::function<void(int)> make = [&](int index) {
        session->request(url("/next"), HTTPMethod::get, {{"i", std::to_string(index)}})
            ->validate()
            .responseText([&, index](const DataRequest&, const std::optional<HTTPReply>&,
                                     const ReplyResult<std::string>& result) {
                allOnMain = allOnMain && platform::isMainThread();
                // A failed request is noted as -1, so the comparison below fails at exactly that
                // place.
                finished.push_back(result.isSuccess() ? index : -1);
                // Made from inside the reader, while the network thread may still be busy with the
                // transfer that has just ended. Indexes 0 to 199 are made, and the last one starts
                // no other.
                if (index + 1 < count) make(index + 1);
            });
    };
    make(0);
    // The number that finished is printed on failure; it tells at which request the chain broke
    // off.
    ASSERT_TRUE(platform::runMainUntil([&] { return finished.size() == static_cast<size_t>(count); }))
        << finished.size() << " of " << count << " requests finished";
    EXPECT_TRUE(allOnMain);
    const auto record = service.requests("/next");
    ASSERT_EQ(record.size(), static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
        EXPECT_EQ(finished[index], index);
        EXPECT_EQ(record[index].queryValue("i"), std::to_string(index)) << "sent in the order made";
    }
    // Each request starts after the one before has been answered, so its connection is free to be
    // used again and no second one is needed.
    EXPECT_EQ(service.connectionCount(), 1u) << "one kept-alive connection for all of them";
}

TEST_F(SessionTest, ManyRequestsAtOnceEachCompleteOnceOnTheMainThread) {
    service.reply("GET", "/many", ScriptedReply::text("ok"));
    constexpr int count = 40;
    // Full size from the start, because the readers hold references to the elements while several
    // threads are making requests.
    std::vector<Captured<std::string>> results(count);
    std::vector<std::thread> makers;
    // Made from several threads at once, as the synchronisation job does beside the screens.
    for (int t = 0; t < 4; ++t) {
        makers.emplace_back([&, t] {
            // The threads share out the indexes in steps of four: thread 1 takes 1, 5, 9 and so on
            // up to 37. That gives ten each, and no two threads use the same element.
            for (int index = t; index < count; index += 4) {
                session->request(url("/many"), HTTPMethod::get, {{"i", std::to_string(index)}})
                    ->responseText(capture(results[index]));
            }
        });
    }
    // All the requests have been made after this. The threads use the locals of this test by
    // reference, so they have to end before it does.
    for (auto& maker : makers) maker.join();
    ASSERT_TRUE(platform::runMainUntil([&] {
        return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.done(); });
    }));
    settle();
    for (const auto& r : results) {
        EXPECT_EQ(r.calls, 1);
        EXPECT_TRUE(r.allOnMain);
        EXPECT_TRUE(r.result->isSuccess());
    }
    // Settling used another path, so its barrier is not part of this count: 40 requests made, 40
    // received.
    EXPECT_EQ(service.requestCount("/many"), static_cast<size_t>(count));
}

}  // namespace
