// The frame of the service client: host names, the request and reply log lines, the recording of
// failures and the status check.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/NetErrors.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace networkingtests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using norvalix::Networking;
using platform::HTTPMethod;

// Drives the service client against scripted HTTP services and reads back what it sent, logged and
// recorded. The fixture tests share the client, its settings, the services and a capturing
// reporter; a reply is scripted first, the request is sent, and the outcome is read only after
// waitFor has run it to its end. The tables for the reply line skip the network and call
// logResponse with a made-up reply. Those loops compare the complete list of captured lines, so
// they clear the reporter before each call.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

class NetworkingCoreTest : public NetworkingFixture {};

// The same client object answers before and after the settings change, so a host name cached at
// construction would fail the second half. Only the API host is replaced; the OCR host keeps its
// name and changes its scheme alone.
TEST_F(NetworkingCoreTest, HostNamesFollowTheSchemeSettingAndAreReadAfresh) {
    EXPECT_EQ(networking.fullHostName(), "http://" + apiStandIn.host());
    EXPECT_EQ(networking.fullOCRHostName(), "http://" + ocrStandIn.host());
    constants->httpsProtocolValue = true;
    constants->setApiHost("api.example.test");
    EXPECT_EQ(networking.fullHostName(), "https://api.example.test");
    EXPECT_EQ(networking.fullOCRHostName(), "https://" + ocrStandIn.host());
}

// A value may show 20 characters as a reader sees them, not bytes or code points: 21 times "e"
// plus a combining accent is 63 bytes and 42 code points, yet it is cut after the 20th accented
// letter. A secret parameter keeps its name and loses its value, so the log still tells that it
// was sent. The parameters appear in the order given.
TEST(NetworkingParameterTextTest, CutsLongValuesAndBlanksSecrets) {
    struct Case {
        const char* name;
        platform::Parameters parameters;
        std::string expected;
    };
    // Exactly at the limit, so it is shown whole; adding "u" makes 21 characters, which gives
    // these 20 and an ellipsis.
    const std::string twenty = "abcdefghijklmnopqrst";
    const std::vector<Case> cases = {
        {"20 characters whole", {{"query", twenty}}, "query: " + twenty},
        {"21 characters cut", {{"query", twenty + "u"}}, "query: " + twenty + "\u2026"},
        {"20 two-byte characters whole", {{"q", repeated("\u00e9", 20)}}, "q: " + repeated("\u00e9", 20)},
        {"21 two-byte characters cut", {{"q", repeated("\u00e9", 21)}}, "q: " + repeated("\u00e9", 20) + "\u2026"},
        {"an accent that combines is one character",
         {{"q", repeated("e\u0301", 21)}},
         "q: " + repeated("e\u0301", 20) + "\u2026"},
        {"sign-in shows the e-mail, never the password",
         {{"email", "a@b.c"}, {"password", "hunter2"}},
         "email: a@b.c, password: "},
        {"every secret parameter blanked",
         {{"password2", "x"}, {"currentPassword", "y"}, {"code", "z"}, {"code_verifier", "v"}},
         "password2: , currentPassword: , code: , code_verifier: "},
        {"token parameters blanked too", {{"accessToken", "t"}, {"jwt", "j"}}, "accessToken: , jwt: "},
        {"empty value", {{"info", ""}}, "info: "},
        {"no parameters", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(norvalix::NetworkingTestAccess::parameterText(c.parameters), c.expected) << c.name;
    }
}

TEST_F(NetworkingCoreTest, RequestLineNamesTheURLAndTheParametersAndTheRequestIsValidated) {
    // The 500 serves two checks: the request line must be there although the request fails, and
    // the failure itself shows that the status was validated.
    apiStandIn.reply("POST", "/mobileLogin", testsupport::ScriptedReply::text("refused", 500));
    auto outcome = send(networking.sessionWithoutToken(), api("/mobileLogin"), HTTPMethod::post,
                        {{"email", "a@b.c"}, {"password", "hunter2"}});
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(reporter.containsLine("Request to: " + api("/mobileLogin") +
                                      ", with parameters: email: a@b.c, password: "));
    // Searches everything reported, not just the request line, because the password could also
    // leak through a failure line.
    EXPECT_THAT(reporter.everything(), Not(HasSubstr("hunter2")));
    // Validated: a 500 fails the request.
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->status, 500);
    // Must stop the test when the count is wrong, since the next line indexes the first request.
    ASSERT_EQ(apiStandIn.requests("/mobileLogin").size(), 1u);
    // Blanking applies to the log text only; the form that reaches the service still carries the
    // real password.
    EXPECT_EQ(apiStandIn.requests("/mobileLogin")[0].formValue("password"), "hunter2");
    EXPECT_TRUE(reporter.malformedLines().empty());
}

