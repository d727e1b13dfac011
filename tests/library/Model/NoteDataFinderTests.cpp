// The steps finder on a real notebook store: when it serves the cache (synchronously, with one
// cached-steps log), when it asks the service, and which localised message each failure gives.
#include "library/CoreData/NotebookStoreFixture.hpp"

#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Interfaces/NoteFetchingStrategyType.hpp"
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Utils/Localization.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using norvalix::SolutionOrigin;
using testsupport::NoteSpec;

// How the fake strategy's request ends.
enum class Reply { steps, successWithoutText, nullReply, failure };

// The app's steps request, answered on the main queue as the real one is.
class FakeStrategy final : public norvalix::NoteFetchingStrategyType {
public:
    struct Call {
        std::string query;
        bool shouldLogRequest;
        SolutionOrigin origin;
    };

    void fetchSingleNoteDataWithQuery(const std::string& query, bool shouldLogRequest, SolutionOrigin origin,
                                      CompletionBlock completionBlock) override {
        // The call is recorded at once, before its reply is queued, so a check for an empty list
        // needs no draining of the main queue.
        calls.push_back({query, shouldLogRequest, origin});
        // The reply is copied into the block, so changing the member later does not alter an
        // answer already on its way. Queuing it also means that it cannot arrive before findData
        // returns, which is how the cases tell a requested answer from a stored one.
        platform::DispatchQueue::main().async([completionBlock = std::move(completionBlock), reply = reply] {
            switch (reply) {
                // The arguments are success, null reply and text. A success may still come without
                // text, and the finder has to treat that as a failure.
                case Reply::steps: completionBlock(true, false, std::string("online steps")); break;
                case Reply::successWithoutText: completionBlock(true, false, std::nullopt); break;
                case Reply::nullReply: completionBlock(false, true, std::nullopt); break;
                case Reply::failure: completionBlock(false, false, std::nullopt); break;
            }
        });
    }
    // The topic is built from the steps text, so an expected value such as "topic of [cached
    // steps]" also shows which text the finder passed in.
    std::string getMetadataFromDataWithData(const std::string& data) override { return "topic of [" + data + "]"; }

    Reply reply = Reply::steps;
    std::vector<Call> calls;
};

class RecordingLogger final : public norvalix::LoggerType {
public:
    struct Call {
        std::string query;
        std::optional<std::string> topic;
        bool offline;
    };
    // ADD_FAILURE marks the test as failed but lets it run on, so an unexpected call here does not
    // hide the results of the later checks.
    void resendCachedLogs() override { ADD_FAILURE() << "the finder never resends"; }
    void sendNextCachedLogs() override { ADD_FAILURE() << "the finder never drains the queue"; }
    void logCachedSteps(const std::string& query, const std::optional<std::string>& topic, bool offline) override {
        calls.push_back({query, topic, offline});
    }
    std::vector<Call> calls;
};

// What the finder reported, and whether it did so before findData returned.
struct Outcome {
    // Counts both callbacks together, so a finder that reports success and failure, or one of them
    // twice, is caught by the check for exactly one call.
    int calls = 0;
    bool beforeReturn = false;
    std::optional<std::string> steps, metadata, message;
};

// A note without steps and a note with empty steps are kept apart: the first counts as not cached,
// the second is served as it is.
enum class Stored { nothing, noteWithoutSteps, steps, emptySteps };

struct FinderCase {
    const char* name;
    bool forceWeb;
    Stored stored;
    bool cacheFull;  // the count of cached notes fails, which reads as over the limit
    Reply reply;
    bool connected;
    // Expected: a request; else the answer comes from the store, before findData returns.
    bool requests;
    // An engaged but empty string still means success; only nullopt selects the failure branch,
    // and then failureKey must not be null.
    std::optional<std::string> steps;  // success with these steps
    const char* failureKey;            // or failure with the text of this key
};

