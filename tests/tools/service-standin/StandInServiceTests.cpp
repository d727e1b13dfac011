// The stand-in service's rules, in process: requests are handed to StandInService::answer as the
// server records them, so each rule shows without a socket. Tokens guard the user's routes,
// passwords are never kept as sent, the notebook keeps its changes for the run, steps come only
// for the examples, and dates are written in the shapes the client reads.
#include "StandInService.hpp"

#include "Classes/Examples/ExamplesModel.hpp"
#include "Classes/Utils/DateFormatTransform.hpp"
#include "platform/foundation/DateFormatter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using nlohmann::json;
using testsupport::RecordedRequest;

// Two topics with one subject each. The Equations rows carry a test_me answer and the Integrals
// rows do not, and the tests count on both kinds. The second Equations row has a Spanish text that
// differs from the English one by a trailing \: and is used as a query of its own. Adding a row or
// subject here changes the counts expected from getList, saveList and /suggest.
std::vector<norvalix::Topic> smallExamples() {
    const json data = json::parse(R"([
      {"identifier": "Algebra", "translations": {"en": "Algebra"}, "subjects": [
        {"identifier": "Equations", "translations": {"en": "Equations"}, "examples": [
          {"en": "2x+3=7", "test_me": "x=2"},
          {"en": "x^2-5x+6=0", "es": "x^2-5x+6=0\\:", "test_me": "x=2,x=3"}]}]},
      {"identifier": "Calculus", "translations": {"en": "Calculus"}, "subjects": [
        {"identifier": "Integrals", "translations": {"en": "Integrals"}, "examples": [
          {"en": "\\int x^2dx"}, {"en": "\\int_{0}^{1}x\\,dx"}]}]}
    ])");
    std::vector<norvalix::Topic> topics;
    for (const auto& element : data) {
        std::optional<norvalix::SerializationError> error;
        topics.push_back(*norvalix::Topic::fromJson(element, error));
    }
    return topics;
}

// Puts the fields where the service looks for them: in the query for GET, in the form for another
// method. The token travels as the nx.token cookie. Without a token the cookies are not touched,
// which is how the tests send a request from nobody.
RecordedRequest request(std::string method, std::string path, std::vector<std::pair<std::string, std::string>> fields = {},
                        std::optional<std::string> token = std::nullopt) {
    RecordedRequest made;
    made.method = std::move(method);
    made.path = std::move(path);
    // Reads made.method because the parameter has been moved from by now.
    if (made.method == "GET") {
        made.query = std::move(fields);
    } else {
        made.form = std::move(fields);
    }
    if (token) made.cookies = std::vector<std::pair<std::string, std::string>>{{"nx.token", *token}};
    return made;
}

// GoogleTest builds a new fixture for each test, so users, tokens and notes from one test do not
// reach the next, and the same address can sign up again.
class StandInServiceTest : public testing::Test {
protected:
    // Folds three outcomes into one value: the string "no route" when nothing answers, the status
    // as a number when it is not 200, and the parsed body otherwise. That is why the tests can
    // compare a result directly with 403 or 404.
    json answerJSON(const RecordedRequest& made) {
        auto reply = service.answer(made);
        if (!reply) return "no route";
        if (reply->status != 200) return reply->status;
        // With exceptions turned off, a body that is not JSON gives a discarded value instead of
        // throwing.
        return json::parse(reply->body, nullptr, false);
    }
    // Signs up a user and returns the token.
    std::string signUp(const std::string& email = "grace@example.org") {
        const json reply = answerJSON(request("POST", "/mobileSignup",
                                              {{"email", email}, {"password", "compiler1"}, {"firstName", "Grace"},
                                               {"lastName", "Hopper"}, {"lang", "en"}}));
        // A reply without a jwt, such as one with an alert, gives an empty token. value() needs an
        // object, so a reply folded into a status number would throw here and fail the test.
        return reply.value("jwt", "");
    }

    // The second argument is the LaTeX that the recognition test expects back.
    standin::StandInService service{smallExamples(), "y=mx+b"};
};

