#pragma once
// The service behind the stand-in program: every endpoint the app calls, answered from memory.
// Accounts (sign-up, sign-in, sign-out, profile), each account's notebook, the steps of the
// app's examples, suggestions drawn from them, verification of an answer against the examples'
// known answers, and a recognition reply with a configured LaTeX. Nothing outlives the process.
//
// Thread: any; `answer` is called from the server's threads at once, and one mutex guards the
// accounts, tokens and notebooks. Ownership: the program owns the one service.
//
//   StandInService service(examples, "x^2-5x+6=0");
//   standIn.setHandler([&](const auto& request) { return service.answer(request); });
#include "Classes/Examples/ExamplesModel.hpp"
#include "support/ServiceStandIn.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class StandInService {
public:
    // `topics`: the app's examples, in file order; `ocrLatex`: what every recognition returns.
    StandInService(std::vector<norvalix::Topic> topics, std::string ocrLatex);

    // The reply to one request; nothing for a route the service does not have (a 404).
    std::optional<testsupport::ScriptedReply> answer(const testsupport::RecordedRequest& request);

    // The steps reply of a problem, or nothing when the service has no steps for it.
    std::optional<nlohmann::json> stepsFor(const std::string& problem, bool solutionOnly) const;
    std::size_t exampleCount() const { return examples_.size(); }

private:
    struct KnownExample {
        std::string topic;        // the file's topic id
        std::string subject;      // the file's subject id
        std::string subjectTitle; // its English title
        std::vector<std::string> texts;  // the LaTeX in every language given
        std::optional<std::string> answer;  // "test_me": the expected answer
    };
    struct Note {
        std::string id;
        std::string problem;
        std::string savedFrom;
        std::string lastChange;  // the notebook's date text
        bool isFavorite = false;
        std::string topic;
        std::string notes;
        std::vector<std::string> tags;
        std::optional<nlohmann::json> graph;
    };
    struct Account {
        std::string id;
        std::string email;
        std::string firstName;
        std::string lastName;
        std::string passwordSalt;  // hex
        std::string passwordHash;  // hex, PBKDF2-HMAC-SHA256
        std::string registrationDate;
        long long numDecimalDisplay = 5;
        int steps = 0;
        std::vector<std::string> dismissedNotifications;
        std::vector<Note> notebook;
    };
    struct SharedList {
        std::string name;
        std::vector<Note> notes;
    };

    using Request = testsupport::RecordedRequest;
    using Reply = testsupport::ScriptedReply;

    // Routes that act for the signed-in user; each runs with the lock held and the user found.
    std::optional<Reply> answerForUser(const Request& request, Account& account);
    std::optional<Reply> answerNotebook(const Request& request, Account& account);
    // These two take the lock themselves, around the accounts only: hashing runs outside it.
    Reply signUp(const Request& request);
    Reply signIn(const Request& request);
    // The rest run with the lock held.
    Reply refresh(const Request& request);
    Reply steps(const Request& request) const;
    Reply suggestions(const Request& request) const;
    Reply verify(const Request& request) const;
    Reply recognise(const Request& request) const;

    const KnownExample* findExample(const std::string& problem) const;
    Account* accountForToken(const Request& request);
    std::string issueToken(const std::string& accountID);
    Note* findNote(Account& account, const std::string& problem);
    nlohmann::json noteRecord(const Note& note) const;
    Note makeNote(std::string problem, std::string savedFrom, std::string topic);

    const std::vector<KnownExample> examples_;
    const std::string ocrLatex_;

    std::mutex mutex_;
    std::map<std::string, Account> accounts_;      // by id; guarded by mutex_
    std::map<std::string, std::string> tokens_;    // token -> account id ("" for an anonymous one)
    std::map<std::string, SharedList> sharedLists_;  // by list id
    unsigned long long nextID_ = 1;
};

// The notebook's date text ("MMM dd, yyyy hh:mm:ss a", local time) and the profile's ("LLL d,
// yyyy hh:mm:ss a", UTC) for a moment.
std::string notebookDateText(std::time_t moment);
std::string profileDateText(std::time_t moment);
// An answer reduced for comparison: no blanks or LaTeX spaces, its comma-separated parts sorted.
std::string normalisedAnswer(const std::string& answer);

}  // namespace standin