// The key finds the note and the query goes to the service and the log. They differ here so that a
// mix-up of the two shows in the checks.
const char* const kKey = "x^2=4";
const char* const kQuery = "x^2=4 (as typed)";

class NoteDataFinderTest : public testsupport::NotebookStoreFixture, public testing::WithParamInterface<FinderCase> {
protected:
    NoteDataFinderTest() {
        // Members are built before the constructor body runs, so the application is given a
        // finished logger.
        app.setLogger(&logger);
        // A note with steps under another key: the key decides.
        insertSaved({.problem = "other", .lastChange = 1, .stepsData = "other steps", .lastCached = 1});
    }

    Outcome find(bool forceWeb, SolutionOrigin origin = SolutionOrigin::notebook) {
        Outcome outcome;
        bool returned = false;
        finder.findData(
            kKey, kQuery, forceWeb, origin,
            [&](const std::string& steps, const std::string& metadata) {
                ++outcome.calls;
                outcome.beforeReturn = !returned;
                outcome.steps = steps;
                outcome.metadata = metadata;
            },
            [&](const std::string& message) {
                ++outcome.calls;
                outcome.beforeReturn = !returned;
                outcome.message = message;
            });
        // Both callbacks read this flag by reference. One that runs inside findData sees false and
        // sets beforeReturn; one that runs later from the main queue sees true and clears it.
        returned = true;
        EXPECT_TRUE(platform::runMainUntil([&] { return outcome.calls > 0; }));
        // The wait above ends at the first callback. Draining the queue afterwards gives a second,
        // unwanted one the chance to run and be counted while the locals it refers to still exist.
        platform::drainMain();
        return outcome;
    }

    platform::ConsoleCapture console;  // the store's count lines
    FakeStrategy strategy;
    RecordingLogger logger;
    norvalix::NoteDataFinder finder{app, strategy};
};

TEST_P(NoteDataFinderTest, ServesTheCacheOrAsksTheService) {
    const FinderCase& c = GetParam();
    switch (c.stored) {
        case Stored::nothing: break;
        case Stored::noteWithoutSteps: insertSaved({.problem = kKey, .lastChange = 2}); break;
        case Stored::steps: insertSaved({.problem = kKey, .lastChange = 2, .stepsData = "cached steps", .lastCached = 2}); break;
        case Stored::emptySteps: insertSaved({.problem = kKey, .lastChange = 2, .stepsData = "", .lastCached = 2}); break;
    }
    // Armed after the notes are inserted, so that nothing in the setup above can use up the one
    // failing count.
    if (c.cacheFull) context().failNextCount(platform::Error::withDescription("Test", 1, "count refused"));
    strategy.reply = c.reply;
    app.fakeReachability().connected = c.connected;

    // An origin other than the default of find, so the check on the recorded call proves that it
    // was passed through.
    const Outcome outcome = find(c.forceWeb, SolutionOrigin::sharedLink);

    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.beforeReturn, !c.requests);
    if (c.requests) {
        // Fatal on a mismatch, because the lines below index the first call.
        ASSERT_EQ(strategy.calls.size(), 1u);
        EXPECT_EQ(strategy.calls[0].query, kQuery);
        EXPECT_TRUE(strategy.calls[0].shouldLogRequest);
        EXPECT_EQ(strategy.calls[0].origin, SolutionOrigin::sharedLink);
        EXPECT_TRUE(logger.calls.empty()) << "only a cached answer is logged";
    } else {
        EXPECT_TRUE(strategy.calls.empty());
    }
    if (c.steps) {
        EXPECT_EQ(outcome.steps, *c.steps);
        EXPECT_EQ(outcome.metadata, "topic of [" + *c.steps + "]");
        EXPECT_FALSE(outcome.message);
    } else {
        const std::string expected = norvalix::Localize(c.failureKey, norvalix::NorvalixUIBundle(), "");
        // Without this check, a key with no text in the bundle could come back unchanged on both
        // sides and the comparison would prove nothing.
        EXPECT_NE(expected, c.failureKey) << "the library's strings have a text for it";
        EXPECT_EQ(outcome.message, expected);
        EXPECT_FALSE(outcome.steps);
    }
    // Not every answer from the store is a cached one: UnknownKeyWithAFullCache makes no request
    // but has no steps either, so it must leave the log empty.
    const bool cachedAnswer = !c.requests && c.steps;
    if (cachedAnswer) {
        ASSERT_EQ(logger.calls.size(), 1u);
        EXPECT_EQ(logger.calls[0].query, kQuery);
        EXPECT_EQ(logger.calls[0].topic, "topic of [" + *c.steps + "]");
        EXPECT_EQ(logger.calls[0].offline, c.connected) << "the connectivity state, as it is";
    } else {
        EXPECT_TRUE(logger.calls.empty());
    }
}