TEST_F(StandInServiceTest, TheUsersRoutesNeedAValidToken) {
    const std::string token = signUp();
    ASSERT_FALSE(token.empty());
    const std::vector<std::string> userRoutes = {"/api/notebookEntriesForMobileAll", "/api/hasWebNotes"};
    for (const auto& path : userRoutes) {
        SCOPED_TRACE(path);
        EXPECT_EQ(answerJSON(request("GET", path)), 403);
        EXPECT_EQ(answerJSON(request("GET", path, {}, "forged")), 403);
        // Only the refusal is ruled out here. What the routes return for a user is left to the
        // other tests.
        EXPECT_NE(answerJSON(request("GET", path, {}, token)), 403);
    }
    EXPECT_EQ(answerJSON(request("POST", "/api/user/info", {}, "forged")), 403);
    EXPECT_EQ(answerJSON(request("POST", "/api/notebook/addNote", {{"problem", "x"}})), 403);
    // An anonymous token is no user's.
    const std::string anonymous = answerJSON(request("POST", "/api/mobile/token"))["jwt"];
    EXPECT_EQ(answerJSON(request("POST", "/api/user/info", {}, anonymous)), 403);
}

// Three tokens of one user are followed: first from the sign-up, token from the sign-in, and
// refreshed from the swap. The last two are ended one after the other, while first has to work to
// the end.
TEST_F(StandInServiceTest, SignUpSignInRefreshAndSignOut) {
    // Refusals arrive with status 200 and an alert entry. Another status would become a number in
    // answerJSON, and contains() is false for a number. The first address has no @ sign, and the
    // second request has a password of five characters.
    EXPECT_TRUE(answerJSON(request("POST", "/mobileSignup", {{"email", "nobody"}, {"password", "compiler1"}}))
                    .contains("alert"));
    EXPECT_TRUE(answerJSON(request("POST", "/mobileSignup", {{"email", "a@b.c"}, {"password", "short"}}))
                    .contains("alert"));
    const std::string first = signUp();
    // Only the case of the letters differs from the address signed up above, so addresses have to
    // be compared without regard to case.
    EXPECT_TRUE(answerJSON(request("POST", "/mobileSignup", {{"email", "GRACE@example.org"}, {"password", "compiler1"}}))
                    .contains("alert"))
        << "the same address twice";

    const json signedIn = answerJSON(request("POST", "/mobileLogin", {{"email", "grace@example.org"}, {"password", "compiler1"}}));
    ASSERT_TRUE(signedIn.contains("jwt"));
    // A number, a boolean or a nested object anywhere in the sign-in reply fails here, and the key
    // names the entry.
    for (const auto& [key, value] : signedIn.items()) EXPECT_TRUE(value.is_string()) << key;
    EXPECT_NE(signedIn["jwt"], first);
    // A wrong password and an unknown address are both answered with an alert.
    EXPECT_TRUE(answerJSON(request("POST", "/mobileLogin", {{"email", "grace@example.org"}, {"password", "compiler2"}}))
                    .contains("alert"));
    EXPECT_TRUE(answerJSON(request("POST", "/mobileLogin", {{"email", "ada@example.org"}, {"password", "compiler1"}}))
                    .contains("alert"));

    // A refresh replaces the token; the old one stops working.
    const std::string token = signedIn["jwt"];
    const std::string refreshed = answerJSON(request("POST", "/refresh", {}, token))["jwt"];
    EXPECT_EQ(answerJSON(request("POST", "/api/user/info", {}, token)), 403);
    EXPECT_EQ(answerJSON(request("POST", "/api/user/info", {}, refreshed))["email"], "grace@example.org");
    EXPECT_EQ(answerJSON(request("POST", "/refresh", {}, "forged")), 403);

    // Signing out ends that token only.
    EXPECT_TRUE(answerJSON(request("GET", "/logout", {{"isMobile", "true"}}, refreshed)).is_object());
    EXPECT_EQ(answerJSON(request("POST", "/api/user/info", {}, refreshed)), 403);
    // The sign-up token was neither refreshed nor signed out, so it still works after two other
    // tokens of the same user have ended.
    EXPECT_NE(answerJSON(request("POST", "/api/user/info", {}, first)), 403);

    // External sign-ins are refused with a message, never signed in unchecked.
    const json facebook = answerJSON(request("POST", "/mobileFacebookAuth", {{"facebookObj", "{}"}}));
    EXPECT_TRUE(facebook.contains("alert"));
    EXPECT_FALSE(facebook.contains("jwt"));
}