// The URL cannot be turned into a request, so nothing is announced as sent. The caller must still
// get its completion, with a failure, or waitFor would run out.
TEST_F(NetworkingCoreTest, InvalidURLWritesNoRequestLine) {
    auto outcome = send(networking.sessionWithAnyToken(), "not a url");
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome->success);
    EXPECT_FALSE(reporter.containsLine("Request to:"));
}

// One case for each kind of body the client may hold: raw bytes, text, JSON or nothing. Bytes that
// are empty or not UTF-8 read as no body, and so does a bare JSON number. In a dictionary a value
// that is not text is left blank, which is why "n" ends the line with nothing after its colon.
TEST_F(NetworkingCoreTest, ReplyBodyLineTable) {
    struct Case {
        const char* name;
        Networking::ResponseObject body;
        std::string expected;
    };
    // Ten times ten digits, exactly the number of characters a body may show before it is cut.
    const std::string hundred = repeated("0123456789", 10);
    const std::string text(std::string("caf\u00e9"));
    const std::vector<Case> cases = {
        {"100 characters whole", platform::Bytes(hundred.begin(), hundred.end()), hundred},
        {"101 characters cut", std::string(hundred + "x"), hundred + " ... (and 1 more)"},
        {"multi-byte counted as characters", std::string(repeated("\u00e9", 102)),
         repeated("\u00e9", 100) + " ... (and 2 more)"},
        {"empty data", platform::Bytes{}, "<nil or omitted>"},
        {"no body", std::monostate{}, "<nil or omitted>"},
        {"undecodable data", platform::Bytes{0xff, 0xfe, 0x41}, "<nil or omitted>"},
        {"dictionary", nlohmann::json{{"a", "x"}, {"n", 1}}, "object: a: x, n: "},
        {"dictionary value cut", nlohmann::json{{"a", repeated("b", 21)}}, "object: a: " + repeated("b", 20) + "\u2026"},
        {"dictionary token masked", nlohmann::json{{"accessToken", "secret-1"}, {"jwt", "secret-2"}},
         "object: accessToken: ***, jwt: ***"},
        {"array", nlohmann::json::array({1, 2, 3}), "array of 3"},
        {"number", nlohmann::json(5), "<nil or omitted>"},
        {"JSON text with jwt masked", std::string(R"({"jwt":"secret-3","ok":true})"), R"({"jwt":"***","ok":true})"},
        {"any token key, any case, masked", std::string(R"({"Access_TOKEN" : "secret-4", "refreshToken":"secret-5"})"),
         R"({"Access_TOKEN" : "***", "refreshToken":"***"})"},
        {"masked before the cut",
         std::string(repeated("x", 90) + R"({"token":"secret-6-long-enough-to-cross-the-cut"})"),
         repeated("x", 90) + R"({"token":")" + " ... (and 5 more)"},
    };
    // The last case fixes the order of masking and cutting. 90 characters plus the 10 of the
    // member's opening reach the limit of 100, and the masked rest, three stars, a quote and a
    // brace, gives "5 more". Cutting first would count the length of the real token instead.
    for (const Case& c : cases) {
        reporter.clear();
        networking.logResponse(platform::HTTPReply{200, {}, "http://h/p"}, c.body);
        EXPECT_EQ(reporter.lines(), std::vector<std::string>{"Server response 200 from http://h/p: " + c.expected})
            << c.name;
    }
    EXPECT_THAT(reporter.everything(), Not(HasSubstr("secret-")));
}

