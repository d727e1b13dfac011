// The cached-steps log queue against the real service client and the loopback stand-in: what is
// read from and written to "QueryLogCache", in which order reports go out, what a failure does,
// and that reports stored by an earlier process survive a failure before the first resend.
#include "Classes/Networking/Networking.hpp"
#include "Classes/Support/Logger.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Value.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Value;
using testing::ElementsAre;
using testsupport::ScriptedReply;

const char* const kPath = "/logCachedStepsMobile";
const char* const kKey = "QueryLogCache";

using Entry = std::map<std::string, std::string>;

// Builds the value the logger is expected to store: an array of text dictionaries in the given
// order. An empty list gives an empty array, which is not equal to a missing key, so comparing
// with storedForm({}) also demands that the key exists.
Value storedForm(const std::vector<Entry>& entries) {
    Value::Array array;
    for (const Entry& entry : entries) {
        Value::Dictionary dictionary;
        for (const auto& [key, text] : entry) dictionary.emplace(key, Value(text));
        array.emplace_back(std::move(dictionary));
    }
    return Value(std::move(array));
}

ScriptedReply ok() { return ScriptedReply::empty(200); }
// The service does answer, but with status 500, so failure in these tests means a refused report
// and not a lost connection.
ScriptedReply refused() { return ScriptedReply::empty(500); }

class LoggerTest : public ::testing::Test {
protected:
    // The standard user defaults, as an earlier process left them.
    void store(const std::vector<Entry>& entries) { platform::UserDefaults::standard().set(kKey, storedForm(entries)); }
    // Empty when the key is absent, which tests can tell apart from a stored empty array.
    std::optional<Value> stored() const { return platform::UserDefaults::standard().object(kKey); }