TEST_F(StandInServiceTest, AccountChangesCheckThePassword) {
    const std::string token = signUp();
    // The two new passwords match, so the wrong current password is the only difference from the
    // accepted request that follows.
    EXPECT_TRUE(answerJSON(request("POST", "/api/user/changePassword",
                                   {{"currentPassword", "wrong-one"}, {"password", "newpass1"}, {"password2", "newpass1"}},
                                   token))
                    .contains("alert"));
    // Success is exactly an empty object, with no alert and no other entry.
    EXPECT_EQ(answerJSON(request("POST", "/api/user/changePassword",
                                 {{"currentPassword", "compiler1"}, {"password", "newpass1"}, {"password2", "newpass1"}},
                                 token)),
              json::object());
    EXPECT_TRUE(answerJSON(request("POST", "/mobileLogin", {{"email", "grace@example.org"}, {"password", "newpass1"}}))
                    .contains("jwt"));
    // The field is a dotted path and the value a word, but the profile gives the setting back as a
    // number: "stepByStep" is read as 2 below.
    EXPECT_EQ(answerJSON(request("POST", "/api/user/updateUserField", {{"field", "settings.steps"}, {"value", "stepByStep"}},
                                 token))["success"],
              true);
    // The password cannot be changed through the general field route. The refusal is a normal
    // reply with success false, not an error status.
    EXPECT_EQ(answerJSON(request("POST", "/api/user/updateUserField", {{"field", "password"}, {"value", "x"}}, token))["success"],
              false);
    const json info = answerJSON(request("POST", "/api/user/info", {}, token));
    EXPECT_EQ(info["settings"]["steps"], 2);
    EXPECT_EQ(info["firstName"], "Grace");
    // Searches the whole reply as text, so the password in use at this point would be found under
    // whatever key it appeared.
    EXPECT_THAT(info.dump(), testing::Not(testing::HasSubstr("newpass1")));
    // The profile's date reads with the client's own transform, as about now.
    const auto registered = norvalix::DateFormatTransform().readDate(info["registrationDate"]);
    ASSERT_TRUE(registered.has_value()) << info["registrationDate"];
    EXPECT_LT(std::fabs(registered->timeIntervalSince(platform::Date::now())), 120.0);
}