// Large bodies are masked and cut from their start only; the cut must still be exact: a token
// member that begins before the cut is masked however far its value runs, what follows a long
// masked value is shown as the masked text would show it, and the count is of every character
// after the shown ones.
TEST_F(NetworkingCoreTest, LargeBodiesAreMaskedExactlyAtTheCut) {
    // The name is a std::string here, not a pointer, because some names are built in a loop and
    // must outlive it.
    struct Case {
        std::string name;
        std::string body;
        std::string masked;  // the body with its token values masked, as the log shows it
    };
    // The expected text is cut from the fully masked body, so the client's shortcut for large
    // bodies is compared with the plain way of doing it.
    auto first100 = [](const std::string& text) { return platform::prefixCharacters(text, 100); };
    // Far longer than the 100 shown characters, and it begins with the marker that the search at
    // the end looks for.
    const std::string longSecret = "secret-" + repeated("s", 5000);
    std::vector<Case> cases;
    // The member begins just before the cut, at the cut, just after it.
    for (int lead : {80, 92, 93, 99, 100}) {
        // The opening of the member takes 8 characters and its masked form 13. After 80 characters
        // the whole masked member fits and 7 of the "y" follow; after 92 the cut falls right
        // before the stars; after 99 only the brace shows; after 100 nothing of it does. For 92
        // the total is 92 + 13 + 10000 = 10105, so the line says 10005 more.
        cases.push_back({"jwt after " + std::to_string(lead) + " characters",
                         repeated("x", lead) + R"({"jwt":")" + longSecret + R"("})" + repeated("y", 10000),
                         repeated("x", lead) + R"({"jwt":"***"})" + repeated("y", 10000)});
    }
    // Masked, both members take 45 characters, so the second key and 55 of the "y" are shown
    // although that key stands over 5000 characters into the raw body. Masking just the first
    // stretch of raw text would miss it. The odd spacing must survive as it is.
    cases.push_back({"a key after a long masked value",
                     R"({"a":1,"jwt":")" + longSecret + R"(",  "refresh_token" : ")" + longSecret + R"("})" +
                         repeated("y", 3000),
                     R"({"a":1,"jwt":"***",  "refresh_token" : "***"})" + repeated("y", 3000)});
    cases.push_back({"a second token after a long first one",
                     R"({"jwt":")" + longSecret + R"(","accessToken":")" + longSecret + R"(","ok":")" +
                         repeated("z", 5000) + R"("})",
                     R"({"jwt":"***","accessToken":"***","ok":")" + repeated("z", 5000) + R"("})"});
    // A value without quotes is masked too, and the mask brings its own quotes.
    cases.push_back({"an unquoted value", R"({"token": )" + repeated("7", 3000) + "}" + repeated("y", 300),
                     R"({"token": "***"})" + repeated("y", 300)});
    // Each piece holds a backslash and a quote; that quote does not end the value. Stopping there
    // would leave the rest of the token in the log.
    cases.push_back({"escapes inside the value", R"({"jwt":")" + repeated("a\\\"b", 2000) + R"("})" + repeated("y", 300),
                     R"({"jwt":"***"})" + repeated("y", 300)});
    cases.push_back({"no token", repeated("0123456789", 100000), repeated("0123456789", 100000)});
    // Counted in bytes, the cut would fall after 50 of these letters, because each takes two.
    cases.push_back({"multi-byte text after the cut", repeated("\u00e9", 100) + repeated("\u00fc", 1000),
                     repeated("\u00e9", 100) + repeated("\u00fc", 1000)});
    // A CR LF pair is one character, so 500 pairs after the cut give "500 more", not 1000.
    cases.push_back({"CR LF after the cut counts once", repeated("x", 100) + repeated("\r\n", 500),
                     repeated("x", 100) + repeated("\r\n", 500)});
    // The accent joins the "e" to form the 100th character. It must be shown with its letter and
    // must not be counted among the 5000 that follow.
    cases.push_back({"an accent that belongs to the 100th character", repeated("x", 99) + "e\u0301" + repeated("y", 5000),
                     repeated("x", 99) + "e\u0301" + repeated("y", 5000)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t total = platform::characterCount(c.masked);
        // Guards the unsigned subtraction below, which would wrap for a shorter text, and keeps
        // each case long enough to be cut.
        ASSERT_GT(total, 100u);
        const std::string expected = first100(c.masked) + " ... (and " + std::to_string(total - 100) + " more)";
        // The body goes in once as bytes and once as text, and both must give the same line.
        for (const Networking::ResponseObject& body :
             {Networking::ResponseObject(platform::Bytes(c.body.begin(), c.body.end())), Networking::ResponseObject(c.body)}) {
            reporter.clear();
            networking.logResponse(platform::HTTPReply{200, {}, "http://h/p"}, body);
            EXPECT_EQ(reporter.lines(), std::vector<std::string>{"Server response 200 from http://h/p: " + expected});
        }
    }
    EXPECT_THAT(reporter.everything(), Not(HasSubstr("secret-")));
}

