// The service stand-in program, started as a child process and spoken to by the library's own
// service client over 127.0.0.1: the port on its first line, sign-up and sign-in, a notebook
// save then list, the steps of an example and "null" for a problem it has no steps for,
// suggestions, verification and recognition. The program's own service rules are tested
// in-process in StandInServiceTests.
#include "Classes/Networking/Networking.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "support/ChildProcess.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The program as a child, started with its arguments; stopped with SIGTERM and reaped when it goes.
testsupport::ChildProcess startStandIn(std::vector<std::string> arguments) {
    // The program's path goes in front of the options, so callers pass only the options
    // themselves.
    arguments.insert(arguments.begin(), NORVALIX_SERVICE_STANDIN_PROGRAM);
    return testsupport::ChildProcess(std::move(arguments));
}

// How long the program may take to print its port.
constexpr std::chrono::seconds portWait{20};

// What a callback leaves for the test that waits on it. Callback and test hold it through a
// shared_ptr, so an answer that comes after the wait has given up still writes to live memory. A
// call that fails sets done too and leaves value empty or default, so the tests check done first
// and then value.
template <class T>
struct Result {
    bool done = false;
    T value{};
};

// GoogleTest builds the fixture anew for each test, so each one talks to its own child process on
// its own port.
class ServiceStandInProgramTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string line = program.firstLine(portWait);
        // The empty line has to be ruled out first: find_first_not_of also gives npos for an empty
        // string, and std::stoi would then throw. A failed ASSERT here ends SetUp, and GoogleTest
        // then skips the test body, so networking is not used while it is still null.
        ASSERT_FALSE(line.empty()) << "the program printed no port";
        ASSERT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
        port = std::stoi(line);
        ASSERT_GT(port, 0);
        const std::string host = "127.0.0.1:" + std::to_string(port);
        networking = &app.makeNetworking<norvalix::Networking>(std::make_shared<testsupport::FakeConstants>(host, host));
    }
    template <class T>
    static bool wait(const std::shared_ptr<Result<T>>& result) {
        // The callbacks set done while the main queue is being run here, so a test has to wait
        // before it reads value. If done is not set within 20 seconds, the ASSERT_TRUE around the
        // call fails.
        return platform::runMainUntil([&] { return result->done; }, std::chrono::seconds(20));
    }
    // Starts a sign-up or a sign-in and returns at once; the caller waits on the result. A failed
    // call gives a null value, which is_object() rejects. A refusal by the service is a successful
    // call whose object holds "alert".
    std::shared_ptr<Result<json>> signIn(bool signUp, const std::string& email, const std::string& password) {
        auto result = std::make_shared<Result<json>>();
        auto done = [result](bool success, const json& reply) {
            result->done = true;
            result->value = success ? reply : json();
        };
        if (signUp) {
            networking->signupWith(email, "Ada", "Lovelace", password, done);
        } else {
            networking->logInWith(email, password, done);
        }
        return result;
    }
    // Keeps the callback's three arguments apart, so that a "null" answer can be told from a call
    // that failed in some other way.
    struct Steps {
        bool success = false, nullReply = false;
        std::optional<std::string> text;
    };
    std::shared_ptr<Result<Steps>> steps(const std::string& query) {
        auto result = std::make_shared<Result<Steps>>();
        networking->getSolutionSteps(query, true, norvalix::SolutionOrigin::example, false,
                                     [result](bool success, bool nullReply, const std::optional<std::string>& text) {
                                         result->done = true;
                                         result->value = {success, nullReply, text};
                                     });
        return result;
    }

    // Members are built in this order and destroyed in reverse: the program is already running
    // when SetUp asks for its port, and it outlives app and the client made through it. The
    // formula after --ocr-latex is the one the recognition test expects back.
    testsupport::ChildProcess program = startStandIn({"--quiet", "--ocr-latex", "\\frac{1}{2}+x"});
    int port = 0;
    testsupport::FakeApplication app;
    norvalix::Networking* networking = nullptr;
};

TEST_F(ServiceStandInProgramTest, SignsUpSignsInAndKeepsTheNotebook) {
    auto signedUp = signIn(true, "ada@example.org", "analytical-engine");
    ASSERT_TRUE(wait(signedUp));
    ASSERT_TRUE(signedUp->value.is_object()) << "sign-up failed";
    EXPECT_FALSE(signedUp->value.contains("alert")) << signedUp->value.dump();

    // A wrong password still arrives as a successful call with an object: it carries "alert" and
    // no "jwt".
    auto wrong = signIn(false, "ada@example.org", "difference-engine");
    ASSERT_TRUE(wait(wrong));
    ASSERT_TRUE(wrong->value.is_object());
    EXPECT_TRUE(wrong->value.contains("alert"));
    EXPECT_FALSE(wrong->value.contains("jwt"));

    // The address differs from the one signed up only in its capital A, and must lead to the same
    // account, hence the same "connected" value.
    auto signedIn = signIn(false, "Ada@Example.org", "analytical-engine");
    ASSERT_TRUE(wait(signedIn));
    ASSERT_TRUE(signedIn->value.is_object());
    ASSERT_TRUE(signedIn->value.contains("jwt") && signedIn->value.contains("connected")) << signedIn->value.dump();
    EXPECT_EQ(signedIn->value["connected"], signedUp->value["connected"]);
    // The callback in signIn only hands back the reply, so the test itself stores the token and
    // the account's id before it makes the notebook calls.
    app.persistence().setAccessToken(signedIn->value["jwt"].get<std::string>());
    app.persistence().setConnectedID(signedIn->value["connected"].get<std::string>());
    app.fakeUserAccountModel().setLoggedIn(true, signedIn->value["connected"].get<std::string>());

    auto saved = std::make_shared<Result<bool>>();
    networking->saveNote("2x+3=7", "Unlimited", "Equations", "Solutions", [saved](bool success) {
        saved->done = true;
        saved->value = success;
    });
    ASSERT_TRUE(wait(saved));
    EXPECT_TRUE(saved->value);

    auto listed = std::make_shared<Result<json>>();
    networking->getNotebookEntries([listed](bool success, const json& entries) {
        listed->done = true;
        listed->value = success ? entries : json();
    });
    ASSERT_TRUE(wait(listed));
    ASSERT_TRUE(listed->value.is_array());
    ASSERT_EQ(listed->value.size(), 1u);
    EXPECT_EQ(listed->value[0]["problem"], "2x+3=7");
    EXPECT_EQ(listed->value[0]["topic"], "Equations");
    EXPECT_EQ(listed->value[0]["savedFrom"], "Solutions");
    // The test did not send these two values and cannot know them, so only their type is checked.
    EXPECT_TRUE(listed->value[0]["_id"].is_string());
    EXPECT_TRUE(listed->value[0]["lastChange"].is_string());
}