TEST_F(StandInServiceTest, TheNotebookKeepsItsChangesForTheRun) {
    const std::string token = signUp();
    const std::string other = signUp("ada@example.org");
    // Fetches the notebook anew on each call. A result kept in a variable, like first below, is a
    // snapshot that later changes do not reach.
    auto notes = [&](const std::string& who) { return answerJSON(request("GET", "/api/notebookEntriesForMobileAll", {}, who)); };
    for (const char* problem : {"2x+3=7", "\\int x^2dx"}) {
        EXPECT_TRUE(answerJSON(request("POST", "/api/notebook/addNote",
                                       {{"problem", problem}, {"isMobile", "1"}, {"topic", "Equations"},
                                        {"savedFrom", "Solutions"}, {"license", "Unlimited"}},
                                       token))
                        .is_object());
    }
    // Stops the test here if a note is missing, because the lines below index the list.
    ASSERT_EQ(notes(token).size(), 2u);
    EXPECT_TRUE(notes(other).empty()) << "each user has a notebook of their own";
    // The note's date reads with the pattern of the notebook merge, in the local time zone, as about now.
    const auto formatter = platform::DateFormatter::makeInCurrentTimeZone("MMM dd, yyyy hh:mm:ss a");
    ASSERT_TRUE(formatter.has_value());
    const auto changed = formatter->parse(notes(token)[0]["lastChange"].get<std::string>());
    ASSERT_TRUE(changed.has_value()) << notes(token)[0]["lastChange"];
    // The pattern has no fractions of a second, so the parsed date can lie slightly before the
    // moment of saving. fabs accepts a difference in either direction.
    EXPECT_LT(std::fabs(changed->timeIntervalSince(platform::Date::now())), 120.0);

    answerJSON(request("POST", "/api/notebook/updateNoteFavorite", {{"problem", "2x+3=7"}, {"val", "true"}}, token));
    answerJSON(request("POST", "/api/notebook/updateNoteNotes", {{"problem", "2x+3=7"}, {"val", "check twice"}}, token));
    // The empty piece in "exam,,linear" must be dropped: the note ends with the two tags exam and
    // linear, not three.
    answerJSON(request("POST", "/api/notebook/setNoteTags",
                       {{"problem", "2x+3=7"}, {"tags", "exam,,linear"}, {"removed", ""}, {"added", "exam,linear"}}, token));
    // The note added first is expected at index 0, also after its changes. The form's text "true"
    // has become a JSON boolean by now.
    const json first = notes(token)[0];
    EXPECT_EQ(first["isFavorite"], true);
    EXPECT_EQ(first["notes"], "check twice");
    EXPECT_EQ(first["tags"], json::array({"exam", "linear"}));
    // Changing a note that is not in the notebook gives 404 and does not create one.
    EXPECT_EQ(answerJSON(request("POST", "/api/notebook/updateNoteFavorite", {{"problem", "nope"}, {"val", "true"}}, token)), 404);

    // The problems are separated by a tab. In the literal, \t is that tab and \\int starts the
    // second problem, so one request deletes both notes.
    answerJSON(request("POST", "/api/notebook/deleteNotes", {{"problems", "2x+3=7\t\\int x^2dx"}, {"isMobile", "1"}}, token));
    EXPECT_TRUE(notes(token).empty());

    // The list is read without a token; saving it into a notebook below sends one.
    const json list = answerJSON(request("POST", "/api/notebook/getList", {{"_id", "examples"}}));
    ASSERT_TRUE(list["notes"].is_array());
    EXPECT_EQ(list["notes"].size(), 2u) << "the first example of each subject";
    // The notebook was emptied above, so the two notes counted next can only come from the list.
    answerJSON(request("POST", "/api/notebook/saveList", {{"_id", "examples"}}, token));
    const json imported = notes(token);
    ASSERT_EQ(imported.size(), 2u);
    for (const json& note : imported) EXPECT_EQ(note["tags"], json::array({"Examples"})) << "tagged with the list's name";
    // An unknown list gives an empty body, which is not JSON, so the reply is read directly
    // instead of through answerJSON.
    EXPECT_EQ(service.answer(request("POST", "/api/notebook/getList", {{"_id", "unknown"}}))->body, "");

    answerJSON(request("POST", "/api/notebook/clearNotes", {}, token));
    EXPECT_TRUE(notes(token).empty());
}