TEST_F(NetworkingCoreTest, ALargeBodyThatIsNotUtf8IsNotLogged) {
    // The bad byte lies within the shown part, after the cut, and at the very last index of 200001
    // bytes. Checking only the part to be shown would let the last two through.
    for (std::size_t at : {std::size_t{10}, std::size_t{500}, std::size_t{200000}}) {
        std::string body = repeated("x", 200001);
        body[at] = '\xff';
        reporter.clear();
        networking.logResponse(platform::HTTPReply{200, {}, "http://h/p"}, platform::Bytes(body.begin(), body.end()));
        EXPECT_EQ(reporter.lines(), std::vector<std::string>{"Server response 200 from http://h/p: <nil or omitted>"})
            << at;
    }
}

TEST_F(NetworkingCoreTest, AbsentReplyIsNotLogged) {
    networking.logResponse(std::nullopt, std::string("body"));
    EXPECT_TRUE(reporter.lines().empty());
}

// Success and method both matter: the POST succeeds on the same path and the GET of "/broken" is
// answered, yet neither gets a reply line.
TEST_F(NetworkingCoreTest, OnlySuccessfulGetRepliesAreLoggedWithTheirBody) {
    apiStandIn.reply("GET", "/steps", testsupport::ScriptedReply::text(R"({"topic":"t","token":"body-secret"})"));
    apiStandIn.reply("POST", "/steps", testsupport::ScriptedReply::text("posted"));
    apiStandIn.reply("GET", "/broken", testsupport::ScriptedReply::text("broken", 500));
    auto get = send(networking.sessionWithAnyToken(), api("/steps"));
    auto post = send(networking.sessionWithAnyToken(), api("/steps"), HTTPMethod::post);
    auto broken = send(networking.sessionWithAnyToken(), api("/broken"));
    // The three requests run side by side, so all must have ended before the lines are counted.
    ASSERT_TRUE(waitFor(get) && waitFor(post) && waitFor(broken));
    EXPECT_EQ(reporter.countLines("Server response"), 1u);
    EXPECT_TRUE(reporter.containsLine("Server response 200 from " + api("/steps") + R"(: {"topic":"t","token":"***"})"));
    EXPECT_THAT(reporter.everything(), Not(HasSubstr("body-secret")));
}