TEST_F(ServiceStandInProgramTest, AnswersTheStepsOfAnExampleAndNullForAnUnknownProblem) {
    auto known = steps("2x+3=7");
    ASSERT_TRUE(wait(known));
    ASSERT_TRUE(known->value.success);
    ASSERT_TRUE(known->value.text.has_value());
    // The client's own parser must accept the reply's text as it came; the raw JSON is then read
    // for the fields checked below, with 2*2+3=7 giving x=2.
    const auto metadata = networking->parseJsonSteps(*known->value.text);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->topic, "Equations");
    EXPECT_EQ(metadata->subject, "Algebra");
    const json reply = json::parse(*known->value.text);
    EXPECT_EQ(reply["query"], "2x+3=7");
    EXPECT_FALSE(reply["steps"].empty());
    EXPECT_EQ(reply["solution"]["latex"], "x=2");

    // A problem without steps counts as no success, but nullReply is set and there is no text.
    auto unknown = steps("\\frac{7}{\\pi}=\\zeta");
    ASSERT_TRUE(wait(unknown));
    EXPECT_FALSE(unknown->value.success);
    EXPECT_TRUE(unknown->value.nullReply);
    EXPECT_FALSE(unknown->value.text.has_value());
}

TEST_F(ServiceStandInProgramTest, SuggestsVerifiesAndRecognises) {
    auto suggested = std::make_shared<Result<std::vector<norvalix::Suggestion>>>();
    networking->querySuggestions("\\int", [suggested](bool success, const auto& suggestions) {
        suggested->done = true;
        // The list is filled only on success, so the check for an empty one below also catches a
        // failed call.
        if (success && suggestions) suggested->value = *suggestions;
    });
    ASSERT_TRUE(wait(suggested));
    ASSERT_FALSE(suggested->value.empty());
    for (const auto& suggestion : suggested->value) EXPECT_THAT(suggestion.search, testing::HasSubstr("\\int"));

    auto verified = std::make_shared<Result<std::optional<std::string>>>();
    // x^2-5x+6 is (x-2)(x-3), so both roots are right, and giving the larger first must not
    // matter.
    networking->verify("x^2-5x+6=0", "x=3, x=2", norvalix::SolutionOrigin::input,
                       [verified](bool success, const std::optional<std::string>& text) {
                           verified->done = true;
                           if (success) verified->value = text;
                       });
    ASSERT_TRUE(wait(verified));
    ASSERT_TRUE(verified->value.has_value());
    EXPECT_EQ(json::parse(*verified->value)["correct"], true);

    auto recognised = std::make_shared<Result<std::optional<std::string>>>();
    networking->sendOCRRequest({0xff, 0xd8, 0xff, 0xe0, 1, 2, 3}, "camera-1", 7,
                               [recognised](bool answered, bool ok, const auto& latex, const auto&, const auto&,
                                            const auto&, const auto&) {
                                   recognised->done = true;
                                   // Both flags must be true; otherwise value stays without a
                                   // formula and the comparison below fails.
                                   if (answered && ok) recognised->value = latex;
                               });
    ASSERT_TRUE(wait(recognised));
    EXPECT_EQ(recognised->value, "\\frac{1}{2}+x");
}

// Uses no fixture, since each program here needs its own arguments.
TEST(ServiceStandInProgramOptionsTest, ListensOnTheChosenPortStopsOnSigtermAndRefusesABadOption) {
    const int free = testsupport::closedLoopbackPort();
    testsupport::ChildProcess chosen = startStandIn({"--quiet", "--port", std::to_string(free)});
    // Reading the port before stop() makes sure the program is up when SIGTERM reaches it; the
    // exit status must then be 0.
    EXPECT_EQ(chosen.firstLine(portWait), std::to_string(free));
    EXPECT_EQ(chosen.stop(), 0) << "SIGTERM stops it cleanly";

    // "seventy" is no number, so the program ends by itself with status 2, which stop() still
    // reports.
    testsupport::ChildProcess refused = startStandIn({"--port", "seventy"});
    EXPECT_EQ(refused.firstLine(portWait), "") << "a bad option prints no port";
    EXPECT_EQ(refused.stop(), 2);
}

}  // namespace
