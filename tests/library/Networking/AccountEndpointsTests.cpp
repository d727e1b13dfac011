// The account and sign-in endpoints against the loopback stand-in: the request each member
// sends, how each reply shape reaches the caller, and that no secret reaches a log.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "Classes/Utils/Language.hpp"
#include "platform/foundation/Console.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using networkingtests::NetworkingFixture;
using testsupport::ScriptedReply;
using Form = std::map<std::string, std::string>;

// Adds helpers for the two ways in which the client reports a result: a Task, and a completion
// block. Both are awaited by running the main thread until the result is there, because a test
// that merely blocked would keep work queued for the main thread from running.
class AccountEndpointsTest : public NetworkingFixture {
protected:
    template <class T>
    bool waitTask(const platform::Task<T>& task) {
        // Gives up after ten seconds and then returns false, so callers assert the result before
        // they look at the task.
        return platform::runMainUntil([&] { return task.isCompleted(); }, std::chrono::seconds(10));
    }
    // The map makes comparisons independent of the order of the fields. It also keeps one entry
    // per name, so a field sent twice would not show up here.
    static Form formOf(const testsupport::RecordedRequest& request) {
        return Form(request.form.begin(), request.form.end());
    }
    // An empty result has two meanings: the task has no error, or its error is not one of the
    // client's own kinds. Callers check isFaulted as well to tell the two apart.
    std::optional<norvalix::NorvalixNetworkingError> clientError(const platform::Task<void>& task) {
        auto error = task.error();
        if (!error) return std::nullopt;
        return norvalix::NorvalixNetworkingError::from(*error);
    }

    // Runs a sign-in member and waits for its completion.
    struct SignInOutcome {
        int calls = 0;
        bool success = false;
        nlohmann::json reply;
    };
    std::shared_ptr<SignInOutcome> signInWith(const std::function<void(norvalix::NetworkingType::SignInBlock)>& call) {
        // The block shares ownership of the outcome, so a completion that arrives after the wait
        // has timed out still writes to live memory. After a timeout calls is 0, which the tests
        // report as a failure.
        auto outcome = std::make_shared<SignInOutcome>();
        call([outcome](bool success, const nlohmann::json& reply) {
            ++outcome->calls;
            outcome->success = success;
            outcome->reply = reply;
        });
        platform::runMainUntil([&] { return outcome->calls > 0; }, std::chrono::seconds(10));
        return outcome;
    }
};