TEST_F(NetworkingCoreTest, ValidateResponseAcceptsExactly200To299) {
    struct Case {
        int status;
        bool valid;
    };
    // The two values on each side of both bounds. An accepted status leaves no record; a refused
    // one leaves exactly one, with the status as its error code and the URL under "Request".
    for (const Case c : {Case{199, false}, Case{200, true}, Case{299, true}, Case{300, false}}) {
        reporter.clear();
        EXPECT_EQ(networking.validateResponse(platform::HTTPReply{c.status, {}, "http://h/x"}), c.valid) << c.status;
        auto records = reporter.records();
        if (c.valid) {
            EXPECT_TRUE(records.empty()) << c.status;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.status;
        EXPECT_EQ(records[0].error.domain, "NorvalixNetworking");
        EXPECT_EQ(records[0].error.code, c.status);
        EXPECT_EQ(records[0].error.userInfo, (nlohmann::json{{"Request", "http://h/x"}}));
        // validateResponse passes no extra details; these are added when a failed request goes
        // through the report call tested below.
        EXPECT_FALSE(records[0].additionalUserInfo.has_value());
    }
}

// A cancelled request is an expected end, so it gets a log line but no record and no console
// output. The capture is opened before the call, as it has to be in place to see any printing.
TEST_F(NetworkingCoreTest, ReportOfACancellationOnlyWritesItsLine) {
    platform::ConsoleCapture console;
    Access::report(networking, platform::URLError::make(platform::URLError::cancelled, "http://h/x"), "http://h/x", 0);
    EXPECT_EQ(reporter.lines(), std::vector<std::string>{
                                    "Request failed with -999 CANCELED. May also indicate a server certificate "
                                    "validation failure."});
    EXPECT_TRUE(reporter.records().empty());
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(NetworkingCoreTest, ReportRecordsOtherErrorsWithURLAndStatusAndPrintsTheDescription) {
    platform::ConsoleCapture console;
    const auto error = platform::Error::withDescription("Some", 7, "It broke");
    Access::report(networking, error, "http://h/x", 502);
    auto records = reporter.records();
    ASSERT_EQ(records.size(), 1u);
    // The error is recorded unchanged; URL and status travel beside it as additional details, not
    // inside its own userInfo.
    EXPECT_EQ(records[0].error, error);
    EXPECT_EQ(records[0].additionalUserInfo, (nlohmann::json{{"url", "http://h/x"}, {"responseCode", 502}}));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Error: It broke"});
}

TEST_F(NetworkingCoreTest, RefusedStatusOfAValidatedRequestIsRecordedOnce) {
    platform::ConsoleCapture console;
    apiStandIn.reply("GET", "/verify", testsupport::ScriptedReply::text("no", 500));
    auto outcome = send(networking.sessionWithAnyToken(), api("/verify"));
    ASSERT_TRUE(waitFor(outcome));
    // Lets work still queued on the main loop run, so that a second record for the same failure
    // would show up in the count.
    platform::drainMain();
    auto records = reporter.records();
    ASSERT_EQ(records.size(), 1u);
    // Has the url and responseCode pair that the report call adds, whereas a bare validateResponse
    // call records none.
    EXPECT_EQ(records[0].additionalUserInfo, (nlohmann::json{{"url", api("/verify")}, {"responseCode", 500}}));
    EXPECT_TRUE(reporter.containsLine("Something went wrong with the request (not a 403)"));
    EXPECT_TRUE(reporter.containsLine("Failed request: 500 " + api("/verify")));
}

TEST_F(NetworkingCoreTest, NoReplyAtAllIsNotRecorded) {
    // Nothing listens on this port, so the connection fails and there is no status at all. Such a
    // failure is logged but not recorded, and the "Failed request:" line, seen above with a status
    // of 500, is left out.
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/x";
    auto outcome = send(networking.sessionWithoutToken(), url);
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_FALSE(outcome->success);
    EXPECT_TRUE(reporter.records().empty());
    EXPECT_TRUE(reporter.containsLine("Something went wrong with the request (not a 403)"));
    EXPECT_FALSE(reporter.containsLine("Failed request:"));
}

TEST(NorvalixNetworkingErrorTest, TravelsAsAnErrorValueAndBack) {
    using norvalix::NorvalixNetworkingError;
    for (const auto& error : {NorvalixNetworkingError::failureWithMessage("Wrong password"),
                              NorvalixNetworkingError::jsonContentFailure(),
                              NorvalixNetworkingError::internalRequestFailure()}) {
        // The value must survive the trip through the general error type, its message included,
        // since equality is checked on the result.
        EXPECT_EQ(NorvalixNetworkingError::from(error.asError()), error);
    }
    EXPECT_EQ(NorvalixNetworkingError::failureWithMessage("Wrong password").asError().localizedDescription(),
              "Wrong password");
    // An error that is not recognised gives nullopt and not some default case: here code 0 under
    // the domain validateResponse uses, then code 3 under the type's own domain.
    EXPECT_EQ(NorvalixNetworkingError::from(platform::Error("NorvalixNetworking", 0)), std::nullopt);
    EXPECT_EQ(NorvalixNetworkingError::from(platform::Error(NorvalixNetworkingError::domain, 3)), std::nullopt);
}

}  // namespace
}  // namespace networkingtests