TEST_F(StandInServiceTest, StepsForEveryExampleTextAndNullOtherwise) {
    struct Case {
        std::string query;
        std::optional<std::string> topic;
    };
    // Spaces in the query do not matter, and the Spanish text is found although the request says
    // English. A near miss such as 2x+3=8 gets no steps. The topic in the reply is the subject's
    // name, Equations, and not Algebra, the topic above it.
    const std::vector<Case> cases = {
        {"2x+3=7", "Equations"},
        {"2x + 3 = 7", "Equations"},
        {"x^2-5x+6=0\\:", "Equations"},
        {"\\int_{0}^{1}x\\,dx", "Integrals"},
        {"2x+3=8", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto reply = service.answer(request("GET", "/pub_api/steps", {{"query", c.query}, {"language", "en"}}));
        ASSERT_TRUE(reply);
        // No steps is still a reply, whose body is the JSON word null. An empty optional would
        // mean an unknown route instead.
        if (!c.topic) {
            EXPECT_EQ(reply->body, "null");
            continue;
        }
        const json steps = json::parse(reply->body);
        EXPECT_EQ(steps["topic"], *c.topic);
        EXPECT_EQ(steps["isFromCache"], false);
        EXPECT_GE(steps["steps"].size(), 2u);
    }
    // SolutionOnly leaves the steps empty but keeps the solution, which is the same text as the
    // example's test_me.
    const json only = json::parse(
        service.answer(request("GET", "/pub_api/steps", {{"query", "2x+3=7"}, {"solutionRequest", "SolutionOnly"}}))->body);
    EXPECT_TRUE(only["steps"].empty());
    EXPECT_EQ(only["solution"]["latex"], "x=2");
}

TEST_F(StandInServiceTest, VerifiesAnswersAgainstTheKnownOnes) {
    struct Case {
        std::string problem, solution;
        json expected;  // "correct", or null for the "null" reply
    };
    // Answers are compared as a set of parts: x=3,\:x=2 matches the known x=2,x=3 despite the
    // order and the spacing, while x=3 alone is wrong because one root is missing.
    const std::vector<Case> cases = {
        {"2x+3=7", "x=2", true},
        {"2x+3=7", "x = 2", true},
        {"2x+3=7", "x=3", false},
        {"x^2-5x+6=0", "x=3,\\:x=2", true},
        {"x^2-5x+6=0", "x=3", false},
        {"\\int x^2dx", "\\frac{x^3}{3}+C", nullptr},  // no known answer
        {"y=3", "y=3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem + " / " + c.solution);
        auto reply = service.answer(request("GET", "/api/verifySolution", {{"problem", c.problem}, {"solution", c.solution}}));
        ASSERT_TRUE(reply);
        // A null reply means that there is nothing to compare with, which is different from
        // correct being false.
        if (c.expected.is_null()) {
            EXPECT_EQ(reply->body, "null");
        } else {
            EXPECT_EQ(json::parse(reply->body)["correct"], c.expected);
        }
    }
}

TEST_F(StandInServiceTest, SuggestionsComeFromTheExamplesInTheClientsShape) {
    // Both Integrals rows contain \int and no Equations row does, hence two rows.
    const json rows = json::parse(service.answer(request("GET", "/suggest", {{"query", "\\int"}}))->body);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_TRUE(row["display"].is_string() && row["search"].is_string());
        EXPECT_TRUE(row["priority"].is_number_integer() && row["pop"].is_number_integer());
        // The key is spelled this way in the reply, so correcting the spelling here would break
        // the test.
        EXPECT_TRUE(row["nornalPop"].is_number());
    }
    // An empty query suggests nothing, rather than everything.
    EXPECT_TRUE(json::parse(service.answer(request("GET", "/suggest", {{"query", ""}}))->body).empty());
    EXPECT_TRUE(json::parse(service.answer(request("GET", "/suggest", {{"query", "\\zeta"}}))->body).empty());
}

TEST_F(StandInServiceTest, RecognitionNeedsAPictureAndGivesTheConfiguredLatex) {
    RecordedRequest upload = request("POST", "/api/getLatex");
    // Without a picture the route still answers with status 200, and only success tells the
    // failure.
    EXPECT_EQ(answerJSON(upload)["success"], false);
    // Three bytes hold no formula to read, so the LaTeX in the reply can only be the text given to
    // the service's constructor.
    upload.parts.push_back({"data", "0001.jpg", "image/jpeg", std::string("\xff\xd8\xff", 3)});
    const json reply = answerJSON(upload);
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["latex"], "y=mx+b");
}

TEST_F(StandInServiceTest, UnknownRoutesAreNotAnswered) {
    EXPECT_FALSE(service.answer(request("GET", "/api/unknown")));
    // The path is known from the steps test, but the method counts too.
    EXPECT_FALSE(service.answer(request("DELETE", "/pub_api/steps")));
    const std::string token = signUp();
    // The token is valid, so the empty answer comes from the unknown path and not from a missing
    // sign-in.
    EXPECT_FALSE(service.answer(request("POST", "/api/user/unknown", {}, token)));
}

}  // namespace
