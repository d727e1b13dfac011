// The service stand-in program, started as a child process and spoken to by the library's own
// service client over 127.0.0.1: the port on its first line, sign-up and sign-in, a notebook
// save then list, the steps of an example and "null" for a problem it has no steps for,
// suggestions, verification and recognition. The program's own service rules are tested
// in-process in StandInServiceTests.
#include "Classes/Networking/Networking.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The program as a child: started with its arguments, its first output line read (bounded), and
// stopped with SIGTERM and reaped when the object goes.
class StandInProcess {
public:
    explicit StandInProcess(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
        // Everything the child needs is made before the fork: it only duplicates and executes.
        arguments_.insert(arguments_.begin(), NORVALIX_SERVICE_STANDIN_PROGRAM);
        std::vector<char*> argv;
        for (auto& argument : arguments_) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = out[0];
    }
    ~StandInProcess() {
        stop();
        if (output_ >= 0) ::close(output_);
    }
    // Sends SIGTERM and reaps the child: its exit status, or -1 when it did not exit by itself.
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    // The first line of standard output, waiting at most `timeout`; "" when none came.
    std::string firstLine(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return "";
            char buffer[256];
            const ssize_t got = ::read(output_, buffer, sizeof(buffer));
            if (got <= 0) return "";
            line.append(buffer, static_cast<size_t>(got));
        }
        return line.substr(0, line.find('\n'));
    }

private:
    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
    int output_ = -1;
};

template <class T>
struct Result {
    bool done = false;
    T value{};
};

class ServiceStandInProgramTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string line = program.firstLine();
        ASSERT_FALSE(line.empty()) << "the program printed no port";
        ASSERT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
        port = std::stoi(line);
        ASSERT_GT(port, 0);
        const std::string host = "127.0.0.1:" + std::to_string(port);
        networking = &app.makeNetworking<norvalix::Networking>(std::make_shared<testsupport::FakeConstants>(host, host));
    }
    template <class T>
    static bool wait(const std::shared_ptr<Result<T>>& result) {
        return platform::runMainUntil([&] { return result->done; }, std::chrono::seconds(20));
    }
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

    StandInProcess program{{"--quiet", "--ocr-latex", "\\frac{1}{2}+x"}};
    int port = 0;
    testsupport::FakeApplication app;
    norvalix::Networking* networking = nullptr;
};

TEST_F(ServiceStandInProgramTest, SignsUpSignsInAndKeepsTheNotebook) {
    auto signedUp = signIn(true, "ada@example.org", "analytical-engine");
    ASSERT_TRUE(wait(signedUp));
    ASSERT_TRUE(signedUp->value.is_object()) << "sign-up failed";
    EXPECT_FALSE(signedUp->value.contains("alert")) << signedUp->value.dump();

    auto wrong = signIn(false, "ada@example.org", "difference-engine");
    ASSERT_TRUE(wait(wrong));
    ASSERT_TRUE(wrong->value.is_object());
    EXPECT_TRUE(wrong->value.contains("alert"));
    EXPECT_FALSE(wrong->value.contains("jwt"));

    auto signedIn = signIn(false, "Ada@Example.org", "analytical-engine");
    ASSERT_TRUE(wait(signedIn));
    ASSERT_TRUE(signedIn->value.is_object());
    ASSERT_TRUE(signedIn->value.contains("jwt") && signedIn->value.contains("connected")) << signedIn->value.dump();
    EXPECT_EQ(signedIn->value["connected"], signedUp->value["connected"]);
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
    EXPECT_TRUE(listed->value[0]["_id"].is_string());
    EXPECT_TRUE(listed->value[0]["lastChange"].is_string());
}

TEST_F(ServiceStandInProgramTest, AnswersTheStepsOfAnExampleAndNullForAnUnknownProblem) {
    auto known = steps("2x+3=7");
    ASSERT_TRUE(wait(known));
    ASSERT_TRUE(known->value.success);
    ASSERT_TRUE(known->value.text.has_value());
    const auto metadata = networking->parseJsonSteps(*known->value.text);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->topic, "Equations");
    EXPECT_EQ(metadata->subject, "Algebra");
    const json reply = json::parse(*known->value.text);
    EXPECT_EQ(reply["query"], "2x+3=7");
    EXPECT_FALSE(reply["steps"].empty());
    EXPECT_EQ(reply["solution"]["latex"], "x=2");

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
        if (success && suggestions) suggested->value = *suggestions;
    });
    ASSERT_TRUE(wait(suggested));
    ASSERT_FALSE(suggested->value.empty());
    for (const auto& suggestion : suggested->value) EXPECT_THAT(suggestion.search, testing::HasSubstr("\\int"));

    auto verified = std::make_shared<Result<std::optional<std::string>>>();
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
                                   if (answered && ok) recognised->value = latex;
                               });
    ASSERT_TRUE(wait(recognised));
    EXPECT_EQ(recognised->value, "\\frac{1}{2}+x");
}

TEST(ServiceStandInProgramOptionsTest, ListensOnTheChosenPortStopsOnSigtermAndRefusesABadOption) {
    const int free = testsupport::closedLoopbackPort();
    StandInProcess chosen({"--quiet", "--port", std::to_string(free)});
    EXPECT_EQ(chosen.firstLine(), std::to_string(free));
    EXPECT_EQ(chosen.stop(), 0) << "SIGTERM stops it cleanly";

    StandInProcess refused({"--port", "seventy"});
    EXPECT_EQ(refused.firstLine(), "") << "a bad option prints no port";
    EXPECT_EQ(refused.stop(), 2);
}

}  // namespace