// Names for the table's bool columns in the order forceWeb, cacheFull, connected and requests.
// They all have the same type, so the compiler would not notice two of them swapped.
constexpr bool kForced = true;
constexpr bool kCacheFirst = false;
constexpr bool kFull = true;
constexpr bool kRoom = false;
constexpr bool kOnline = true;
constexpr bool kOffline = false;
constexpr bool kRequest = true;
constexpr bool kFromStore = false;
const std::optional<std::string> kOnlineSteps = std::string("online steps");
const std::optional<std::string> kCachedSteps = std::string("cached steps");
const std::optional<std::string> kFailure = std::nullopt;

// The reply in each row that expects no request is chosen to contradict the expected result.
// Cached rows script a failure and refused rows script steps, while the empty cached text would
// turn into "online steps", so a stray request changes the outcome as well as the call list. The
// first field becomes the test's name and must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteDataFinderTest,
    testing::Values(
        // Forced online: the cache and its limit play no part; failures never name the cache.
        FinderCase{"ForcedIgnoresTheCache", kForced, Stored::steps, kRoom, Reply::steps, kOnline, kRequest, kOnlineSteps, nullptr},
        FinderCase{"ForcedIgnoresTheLimit", kForced, Stored::nothing, kFull, Reply::steps, kOnline, kRequest, kOnlineSteps, nullptr},
        FinderCase{"ForcedNull", kForced, Stored::steps, kRoom, Reply::nullReply, kOnline, kRequest, kFailure, "NULL_STEPS_RESPONSE"},
        FinderCase{"ForcedFailure", kForced, Stored::steps, kRoom, Reply::failure, kOffline, kRequest, kFailure,
                   "NO_INTERNET_CONNECTION_OFFLINE"},
        FinderCase{"ForcedSuccessWithoutText", kForced, Stored::nothing, kRoom, Reply::successWithoutText, kOnline, kRequest,
                   kFailure, "NO_INTERNET_CONNECTION_OFFLINE"},
        // Cached steps: served from the store, with or without a connection, whatever the limit.
        FinderCase{"CachedWhileConnected", kCacheFirst, Stored::steps, kRoom, Reply::failure, kOnline, kFromStore, kCachedSteps,
                   nullptr},
        FinderCase{"CachedWhileOffline", kCacheFirst, Stored::steps, kRoom, Reply::failure, kOffline, kFromStore, kCachedSteps,
                   nullptr},
        FinderCase{"CachedWithAFullCache", kCacheFirst, Stored::steps, kFull, Reply::failure, kOnline, kFromStore, kCachedSteps,
                   nullptr},
        FinderCase{"EmptyCachedTextIsServed", kCacheFirst, Stored::emptySteps, kRoom, Reply::steps, kOnline, kFromStore,
                   std::string(""), nullptr},
        // Nothing cached, room left: the fallback request; any failure of it names the cache.
        FinderCase{"UnknownKeyFallsBack", kCacheFirst, Stored::nothing, kRoom, Reply::steps, kOnline, kRequest, kOnlineSteps,
                   nullptr},
        FinderCase{"NoteWithoutStepsFallsBack", kCacheFirst, Stored::noteWithoutSteps, kRoom, Reply::steps, kOffline, kRequest,
                   kOnlineSteps, nullptr},
        FinderCase{"FallbackNull", kCacheFirst, Stored::noteWithoutSteps, kRoom, Reply::nullReply, kOnline, kRequest, kFailure,
                   "CACHE_NOT_YET_RETRIEVED"},
        FinderCase{"FallbackFailure", kCacheFirst, Stored::nothing, kRoom, Reply::failure, kOffline, kRequest, kFailure,
                   "CACHE_NOT_YET_RETRIEVED"},
        FinderCase{"FallbackSuccessWithoutText", kCacheFirst, Stored::nothing, kRoom, Reply::successWithoutText, kOnline,
                   kRequest, kFailure, "CACHE_NOT_YET_RETRIEVED"},
        // Nothing cached and the cache full: refused at once, also while connected.
        FinderCase{"UnknownKeyWithAFullCache", kCacheFirst, Stored::nothing, kFull, Reply::steps, kOnline, kFromStore, kFailure,
                   "EXCEEDED_CACHED_NOTES"},
        FinderCase{"NoteWithoutStepsWithAFullCache", kCacheFirst, Stored::noteWithoutSteps, kFull, Reply::steps, kOffline,
                   kFromStore, kFailure, "EXCEEDED_CACHED_NOTES"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Reaches the limit with real notes instead of a failing count, and needs no parameters.
class NoteDataFinderLimitTest : public testsupport::NotebookStoreFixture {
protected:
    NoteDataFinderLimitTest() { app.setLogger(&logger); }

    platform::ConsoleCapture console;
    FakeStrategy strategy;
    RecordingLogger logger;
    norvalix::NoteDataFinder finder{app, strategy};
};

TEST_F(NoteDataFinderLimitTest, MoreThanTheLimitOfCachedNotesRefusesAnUncachedOneAtOnce) {
    context().performAndWait([&] {
        // The inclusive bound makes one note more than the limit, numbered from 0 up to the limit
        // itself, which is the smallest count above it.
        for (int i = 0; i <= norvalix::NotebookEntryRepository::maximumEntryCountHardLimit; ++i) {
            auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(context().insertNewObject("NotebookEntry"));
            note->setProblem("cached " + std::to_string(i));
            note->setStepsData(std::string("steps"));
            note->setLastCached(platform::Date{1});
        }
    });
    // This note exists but has no steps, so it counts as uncached and meets the limit.
    insertSaved({.problem = kKey, .lastChange = 1});
    // With a connection present, the refusal cannot be put down to being offline.
    app.fakeReachability().connected = true;

    // The main queue is not run in this test, so the message can be set only if findData calls
    // back before it returns.
    std::optional<std::string> message;
    finder.findData(kKey, kQuery, false, SolutionOrigin::notebook,
                    [](const std::string&, const std::string&) { ADD_FAILURE() << "no steps expected"; },
                    [&](const std::string& text) { message = text; });
    ASSERT_TRUE(message) << "answered before findData returned";
    EXPECT_EQ(*message, norvalix::Localize("EXCEEDED_CACHED_NOTES", norvalix::NorvalixUIBundle(), ""));
    EXPECT_TRUE(strategy.calls.empty());

    // A cached note is still served.
    bool served = false;
    // This is the note made with i = 7 in the loop above; its key serves as the query too.
    finder.findData("cached 7", "cached 7", false, SolutionOrigin::notebook,
                    [&](const std::string& steps, const std::string&) { served = steps == "steps"; },
                    [](const std::string&) { ADD_FAILURE() << "the cache answers"; });
    EXPECT_TRUE(served);
    // The one entry belongs to the cached note; the refused lookup before it logged nothing.
    EXPECT_EQ(logger.calls.size(), 1u);
}

}  // namespace