    // The queries of the reports the service received, in arrival order.
    std::vector<std::string> sentQueries() const {
        std::vector<std::string> queries;
        // A report without the field still takes its place in the list, so a missing query shows
        // up as a mismatch and not as a shorter list.
        for (const auto& request : apiStandIn.requests(kPath)) queries.push_back(request.formValue("query").value_or("<none>"));
        return queries;
    }
    std::size_t count(const std::string& line) const {
        // Compares whole lines over everything captured since the test began, so expected counts
        // must include lines written by earlier steps.
        const auto lines = console.lines();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // Pumps the main queue until `line` has been written `times` times in all, then runs what
    // is already waiting, so a chain of sends has settled.
    bool waitForLine(const std::string& line, std::size_t times = 1) {
        // The result tells whether the line turned up before the wait ended. Draining comes after
        // it because the logger may go on working once the line is out, for instance by saving the
        // queue.
        const bool seen = platform::runMainUntil([&] { return count(line) >= times; });
        platform::drainMain();
        return seen;
    }
    // The console lines written since `from` (an earlier size of the capture).
    std::vector<std::string> linesSince(std::size_t from) const {
        const auto lines = console.lines();
        // Clamping the start keeps the range valid even when fewer lines exist than the caller
        // remembered; the result is then empty.
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
    }

    platform::ConsoleCapture console;
    testsupport::ServiceStandIn apiStandIn;
    testsupport::ServiceStandIn ocrStandIn;
    testsupport::FakeApplication app;
    std::shared_ptr<testsupport::FakeConstants> constants = testsupport::FakeConstants::forStandIns(apiStandIn, ocrStandIn);
    norvalix::Networking& networking = app.makeNetworking<norvalix::Networking>(constants);
    // Tests fill the store after this object has been built, which works because the logger reads
    // it on its first resend or report and not in the constructor.
    std::unique_ptr<norvalix::Logger> logger = std::make_unique<norvalix::Logger>(app);
};

const std::string kSent = "Successfully sent log.";
const std::string kFailed = "Failed to send cached steps log. Enqueue for later.";
// Written when a send finds the queue empty, so it marks the end of a chain of successful sends,
// and the tests wait for it.
const std::string kNoLogs = "No logs cached.";
const std::string kNothingStored = "No offline log cache items found on disk.";

// Loading is all or nothing: the value must be an array whose entries are all dictionaries of
// text. Otherwise the queue starts empty and the store stays as it was.
TEST_F(LoggerTest, AStoreWithoutAQueueOfTextDictionariesReadsAsEmpty) {
    struct Case {
        const char* name;
        std::optional<Value> value;
    };
    // One bad element spoils the whole list. In the fourth row a valid entry for query a precedes
    // a plain text, and even that valid entry is not sent.
    const Case cases[] = {
        {"absent", std::nullopt},
        {"text", Value("a")},
        {"dictionary", Value(Value::Dictionary{{"query", Value("a")}})},
        {"array with a text", Value(Value::Array{Value(Value::Dictionary{{"query", Value("a")}}), Value("b")})},
        {"dictionary with a number", Value(Value::Array{Value(Value::Dictionary{{"query", Value("a")}, {"offline", Value(1)}})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) platform::UserDefaults::standard().set(kKey, *c.value);
        else platform::UserDefaults::standard().remove(kKey);
        // A logger reads the store only once, so each row needs a new one.
        norvalix::Logger fresh(app);
        const std::size_t before = console.lines().size();
        fresh.resendCachedLogs();
        // Both lines are expected without pumping the main queue, so the read and the check for an
        // empty queue finish before resendCachedLogs() returns.
        EXPECT_THAT(linesSince(before), ElementsAre(kNothingStored, kNoLogs));
        platform::drainMain();
        EXPECT_EQ(apiStandIn.requestCount(kPath), 0u);
        EXPECT_EQ(stored(), c.value) << "nothing is written back";
    }
}

TEST_F(LoggerTest, StoredReportsGoOutOldestFirstEachAfterThePreviousSucceeded) {
    store({{{"query", "a"}, {"offline", "false"}}, {{"query", "b"}, {"offline", "false"}},
           {{"query", "c"}, {"offline", "false"}}});
    apiStandIn.reply("POST", kPath, ok());
    // Each reply is held until the store has been checked while its request is in flight.
    apiStandIn.holdUntil("POST", kPath, 100);
    logger->resendCachedLogs();
    // A report leaves the store before its request is answered: while a is in flight only b and c
    // are stored, and while c is in flight an empty array is.
    const std::vector<std::vector<Entry>> storedWhileSending = {
        {{{"query", "b"}, {"offline", "false"}}, {{"query", "c"}, {"offline", "false"}}},
        {{{"query", "c"}, {"offline", "false"}}},
        {},
    };
    for (std::size_t i = 0; i < storedWhileSending.size(); ++i) {
        // Exactly one more request must arrive per round. Had the logger sent several at once, the
        // count would pass i + 1.
        ASSERT_TRUE(platform::runMainUntil([&] { return apiStandIn.requestCount(kPath) == i + 1; })) << i;
        EXPECT_EQ(stored(), storedForm(storedWhileSending[i])) << i;
        apiStandIn.releaseHeld();  // the next request is made only once this reply is handled
        // Armed again before the main queue is pumped, so the request for the next report finds
        // the hold in place.
        apiStandIn.holdUntil("POST", kPath, 100);
    }
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitForLine(kNoLogs));
    EXPECT_EQ(sentQueries(), (std::vector<std::string>{"a", "b", "c"}));
    // The exact order matters: the shortened queue is saved before each send, so 3 loaded becomes
    // 2 saved, then a goes out. After c there is nothing left to save and only the closing line
    // follows.
    EXPECT_THAT(console.lines(),
                ElementsAre("Successfully loaded 3 log cache items from disk.", "Saved 2 log cache items to disk.",
                            "Sending cached log for query a", kSent, "Saved 1 log cache items to disk.",
                            "Sending cached log for query b", kSent, "Saved 0 log cache items to disk.",
                            "Sending cached log for query c", kSent, kNoLogs));
    EXPECT_EQ(stored(), storedForm({}));
}

TEST_F(LoggerTest, AFailedReportGoesBehindTheQueueAndWaitsForTheNextResend) {
    store({{{"query", "a"}, {"offline", "false"}}, {{"query", "b"}, {"offline", "true"}},
           {{"query", "c"}, {"offline", "false"}}});
    // Two replies serve the first resend and one is left for the second, which makes two requests;
    // the test relies on the last reply being repeated.
    apiStandIn.replySequence("POST", kPath, {ok(), refused(), ok()});
    logger->resendCachedLogs();
    ASSERT_TRUE(waitForLine(kFailed));
    EXPECT_EQ(sentQueries(), (std::vector<std::string>{"a", "b"}));
    // The refused b is put back behind c, so the queue b, c has become c, b.
    EXPECT_EQ(stored(), storedForm({{{"query", "c"}, {"offline", "false"}}, {{"query", "b"}, {"offline", "true"}}}));
    // A failure ends the chain: c stays queued and nothing more is sent until another call starts
    // it.
    EXPECT_EQ(count(kNoLogs), 0u);

    logger->resendCachedLogs();
    ASSERT_TRUE(waitForLine(kNoLogs));
    EXPECT_EQ(sentQueries(), (std::vector<std::string>{"a", "b", "c", "b"}));
    EXPECT_EQ(apiStandIn.requests(kPath).back().formValue("offline"), "true") << "the flag travels with the report";
    EXPECT_EQ(stored(), storedForm({}));
}

TEST_F(LoggerTest, ASecondResendDoesNotReadTheStoreAgain) {
    store({});
    logger->resendCachedLogs();
    // An empty array counts as a successful load of 0 entries, with a different message from a
    // missing key.
    EXPECT_THAT(console.lines(), ElementsAre("Successfully loaded 0 log cache items from disk.", kNoLogs));
    // Changes the store behind the logger's back. From its first read on, the logger works from
    // its own queue, so this entry must not be sent.
    store({{{"query", "from outside"}, {"offline", "false"}}});
    const std::size_t before = console.lines().size();
    logger->resendCachedLogs();
    EXPECT_THAT(linesSince(before), ElementsAre(kNoLogs));
    platform::drainMain();
    EXPECT_EQ(apiStandIn.requestCount(kPath), 0u);
}

TEST_F(LoggerTest, ANewReportThatSucceedsSendsTheQueuedOnesOldestFirst) {
    apiStandIn.reply("POST", kPath, refused());
    logger->resendCachedLogs();  // reads the empty store
    logger->logCachedSteps("p", std::string("T1"), false);
    // Waiting for the first failure before the second report fixes the order in the queue: p, then
    // q.
    ASSERT_TRUE(waitForLine(kFailed, 1));
    logger->logCachedSteps("q", std::nullopt, true);
    ASSERT_TRUE(waitForLine(kFailed, 2));
    // Without a topic the key is left out of the entry, and offline is stored as text in both
    // cases.
    EXPECT_EQ(stored(), storedForm({{{"query", "p"}, {"topic", "T1"}, {"offline", "false"}},
                                    {{"query", "q"}, {"offline", "true"}}}));

    apiStandIn.reply("POST", kPath, ok());
    logger->logCachedSteps("new", std::nullopt, false);
    // Waits for the second such line because the resend on the empty store already wrote one.
    ASSERT_TRUE(waitForLine(kNoLogs, 2));
    // The new report goes out ahead of the waiting ones, and only its success starts the queue: p
    // and q were refused once each, then new is accepted and p and q follow.
    EXPECT_EQ(sentQueries(), (std::vector<std::string>{"p", "q", "new", "p", "q"}));
    const auto requests = apiStandIn.requests(kPath);
    // Requests 3 and 4 are the second attempts of p and q, so topic and flag must have come
    // through the queue intact.
    EXPECT_EQ(requests[3].formValue("topic"), "T1");
    EXPECT_EQ(requests[4].formValue("offline"), "true");
    EXPECT_EQ(stored(), storedForm({}));
}

TEST_F(LoggerTest, StoredEntriesAreReadByTheirRules) {
    struct Case {
        Entry storedEntry;
        std::string query, topic;
        std::optional<std::string> offline;  // the form's "offline" field
    };
    // Only the exact text true sets the flag: TRUE, yes and a missing key all leave the offline
    // field out of the form. A missing query is sent as NO QUERY, a missing topic as empty text,
    // and unknown keys are ignored.
    const std::vector<Case> cases = {
        {{{"query", "a"}, {"topic", "Limits"}, {"offline", "TRUE"}}, "a", "Limits", std::nullopt},
        {{{"topic", "Algebra"}, {"offline", "true"}}, "NO QUERY", "Algebra", "true"},
        {{{"query", "c"}}, "c", "", std::nullopt},
        {{{"query", "d"}, {"offline", "yes"}, {"extra", "x"}}, "d", "", std::nullopt},
    };
    std::vector<Entry> entries;
    for (const Case& c : cases) entries.push_back(c.storedEntry);
    store(entries);
    apiStandIn.reply("POST", kPath, ok());
    logger->resendCachedLogs();
    ASSERT_TRUE(waitForLine(kNoLogs));
    const auto requests = apiStandIn.requests(kPath);
    // Stops the test on a wrong count, because the loop below indexes both lists; request i
    // belongs to case i since entries go out in stored order.
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(requests[i].formValue("query"), cases[i].query) << i;
        EXPECT_EQ(requests[i].formValue("topic"), cases[i].topic) << i;
        EXPECT_EQ(requests[i].formValue("offline"), cases[i].offline) << i;
    }
}

// A missing topic and an empty one must stay distinct in the queue, although a missing one is sent
// as empty text. Here a has no topic key and gets none when saved back, while b keeps its empty
// one.
TEST_F(LoggerTest, AnEntryWithoutTopicIsSavedBackWithoutTheKey) {
    store({{{"query", "a"}, {"offline", "TRUE"}}, {{"query", "b"}, {"topic", ""}, {"offline", "false"}}});
    apiStandIn.reply("POST", kPath, refused());
    logger->resendCachedLogs();
    ASSERT_TRUE(waitForLine(kFailed));
    // "a" failed and went behind "b"; its capital TRUE was read as not offline.
    EXPECT_EQ(stored(), storedForm({{{"query", "b"}, {"topic", ""}, {"offline", "false"}},
                                    {{"query", "a"}, {"offline", "false"}}}));
}

TEST_F(LoggerTest, AFailureAfterTheStoreWasReadStoresTheOnlyEntry) {
    // Takes care of the first read while the key is absent, so the failure below meets a queue
    // that is loaded and empty.
    logger->resendCachedLogs();
    apiStandIn.reply("POST", kPath, refused());
    logger->logCachedSteps("z", std::string("Topic"), true);
    ASSERT_TRUE(waitForLine(kFailed));
    EXPECT_EQ(stored(), storedForm({{{"query", "z"}, {"topic", "Topic"}, {"offline", "true"}}}));
    // The queue is saved after the failure message, so this line comes last.
    EXPECT_EQ(console.lines().back(), "Saved 1 log cache items to disk.");
    EXPECT_EQ(count(kNothingStored), 1u) << "read once";
}

// The first report of a process may come before the first resend: the reports an earlier
// process stored are read first and kept, whatever the outcome.
TEST_F(LoggerTest, AReportBeforeTheFirstResendKeepsTheStoredReports) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::vector<std::string> expectedQueries;
        std::vector<Entry> expectedStore;
        std::string lastLine;
    };
    const Entry a = {{"query", "a"}, {"offline", "false"}};
    const Entry b = {{"query", "b"}, {"topic", "T"}, {"offline", "true"}};
    const Entry newEntry = {{"query", "n"}, {"offline", "false"}};
    // The same report against both outcomes. Refused, it joins the queue behind a and b; accepted,
    // it has gone out first and then a and b follow until the store is empty.
    const Case cases[] = {
        {"fails", refused(), {"n"}, {a, b, newEntry}, kFailed},
        {"succeeds", ok(), {"n", "a", "b"}, {}, kNoLogs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apiStandIn.clearRecord();
        // Restores the two entries, because the previous row left a different queue in the store.
        store({a, b});
        apiStandIn.reply("POST", kPath, c.reply);
        // A new logger has not read the store yet, so it stands for a process that has just
        // started.
        norvalix::Logger fresh(app);
        const std::size_t before = console.lines().size();
        fresh.logCachedSteps("n", std::nullopt, false);
        // Looks only at this row's lines, because an earlier row's output is still in the capture.
        ASSERT_TRUE(platform::runMainUntil([&] {
            const auto since = linesSince(before);
            return std::find(since.begin(), since.end(), c.lastLine) != since.end();
        }));
        platform::drainMain();
        EXPECT_EQ(sentQueries(), c.expectedQueries);
        EXPECT_EQ(stored(), storedForm(c.expectedStore));
        const auto since = linesSince(before);
        // Sending the report and then working through the queue must share a single load; a second
        // one would bring entries back that were already sent.
        EXPECT_EQ(std::count(since.begin(), since.end(), "Successfully loaded 2 log cache items from disk."), 1);
    }

    // After the failure the queue holds all three in order; a resend sends them oldest first.
    apiStandIn.clearRecord();
    // The fixture's own logger is still unused at this point, so its first read of the store
    // happens with the report below.
    store({a, b});
    apiStandIn.reply("POST", kPath, refused());
    logger->logCachedSteps("n", std::nullopt, false);
    // The count is 2 because the failing row of the table already wrote this line once; the same
    // goes for the closing line after the successful row.
    ASSERT_TRUE(waitForLine(kFailed, 2));
    apiStandIn.reply("POST", kPath, ok());
    logger->resendCachedLogs();
    ASSERT_TRUE(waitForLine(kNoLogs, 2));
    // The leading n is the refused first attempt; the resend then delivers a, b and n in queue
    // order.
    EXPECT_EQ(sentQueries(), (std::vector<std::string>{"n", "a", "b", "n"}));
}

}  // namespace