TEST_F(AccountEndpointsTest, EachMemberSendsItsFieldsOnItsSession) {
    // The expected forms use the language reported at run time, so the test does not depend on the
    // language of the machine it runs on.
    const std::string lang = norvalix::Language::currentLanguageIdentifier();
    struct Case {
        std::string name;
        std::function<void(norvalix::Networking&)> call;
        std::string method, path, rawQuery;
        bool withCookie;  // sessionWithPrivateToken; sessionWithoutToken sends no Cookie header
        Form form;
    };
    auto ignoreSignIn = [](bool, const nlohmann::json&) {};
    // Points that are easy to break: a missing password2 leaves the field out, while an empty one
    // is sent as an empty field; changePassword adds force=false by itself; the Microsoft sign-in
    // carries the language in the query and not in the form; and the Facebook object travels as
    // compact JSON text inside one form field.
    const std::vector<Case> cases = {
        {"profile", [](auto& n) { n.getUserData([](bool, const auto&) {}); }, "POST", "/api/user/info", "", true, {}},
        {"delete", [](auto& n) { n.deleteAccount(); }, "POST", "/api/user/disableAccount", "", true, {}},
        {"email without password2", [](auto& n) { n.updateEmail("a@b.c", "pw1", std::nullopt); }, "POST",
         "/api/user/updateEmail", "", true, {{"newEmail", "a@b.c"}, {"password", "pw1"}}},
        {"email with password2", [](auto& n) { n.updateEmail("a@b.c", "pw1", std::string()); }, "POST",
         "/api/user/updateEmail", "", true, {{"newEmail", "a@b.c"}, {"password", "pw1"}, {"password2", ""}}},
        {"decimal field", [](auto& n) { n.updateUserField(norvalix::UserField::numDecimalDisplay, "6"); }, "POST",
         "/api/user/updateUserField", "", true, {{"field", "settings.numDecimalDisplay"}, {"value", "6"}}},
        {"password", [](auto& n) { n.changePassword("old", "new", "new2"); }, "POST", "/api/user/changePassword", "",
         true, {{"currentPassword", "old"}, {"password", "new"}, {"password2", "new2"}, {"force", "false"}}},
        {"logout", [](auto& n) { n.logOut(); }, "GET", "/logout", "isMobile=true", true, {}},
        {"reset", [](auto& n) { n.resetPasswordWith("a@b.c"); }, "POST", "/resetRequest", "", false,
         {{"lang", lang}, {"email", "a@b.c"}}},
        {"microsoft", [&](auto& n) { n.microsoftAuthWith("c0de", "v3rifier", "app://back", ignoreSignIn); }, "POST",
         "/microsoftMobileAuth2", "lang=" + lang, false,
         {{"code", "c0de"}, {"code_verifier", "v3rifier"}, {"redirectUrl", "app://back"}}},
        {"facebook", [&](auto& n) { n.facebookAuthWith({{"id", "7"}}, ignoreSignIn); }, "POST", "/mobileFacebookAuth",
         "", false, {{"facebookObj", R"({"id":"7"})"}, {"lang", lang}}},
        {"signup", [&](auto& n) { n.signupWith("a@b.c", "Ada", "Byron", "pw", ignoreSignIn); }, "POST", "/mobileSignup",
         "", false, {{"lang", lang}, {"email", "a@b.c"}, {"firstName", "Ada"}, {"lastName", "Byron"}, {"password", "pw"}}},
        {"login", [&](auto& n) { n.logInWith("a@b.c", "pw", ignoreSignIn); }, "POST", "/mobileLogin", "", false,
         {{"lang", lang}, {"email", "a@b.c"}, {"password", "pw"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, at(0) below would return the request of the first case again.
        apiStandIn.clearRecord();
        c.call(networking);
        // The test waits for the request to arrive and not for its reply, so the returned tasks
        // can be dropped and no replies are scripted.
        ASSERT_TRUE(apiStandIn.waitForRequests(1));
        const auto request = apiStandIn.requests().at(0);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.rawQuery, c.rawQuery);
        EXPECT_EQ(request.cookies.has_value(), c.withCookie);
        // The whole form is compared, so an extra field fails the test just as a missing one does.
        EXPECT_EQ(formOf(request), c.form);
    }
}

TEST_F(AccountEndpointsTest, AccountRepliesBecomeTheTaskOutcome) {
    using Kind = norvalix::NorvalixNetworkingError::Kind;
    struct Case {
        std::string name;
        ScriptedReply reply;
        bool succeeds;
        std::optional<Kind> kind;  // nothing: the HTTP client's own error
        std::string message;
        bool printsLine;
    };
    // Only an alert that is text counts as a refusal: {"alert": 3} succeeds like any other object.
    // An array is valid JSON but no object, so it fails and prints a line. The 500 reply has the
    // body of a successful one, which shows that the status alone makes the task fail.
    const std::vector<Case> cases = {
        {"alert", ScriptedReply::json({{"alert", "Wrong password"}}), false, Kind::failureWithMessage, "Wrong password",
         false},
        {"empty object", ScriptedReply::json(nlohmann::json::object()), true, std::nullopt, "", false},
        {"other object", ScriptedReply::json({{"alert", 3}}), true, std::nullopt, "", false},
        {"array", ScriptedReply::json(nlohmann::json::array()), false, Kind::jsonContentFailure, "", true},
        {"refused status", ScriptedReply::json(nlohmann::json::object(), 500), false, std::nullopt, "", false},
    };
    using Call = std::function<platform::Task<void>(norvalix::Networking&)>;
    // The three members must treat replies alike, so each one runs through all five reply shapes.
    const std::vector<std::pair<std::string, Call>> members = {
        {"/api/user/changePassword", [](auto& n) { return n.changePassword("a", "b", "b"); }},
        {"/api/user/updateEmail", [](auto& n) { return n.updateEmail("a@b.c", "p", std::nullopt); }},
        {"/resetRequest", [](auto& n) { return n.resetPasswordWith("a@b.c"); }},
    };
    for (const auto& [path, call] : members) {
        for (const Case& c : cases) {
            SCOPED_TRACE(path + " " + c.name);
            // A new capture for each case ties the printed line to the reply under test.
            platform::ConsoleCapture lines;
            apiStandIn.reply("POST", path, c.reply);
            auto task = call(networking);
            ASSERT_TRUE(waitTask(task));
            EXPECT_EQ(task.isFaulted(), !c.succeeds);
            auto error = clientError(task);
            // No kind is expected both for a success and for a refused status; the isFaulted check
            // above separates them.
            if (c.kind) {
                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(error->kind(), *c.kind);
                EXPECT_EQ(error->message(), c.message);
            } else {
                EXPECT_FALSE(error.has_value());
            }
            EXPECT_EQ(lines.contains("didn't get response object as JSON from API"), c.printsLine);
        }
    }
}

TEST_F(AccountEndpointsTest, FieldUpdateSucceedsOnlyOnASuccessTrue) {
    using Kind = norvalix::NorvalixNetworkingError::Kind;
    struct Case {
        nlohmann::json reply;
        bool succeeds;
        std::optional<Kind> kind;
    };
    // Only the JSON value true under "success" counts. A missing key and the text "true" are both
    // failures, and an array is reported as a different kind because it is no object at all.
    const std::vector<Case> cases = {
        {{{"success", true}}, true, std::nullopt},
        {{{"success", false}, {"message", "done anyway"}}, false, Kind::internalRequestFailure},
        {{{"message", "ok"}}, false, Kind::internalRequestFailure},
        {{{"success", "true"}}, false, Kind::internalRequestFailure},
        {nlohmann::json::array({true}), false, Kind::jsonContentFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        apiStandIn.reply("POST", "/api/user/updateUserField", ScriptedReply::json(c.reply));
        auto task = networking.updateUserField(norvalix::UserField::steps, "stepByStep");
        ASSERT_TRUE(waitTask(task));
        EXPECT_EQ(task.isFaulted(), !c.succeeds);
        auto error = clientError(task);
        EXPECT_EQ(error.has_value(), c.kind.has_value());
        // The line above already reports a mismatch; this guard only keeps the test from
        // dereferencing an empty optional.
        if (error && c.kind) {
            EXPECT_EQ(error->kind(), *c.kind);
            // The text the service sent, such as "done anyway", is not passed on to the caller.
            EXPECT_EQ(error->message(), "");
        }
    }
}

TEST_F(AccountEndpointsTest, DeletionSucceedsOnAnyJSONAndFailsOnARefusedStatus) {
    // Here the content of the reply does not matter, only that it parses: null succeeds, and so
    // does an alert, which would fail a password change. HTML with status 200 fails because it is
    // not JSON, and valid JSON with status 404 fails because of the status.
    for (const auto& [reply, succeeds] : std::vector<std::pair<ScriptedReply, bool>>{
             {ScriptedReply::json(nullptr), true},
             {ScriptedReply::json({{"alert", "x"}}), true},
             {ScriptedReply::html("<html>", 200), false},
             {ScriptedReply::json(nlohmann::json::object(), 404), false}}) {
        SCOPED_TRACE(reply.body);
        apiStandIn.reply("POST", "/api/user/disableAccount", reply);
        auto task = networking.deleteAccount();
        ASSERT_TRUE(waitTask(task));
        EXPECT_EQ(task.isFaulted(), !succeeds);
    }
}

TEST_F(AccountEndpointsTest, SignInRepliesWithOnlyTextValuesSucceed) {
    struct Case {
        std::string name;
        ScriptedReply reply;
        bool succeeds;
    };
    // Success means a readable reply, not a completed sign-in: an object holding only an alert
    // succeeds, and the caller has to look inside. One value that is not text spoils the whole
    // reply, so the number 17 as id fails even beside a good token. With status 400 an alert fails
    // too, although the same body would pass with status 200.
    const std::vector<Case> cases = {
        {"id and token", ScriptedReply::json({{"connected", "u-1"}, {"jwt", "tok"}}), true},
        {"number id", ScriptedReply::json({{"connected", 17}, {"jwt", "tok"}}), false},
        {"alert only", ScriptedReply::json({{"alert", "Unknown e-mail"}}), true},
        {"nested object", ScriptedReply::json({{"alert", {{"text", "x"}}}}), false},
        {"array", ScriptedReply::json(nlohmann::json::array({"u-1"})), false},
        {"refused status", ScriptedReply::json({{"alert", "x"}}, 400), false},
    };
    using Call = std::function<void(norvalix::Networking&, norvalix::NetworkingType::SignInBlock)>;
    const std::vector<std::pair<std::string, Call>> members = {
        {"/mobileLogin", [](auto& n, auto block) { n.logInWith("a@b.c", "pw", block); }},
        {"/mobileSignup", [](auto& n, auto block) { n.signupWith("a@b.c", "A", "B", "pw", block); }},
        {"/microsoftMobileAuth2", [](auto& n, auto block) { n.microsoftAuthWith("c", "v", "r", block); }},
        {"/mobileFacebookAuth", [](auto& n, auto block) { n.facebookAuthWith({{"id", "1"}}, block); }},
    };
    for (const auto& [path, call] : members) {
        for (const Case& c : cases) {
            SCOPED_TRACE(path + " " + c.name);
            apiStandIn.reply("POST", path, c.reply);
            // The copy in the capture list is needed because C++17 does not let a lambda capture a
            // structured binding directly.
            auto outcome = signInWith([&, call = call](auto block) { call(networking, block); });
            ASSERT_EQ(outcome->calls, 1);
            EXPECT_EQ(outcome->success, c.succeeds);
            if (c.succeeds) {
                // A successful reply reaches the block unchanged, with every key the service sent.
                EXPECT_EQ(outcome->reply, nlohmann::json::parse(c.reply.body));
            } else {
                // On failure the block gets JSON null and not the refused body, so an alert sent
                // with status 400 is lost to the caller.
                EXPECT_TRUE(outcome->reply.is_null());
            }
        }
    }
}

TEST_F(AccountEndpointsTest, AFacebookObjectThatCannotBecomeJSONSendsNothing) {
    // These two bytes are not valid UTF-8. The JSON library stores such a string without complaint
    // and refuses it only when the object is written out as text.
    const nlohmann::json object = {{"name", std::string("\xff\xfe")}};
    auto outcome = signInWith([&](auto block) { networking.facebookAuthWith(object, block); });
    // The block must still run when nothing is sent; otherwise the caller would wait forever.
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
    EXPECT_TRUE(outcome->reply.is_null());
    EXPECT_TRUE(reporter.containsLine("Could not serialize facebook response to json"));
    EXPECT_EQ(apiStandIn.requests().size(), 0u);
}

TEST_F(AccountEndpointsTest, ProfileRepliesMapToUserDataOrFail) {
    apiStandIn.reply("POST", "/api/user/info",
                     ScriptedReply::json({{"firstName", "Ada"}, {"email", "ada@example.org"}, {"hasPassword", true}}));
    // Each completion appends one entry, so the size tells which reply has arrived and the index
    // picks its data.
    std::vector<std::optional<norvalix::UserData>> received;
    bool lastSuccess = false;
    auto collect = [&](bool success, const std::optional<norvalix::UserData>& data) {
        lastSuccess = success;
        received.push_back(data);
    };
    networking.getUserData(collect);
    ASSERT_TRUE(platform::runMainUntil([&] { return received.size() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(lastSuccess);
    ASSERT_TRUE(received[0].has_value());
    EXPECT_EQ(received[0]->firstName, "Ada");
    EXPECT_EQ(received[0]->email, "ada@example.org");
    EXPECT_TRUE(received[0]->hasPassword);

    platform::ConsoleCapture lines;
    // A bare string is valid JSON, so this reply gets past the parser and fails only because a
    // profile must be an object.
    apiStandIn.reply("POST", "/api/user/info", ScriptedReply::json("just text"));
    networking.getUserData(collect);
    ASSERT_TRUE(platform::runMainUntil([&] { return received.size() == 2; }, std::chrono::seconds(10)));
    EXPECT_FALSE(lastSuccess);
    // A failed profile arrives as no value, not as a UserData filled with defaults.
    EXPECT_FALSE(received[1].has_value());
    EXPECT_TRUE(lines.contains("didn't get user object as JSON from API"));
}

TEST_F(AccountEndpointsTest, NoSecretReachesAnyLog) {
    platform::ConsoleCapture lines;
    // These texts are unusual enough that finding one in a log cannot be a coincidence. The last
    // one comes back in the sign-in replies, while the others are sent by the client, so both
    // directions are covered.
    const std::vector<std::string> secrets = {"Pa55-first", "Pa55-second", "Pa55-current", "C0de-secret",
                                              "Ver1fier-secret", "Jwt-secret-token-value"};
    const nlohmann::json signInReply = {{"connected", "u-1"}, {"jwt", "Jwt-secret-token-value"}};
    for (const char* path : {"/mobileLogin", "/mobileSignup", "/microsoftMobileAuth2"}) {
        apiStandIn.reply("POST", path, ScriptedReply::json(signInReply));
    }
    apiStandIn.reply("POST", "/api/user/changePassword", ScriptedReply::json(nlohmann::json::object()));
    apiStandIn.reply("POST", "/api/user/updateEmail", ScriptedReply::json(nlohmann::json::object()));

    signInWith([&](auto block) { networking.logInWith("a@b.c", "Pa55-first", block); });
    signInWith([&](auto block) { networking.signupWith("a@b.c", "A", "B", "Pa55-first", block); });
    signInWith([&](auto block) { networking.microsoftAuthWith("C0de-secret", "Ver1fier-secret", "r", block); });
    // The two tasks are started together and awaited afterwards, since their order does not matter
    // to the logs.
    auto changed = networking.changePassword("Pa55-current", "Pa55-first", "Pa55-second");
    auto updated = networking.updateEmail("a@b.c", "Pa55-first", std::string("Pa55-second"));
    ASSERT_TRUE(waitTask(changed));
    ASSERT_TRUE(waitTask(updated));
    // Three sign-ins, one password change and one e-mail change make five. Without this count the
    // search below could pass simply because a call never went out.
    ASSERT_EQ(apiStandIn.requests().size(), 5u);

    EXPECT_TRUE(reporter.containsLine("a@b.c"));  // the log lines were written
    // Log text can end up in the reporter or on the console, so both are joined before the search.
    std::string all = reporter.everything();
    for (const std::string& line : lines.lines()) all += line + "\n";
    for (const std::string& secret : secrets) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
