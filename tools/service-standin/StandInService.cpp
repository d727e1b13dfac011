/*
 * Answers the requests of the app from memory: it finds known examples, suggests and checks their
 * solutions, and keeps accounts with their tokens and notebooks. A request enters at answer(),
 * which picks the route by method and path; an empty result means that no route matched. The
 * routes about examples only read what the constructor built and take no lock. Accounts, tokens,
 * shared lists and the id counter are shared, so the routes that use them run under mutex_, held
 * by answer() or, where a password is hashed first, by signUp() and signIn() themselves. A request
 * for a user passes from the token in its cookie to an account, then to answerForUser() and from
 * there to answerNotebook().
 */
#include "StandInService.hpp"

#include "Classes/Examples/ExampleListing.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <utility>

namespace standin {
namespace {

using nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

// The count is not stored beside a hash, so a hash made with one count cannot be matched after
// this value changes.
constexpr int kPasswordIterations = 310000;
// Also bounds the ranks in suggestions(): with 8 rows they run from 0 to 7.
constexpr std::size_t kMaxSuggestions = 8;

// Two digits a byte, the high half first: 0x4f becomes "4f", and 32 bytes become 64 characters.
std::string hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t index = 0; index < size; ++index) {
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0x0f];
    }
    return text;
}

// The result is twice as long as `bytes`, so randomHex(32) gives 64 characters. When the generator
// fails the process ends, because a token or salt from an unfilled buffer would be all zeros and
// the same each time.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) std::abort();
    return hex(buffer.data(), buffer.size());
}

// Derives 32 bytes with PBKDF2 over HMAC-SHA-256 and returns them as 64 hex digits. The salt goes
// in as the characters of its hex text, not as the bytes they stand for, so sign-up, sign-in and
// password changes must all pass the stored text unchanged.
std::string passwordHash(const std::string& password, const std::string& salt) {
    unsigned char derived[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          kPasswordIterations, EVP_sha256(), sizeof(derived), derived) != 1) {
        std::abort();
    }
    return hex(derived, sizeof(derived));
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so the time does not tell how much
// of a hash matched. It needs equal lengths, which is why the sizes are compared first.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A missing field reads as an empty string, so the callers cannot tell the two apart and test only
// for empty.
std::string field(const RecordedRequest& request, const char* name) { return request.formValue(name).value_or(""); }
std::string queryField(const RecordedRequest& request, const char* name) {
    return request.queryValue(name).value_or("");
}

ScriptedReply jsonReply(const json& body) { return ScriptedReply::json(body); }
// Tells the user why something was turned down, in the body under "alert"; refused() instead
// answers with the bare status 403.
ScriptedReply alert(const std::string& text) { return ScriptedReply::json({{"alert", text}}); }
ScriptedReply refused() { return ScriptedReply::empty(403); }

// Brings differently spaced LaTeX to one form for comparing: "x\:+\: 1" becomes "x+1". Other
// commands keep their backslash, and so does a backslash at the very end, which has no next
// character to look at.
std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // LaTeX spaces: "\:", "\,", "\;", "\ " and "\!".
        if (c == '\\' && at + 1 < text.size() && std::string(":,; !").find(text[at + 1]) != std::string::npos) {
            // Steps over the character after the backslash as well; otherwise "\:" would leave a
            // ":" behind.
            ++at;
            continue;
        }
        // The cast matters for bytes above 127, as in Hebrew text: std::isspace is undefined for
        // negative values other than EOF.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        out += c;
    }
    return out;
}

// Works byte by byte, so in the C locale only the ASCII letters change and the bytes of other
// UTF-8 characters stay as they are.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. Callers
// that want no empty parts drop them themselves.
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The `<=` lets the part after a final separator through: for "a," the second round starts at
    // 2, the size, and adds "". After the last part `start` is size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// How the stand-in describes the work on a problem of each subject. Not a solver: the steps name
// the method, and the last step gives the known answer when the examples file has one.
std::vector<std::string> methodSteps(const std::string& subject) {
    // Built once, at the first call. The keys are compared with the subject identifiers of the
    // examples file, so they must match them exactly, including case.
    static const std::map<std::string, std::vector<std::string>> methods = {
        {"Algebra", {"Combine like terms", "Simplify"}},
        {"Equations", {"Move the terms with the variable to one side", "Isolate the variable", "Check the solutions"}},
        {"SystemsOfEquations", {"Isolate one variable in one equation", "Substitute it into the other equations",
                                "Solve for the remaining variables"}},
        {"Inequalities", {"Find the points where both sides are equal", "Test each interval", "Write the solution set"}},
        {"Factoring", {"Look for a common factor", "Factor the remaining polynomial"}},
        {"Functions", {"Identify the type of function", "Find the intercepts", "Describe its behaviour"}},
        {"Domain", {"Find the values where the function is undefined", "Exclude them from the real numbers"}},
        {"Range", {"Find the values the function can take", "Write them as an interval"}},
        {"Inverse", {"Replace f(x) with y", "Swap x and y", "Solve for y"}},
        {"Trigonometry", {"Use the values of the special angles", "Simplify"}},
        {"TrigIdentities", {"Rewrite both sides with sine and cosine", "Simplify until both sides match"}},
        {"TrigEquations", {"Isolate the trigonometric function", "Find the angles in one period",
                           "Add the period for every solution"}},
        {"Derivatives", {"Apply the rules of differentiation", "Simplify"}},
        {"Integrals", {"Choose a method of integration", "Integrate", "Add the constant or apply the bounds"}},
        {"Limits", {"Substitute the limit value", "Resolve an indeterminate form", "Evaluate"}},
        {"Matrices", {"Apply the operation entry by entry", "Write the resulting matrix"}},
        {"Determinant", {"Expand along the first row", "Compute the minors", "Add the terms"}},
        {"MatrixInverse", {"Compute the determinant", "Form the adjugate matrix", "Divide by the determinant"}},
        {"Mean", {"Add the values", "Divide by the number of values"}},
        {"Median", {"Sort the values", "Take the middle value"}},
        {"Mode", {"Count each value", "Take the most frequent value"}},
        {"StandardDeviation", {"Find the mean", "Average the squared deviations", "Take the square root"}},
    };
    const auto found = methods.find(subject);
    if (found != methods.end()) return found->second;
    // A subject without an entry still gets one step, so the list of steps for a known problem has
    // a method in it.
    return {"Simplify"};
}

}  // namespace

// Local time, with the day padded to two digits: the fifth shows as "05". The _r form fills a
// struct of its own, so calls on several threads do not share a buffer.
std::string notebookDateText(std::time_t moment) {
    std::tm parts{};
    localtime_r(&moment, &parts);
    char text[64];
    std::strftime(text, sizeof(text), "%b %d, %Y %I:%M:%S %p", &parts);
    return text;
}

// Differs from notebookDateText() in two ways: the time is UTC, and the day has no leading zero,
// so the fifth shows as "5". strftime's %d would pad it, which is why the text is put together
// from three pieces.
std::string profileDateText(std::time_t moment) {
    std::tm parts{};
    gmtime_r(&moment, &parts);
    char month[16], rest[32];
    std::strftime(month, sizeof(month), "%b", &parts);
    std::strftime(rest, sizeof(rest), "%Y %I:%M:%S %p", &parts);
    return std::string(month) + " " + std::to_string(parts.tm_mday) + ", " + rest;
}

// Makes answers comparable whatever the order and spacing of their comma-separated parts:
// "x=2,\:x=1" splits into "x=2" and "x=1", is sorted and joined to "x=1,x=2". Sorting puts empty
// parts first, where no comma is added for them, so "a,,b" also becomes "a,b".
std::string normalisedAnswer(const std::string& answer) {
    auto parts = splitOn(withoutBlanks(answer), ',');
    std::sort(parts.begin(), parts.end());
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) joined += ",";
        joined += part;
    }
    return joined;
}

// Flattens topics > subjects > examples into one list, then builds the shared list from it. Each
// entry carries its topic, its subject and the subject's title, so the routes need nothing of the
// original tree afterwards.
StandInService::StandInService(std::vector<norvalix::Topic> topics, std::string ocrLatex)
    : examples_([&] {
          std::vector<KnownExample> known;
          for (const auto& topic : topics) {
              for (const auto& subject : topic.subjects) {
                  // The English title is what stepsFor() and suggestions() send; a subject without
                  // one shows its identifier.
                  const auto title = subject.translations.find("en");
                  for (const auto& example : subject.examples) {
                      KnownExample entry{topic.identifier, subject.identifier,
                                         title == subject.translations.end() ? subject.identifier : title->second,
                                         {}, example.testMe};
                      // English comes first, so texts.front() is the English text wherever there
                      // is one, and otherwise the first of the other languages that has a text.
                      for (const char* language : {"en", "es", "pt", "he"}) {
                          if (auto text = norvalix::exampleText(example, language)) {
                              // A formula is often the same in several languages; keeping it once
                              // saves findExample() from comparing it again.
                              if (std::find(entry.texts.begin(), entry.texts.end(), *text) == entry.texts.end()) {
                                  entry.texts.push_back(*text);
                              }
                          }
                      }
                      // An example without a text is left out, which is what allows texts.front()
                      // here and in suggestions() without a check.
                      if (!entry.texts.empty()) known.push_back(std::move(entry));
                  }
              }
          }
          return known;
      }()),
      ocrLatex_(std::move(ocrLatex)) {
    // One shared list to preview and import: the first example of every subject.
    SharedList list{"Examples", {}};
    // Examples of one subject stand next to each other, because the list was filled subject by
    // subject. Comparing with the previous subject is therefore enough to find the first of each.
    std::string lastSubject;
    for (const auto& example : examples_) {
        if (example.subject == lastSubject) continue;
        lastSubject = example.subject;
        list.notes.push_back(makeNote(example.texts.front(), "Solutions", example.subject));
    }
    sharedLists_.emplace("examples", std::move(list));
}

// Compares with the texts of every language, exactly or with the blanks taken out, so "x+1" finds
// "x\:+\:1". Case counts, unlike in suggestions(). The first match in file order wins, and the
// pointer leads into examples_.
const StandInService::KnownExample* StandInService::findExample(const std::string& problem) const {
    const std::string wanted = withoutBlanks(problem);
    for (const auto& example : examples_) {
        for (const auto& text : example.texts) {
            if (text == problem || withoutBlanks(text) == wanted) return &example;
        }
    }
    return nullptr;
}

// Gives nothing for a problem that is not among the examples. With `solutionOnly` the reply has
// the same keys but an empty "steps" array; otherwise the steps are the problem, the method of its
// subject and, when it is known, the answer.
std::optional<json> StandInService::stepsFor(const std::string& problem, bool solutionOnly) const {
    const KnownExample* example = findExample(problem);
    if (example == nullptr) return std::nullopt;
    json steps = json::array();
    if (!solutionOnly) {
        steps.push_back({{"title", "The problem"}, {"latex", problem}});
        for (const auto& step : methodSteps(example->subject)) steps.push_back({{"title", step}, {"latex", ""}});
        if (example->answer) steps.push_back({{"title", "Answer"}, {"latex", *example->answer}});
    }
    // The reply names its levels differently from the examples file: the file's topic goes out as
    // "subject", its subject as "topic" and the subject's title as "subtopic". "known" tells a
    // missing answer from one that is an empty text.
    return json{{"query", problem},
                {"subject", example->topic},
                {"topic", example->subject},
                {"subtopic", example->subjectTitle},
                {"isFromCache", false},
                {"solution", {{"latex", example->answer.value_or("")}, {"known", example->answer.has_value()}}},
                {"steps", steps}};
}

// The caller must hold mutex_. Earlier tokens of the account stay valid, so it can be signed in
// from several places at once. An empty `accountID` makes a token that belongs to no account.
std::string StandInService::issueToken(const std::string& accountID) {
    std::string token = randomHex(32);
    tokens_[token] = accountID;
    return token;
}

// Null when the cookie is missing, its token is unknown or belongs to no account, or the account
// is gone. The pointer leads into accounts_, so it may be used only while mutex_ is held and until
// the account is erased.
StandInService::Account* StandInService::accountForToken(const Request& request) {
    const auto token = request.cookie("nx.token");
    if (!token) return nullptr;
    const auto found = tokens_.find(*token);
    if (found == tokens_.end() || found->second.empty()) return nullptr;
    const auto account = accounts_.find(found->second);
    return account == accounts_.end() ? nullptr : &account->second;
}

// Numbers come from the counter that also numbers the accounts; the prefix, "n" here and "u"
// there, tells the ids apart. Once requests are being answered the caller must hold mutex_, since
// the counter is shared.
StandInService::Note StandInService::makeNote(std::string problem, std::string savedFrom, std::string topic) {
    Note note;
    note.id = "n" + std::to_string(nextID_++);
    note.problem = std::move(problem);
    note.savedFrom = std::move(savedFrom);
    note.topic = std::move(topic);
    note.lastChange = notebookDateText(std::time(nullptr));
    return note;
}

// The problem's text is the key of a note and must match exactly, blanks included, unlike in
// findExample(). The pointer must not be kept across adding or removing notes, which may move
// them.
StandInService::Note* StandInService::findNote(Account& account, const std::string& problem) {
    for (auto& note : account.notebook) {
        if (note.problem == problem) return &note;
    }
    return nullptr;
}

json StandInService::noteRecord(const Note& note) const {
    json record = {{"_id", note.id},           {"problem", note.problem}, {"savedFrom", note.savedFrom},
                   {"lastChange", note.lastChange}, {"isFavorite", note.isFavorite}, {"topic", note.topic},
                   {"notes", note.notes},      {"tags", note.tags}};
    // A note without a graph has no "graph" key at all, rather than a null.
    if (note.graph) record["graph"] = *note.graph;
    return record;
}

// The order of the checks matters: public routes first, then the two that lock for themselves,
// then everything that runs under the lock taken here. An unknown path, or a known one with the
// wrong method, falls through to an empty result.
std::optional<ScriptedReply> StandInService::answer(const Request& request) {
    const std::string& method = request.method;
    const std::string& path = request.path;

    // Public routes, signed in or not.
    if (method == "GET" && path == "/pub_api/steps") return steps(request);
    if (method == "GET" && path == "/suggest") return suggestions(request);
    if (method == "GET" && path == "/api/verifySolution") return verify(request);
    if (method == "POST" && path == "/api/getLatex") return recognise(request);
    if (method == "POST" && (path == "/detailedLog" || path == "/logCachedStepsMobile" || path == "/logCamera")) {
        return ScriptedReply::text("ok");
    }
    if (method == "POST" && path == "/pub_api/graph/plottingInfo") return ScriptedReply::text("null");
    if (method == "POST" && path == "/resetRequest") return jsonReply(json::object());
    if (method == "POST" && (path == "/mobileFacebookAuth" || path == "/microsoftMobileAuth2")) {
        return alert("This sign-in is not offered here. Sign in with your e-mail address.");
    }

    // These two hash a password, which takes a while: they lock only around the accounts.
    if (method == "POST" && path == "/mobileSignup") return signUp(request);
    if (method == "POST" && path == "/mobileLogin") return signIn(request);

    // Held until the reply is built, since answerForUser() works on a reference into accounts_.
    // signUp() and signIn() must stay above this line: they lock mutex_ themselves and would lock
    // it a second time.
    std::lock_guard guard(mutex_);
    if (method == "POST" && (path == "/refresh" || path == "/api/mobile/token")) return refresh(request);
    if (method == "GET" && path == "/logout") {
        // Ends only the session of this token; other tokens of the same account go on. Without a
        // cookie the reply is the same.
        if (auto token = request.cookie("nx.token")) tokens_.erase(*token);
        return jsonReply(json::object());
    }
    // Stands before the check for an account, so that a shared list can be previewed without
    // signing in, although its path begins like the notebook's.
    if (method == "POST" && path == "/api/notebook/getList") {
        const auto list = sharedLists_.find(field(request, "_id"));
        // An unknown list reads as an empty one.
        if (list == sharedLists_.end()) return ScriptedReply::empty(200);
        json notes = json::array();
        for (const auto& note : list->second.notes) notes.push_back(noteRecord(note));
        return jsonReply({{"name", list->second.name}, {"notes", notes}});
    }

    const bool forUser = path.starts_with("/api/user/") || path.starts_with("/api/notebook") ||
                         path == "/api/hasWebNotes";
    // Decided before the token is looked at, so an unknown path gives no answer instead of a 403.
    if (!forUser) return std::nullopt;
    Account* account = accountForToken(request);
    if (account == nullptr) return refused();
    return answerForUser(request, *account);
}

// Checks the input and makes the hash before locking, so other requests need not wait for the
// hashing. Only the search for the address, the numbering and the insertion need the lock.
ScriptedReply StandInService::signUp(const Request& request) {
    const std::string email = lowered(field(request, "email"));
    const std::string password = field(request, "password");
    if (email.find('@') == std::string::npos) return alert("Please enter a valid e-mail address.");
    if (password.size() < 6) return alert("The password must have at least 6 characters.");
    Account account;
    account.email = email;
    account.firstName = field(request, "firstName");
    account.lastName = field(request, "lastName");
    account.passwordSalt = randomHex(16);
    account.passwordHash = passwordHash(password, account.passwordSalt);
    account.registrationDate = profileDateText(std::time(nullptr));

    // One lock covers both the search for the address and the insertion. Were it released between
    // them, two sign-ups at the same time could both find the address free.
    std::lock_guard guard(mutex_);
    for (const auto& [id, existing] : accounts_) {
        if (existing.email == email) return alert("An account with this e-mail address already exists.");
    }
    account.id = "u" + std::to_string(nextID_++);
    // Copied because the account is moved into the map on the next line, while the id is still
    // needed as the key and for the reply.
    const std::string id = account.id;
    accounts_.emplace(id, std::move(account));
    return jsonReply({{"connected", id}, {"jwt", issueToken(id)}});
}

// Works in three steps: copy the salt and hash under the lock, hash the given password without it,
// then lock again and check that the account is still as it was. An unknown address and a wrong
// password get the same text.
ScriptedReply StandInService::signIn(const Request& request) {
    const std::string email = lowered(field(request, "email"));
    // Copies, not references: the lock is released before the hashing, and the account may change
    // or vanish meanwhile. They stay empty when no account has the address.
    std::string id, salt, expected;
    {
        std::lock_guard guard(mutex_);
        for (const auto& [accountID, account] : accounts_) {
            if (account.email != email) continue;
            id = accountID;
            salt = account.passwordSalt;
            expected = account.passwordHash;
        }
    }
    // An unknown address costs the same hashing as a wrong password.
    const std::string hash = passwordHash(field(request, "password"), salt.empty() ? randomHex(16) : salt);
    // An empty id means that no account matched; the hash made with a random salt then serves only
    // to take the time.
    if (id.empty() || !sameText(hash, expected)) return alert("The e-mail address or the password is not right.");
    std::lock_guard guard(mutex_);
    // The account may have gone (or changed its password) while the hash was made.
    const auto account = accounts_.find(id);
    if (account == accounts_.end() || account->second.passwordHash != expected) {
        return alert("The e-mail address or the password is not right.");
    }
    return jsonReply({{"connected", id}, {"jwt", issueToken(id)}});
}

// Called with mutex_ held. One path hands out a token that belongs to no account; the other
// exchanges a valid token for a new one, after which the old one no longer works.
ScriptedReply StandInService::refresh(const Request& request) {
    if (request.path == "/api/mobile/token") return jsonReply({{"jwt", issueToken("")}});
    const auto token = request.cookie("nx.token");
    const auto found = token ? tokens_.find(*token) : tokens_.end();
    // The order keeps the end iterator from being read: it stands both for a missing cookie and
    // for an unknown token. Tokens that belong to no account cannot be exchanged here.
    if (found == tokens_.end() || found->second.empty() || accounts_.count(found->second) == 0) return refused();
    // Copied first, because erasing the entry destroys the string that `found` points to.
    const std::string accountID = found->second;
    tokens_.erase(found);
    return jsonReply({{"jwt", issueToken(accountID)}});
}

// Called with mutex_ held, and `account` is a reference into accounts_. The two GET routes come
// first; after them only POST goes on, and a path that is not matched here is left to
// answerNotebook().
std::optional<ScriptedReply> StandInService::answerForUser(const Request& request, Account& account) {
    const std::string& path = request.path;
    if (request.method == "GET" && path == "/api/hasWebNotes") {
        return ScriptedReply::text(account.notebook.empty() ? "false" : "true");
    }
    if (request.method == "GET" && path == "/api/notebookEntriesForMobileAll") {
        json entries = json::array();
        for (const auto& note : account.notebook) entries.push_back(noteRecord(note));
        return jsonReply(entries);
    }
    if (request.method != "POST") return std::nullopt;
    if (path == "/api/user/info") {
        return jsonReply({{"firstName", account.firstName},
                          {"lastName", account.lastName},
                          {"email", account.email},
                          {"registrationDate", account.registrationDate},
                          {"dismissedNotifications", account.dismissedNotifications},
                          {"settings", {{"numDecimalDisplay", account.numDecimalDisplay}, {"steps", account.steps}}},
                          {"hasPassword", true}});
    }
    if (path == "/api/user/updateUserField") {
        const std::string name = field(request, "field");
        const std::string value = field(request, "value");
        if (name == "firstName") {
            account.firstName = value;
        } else if (name == "lastName") {
            account.lastName = value;
        } else if (name == "settings.numDecimalDisplay" && !value.empty() &&
                   std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }) &&
                   value.size() < 4) {
            // The condition allows one to three digits, so the value lies between 0 and 999 and
            // std::stoll cannot throw. The test for empty is needed, since all_of is true for an
            // empty text.
            account.numDecimalDisplay = std::stoll(value);
        } else if (name == "settings.steps" && (value == "showSteps" || value == "hideSteps" || value == "stepByStep")) {
            // Stored as a number: showSteps is 0, hideSteps 1 and stepByStep 2. The condition
            // above lets only these three through, so the last case can stand for stepByStep
            // without a comparison.
            account.steps = value == "showSteps" ? 0 : value == "hideSteps" ? 1 : 2;
        } else {
            return jsonReply({{"success", false}, {"message", "This field cannot be changed."}});
        }
        return jsonReply({{"success", true}});
    }
    if (path == "/api/user/updateEmail") {
        if (!sameText(passwordHash(field(request, "password"), account.passwordSalt), account.passwordHash)) {
            return alert("The password is not right.");
        }
        const std::string email = lowered(field(request, "newEmail"));
        if (email.find('@') == std::string::npos) return alert("Please enter a valid e-mail address.");
        // The account itself is passed over, so giving its present address again, or the same one
        // in other letter case, is no conflict.
        for (const auto& [id, other] : accounts_) {
            if (id != account.id && other.email == email) return alert("An account with this e-mail address already exists.");
        }
        account.email = email;
        return jsonReply(json::object());
    }
    if (path == "/api/user/changePassword") {
        if (!sameText(passwordHash(field(request, "currentPassword"), account.passwordSalt), account.passwordHash)) {
            return alert("The current password is not right.");
        }
        const std::string password = field(request, "password");
        if (password != field(request, "password2")) return alert("The two passwords are not the same.");
        if (password.size() < 6) return alert("The password must have at least 6 characters.");
        // Each new password gets a new salt, which must be stored before the hash is made from it.
        account.passwordSalt = randomHex(16);
        account.passwordHash = passwordHash(password, account.passwordSalt);
        return jsonReply(json::object());
    }
    if (path == "/api/user/disableAccount") {
        // A copy, because erasing the account destroys the one `account` refers to. Nothing after
        // the erase may touch `account`.
        const std::string id = account.id;
        // The account's tokens go with it, on whatever device they were issued, so none is left
        // that names an erased account.
        std::erase_if(tokens_, [&](const auto& entry) { return entry.second == id; });
        accounts_.erase(id);
        return jsonReply(json::object());
    }
    if (path == "/api/user/dismissNotification") {
        account.dismissedNotifications.push_back(field(request, "notificationKey"));
        return ScriptedReply::text("ok");
    }
    return answerNotebook(request, account);
}

// Called with mutex_ held and for POST only. Notes are found by the text of their problem, except
// in saveGraph, which goes by the note's id. The last three routes change one existing note and
// share its lookup and the new date.
std::optional<ScriptedReply> StandInService::answerNotebook(const Request& request, Account& account) {
    const std::string& path = request.path;
    const std::string now = notebookDateText(std::time(nullptr));
    if (path == "/api/notebook/addNote") {
        const std::string problem = field(request, "problem");
        if (problem.empty()) return ScriptedReply::empty(400);
        // Adding a problem again does not make a second note: the present one gets a new date and,
        // if one was sent, a new topic. Its savedFrom, notes and tags stay.
        if (Note* note = findNote(account, problem)) {
            note->lastChange = now;
            if (!field(request, "topic").empty()) note->topic = field(request, "topic");
        } else {
            account.notebook.push_back(makeNote(problem, field(request, "savedFrom"), field(request, "topic")));
        }
        return jsonReply({{"success", true}});
    }
    if (path == "/api/notebook/saveGraph") {
        // With exceptions turned off, unreadable text gives a discarded value, which is no object
        // and so ends in the reply below, as does valid JSON of another type such as "[1]".
        json graph = json::parse(field(request, "graphJson"), nullptr, false);
        if (!graph.is_object()) return jsonReply({{"response", "The graph could not be read."}});
        const std::string graphID = field(request, "graphId");
        Note* note = nullptr;
        for (auto& candidate : account.notebook) {
            // Only notes that already hold a graph can be replaced, so the id of an ordinary note
            // does not match. Without a match, or without an id, a new note is made.
            if (!graphID.empty() && candidate.graph && candidate.id == graphID) note = &candidate;
        }
        if (note == nullptr) {
            const auto title = graph.find("title");
            account.notebook.push_back(makeNote(title != graph.end() && title->is_string() ? title->get<std::string>()
                                                                                        : std::string("Graph"),
                                                "Graphing Calculator", ""));
            // Taken after the push_back, which may move the notes in memory.
            note = &account.notebook.back();
        }
        note->graph = graph;
        note->lastChange = now;
        // Sending this id back as "graphId" makes the next save replace the graph in the same note
        // instead of adding another.
        return jsonReply({{"graph", {{"id", note->id}}}});
    }
    if (path == "/api/notebook/deleteNotes") {
        // The problems are separated by tabs, since commas can be part of a formula, as in
        // "f(x,y)". Each must match a note's problem exactly; those that match none are passed
        // over.
        for (const auto& problem : splitOn(field(request, "problems"), '\t')) {
            std::erase_if(account.notebook, [&](const Note& note) { return note.problem == problem; });
        }
        return jsonReply(json::object());
    }
    if (path == "/api/notebook/clearNotes") {
        account.notebook.clear();
        return jsonReply(json::object());
    }
    if (path == "/api/notebook/saveList") {
        const auto list = sharedLists_.find(field(request, "_id"));
        if (list == sharedLists_.end()) return ScriptedReply::empty(404);
        for (const auto& shared : list->second.notes) {
            // A problem that is already in the notebook is left as it is, so importing a list
            // twice adds nothing the second time. The copy gets its own id and today's date from
            // makeNote().
            if (findNote(account, shared.problem) == nullptr) {
                Note copy = makeNote(shared.problem, shared.savedFrom, shared.topic);
                // An imported note carries the list's name as a tag, which the app filters by.
                copy.tags = shared.tags;
                if (std::find(copy.tags.begin(), copy.tags.end(), list->second.name) == copy.tags.end()) {
                    copy.tags.push_back(list->second.name);
                }
                account.notebook.push_back(std::move(copy));
            }
        }
        return jsonReply(json::object());
    }
    // May be null, and is for the paths not handled below; the check for null stands inside the
    // branch that uses it.
    Note* note = findNote(account, field(request, "problem"));
    if (path == "/api/notebook/updateNoteFavorite" || path == "/api/notebook/updateNoteNotes" ||
        path == "/api/notebook/setNoteTags") {
        if (note == nullptr) return ScriptedReply::empty(404);
        if (path == "/api/notebook/updateNoteFavorite") {
            // Any value other than exactly "true", a missing one included, takes the mark away.
            note->isFavorite = field(request, "val") == "true";
        } else if (path == "/api/notebook/updateNoteNotes") {
            note->notes = field(request, "val");
        } else {
            note->tags.clear();
            // The sent tags replace the old ones. An empty field splits into one empty part, which
            // is dropped, so it clears all the tags.
            for (const auto& tag : splitOn(field(request, "tags"), ',')) {
                if (!tag.empty()) note->tags.push_back(tag);
            }
        }
        note->lastChange = now;
        return jsonReply(json::object());
    }
    return std::nullopt;
}

ScriptedReply StandInService::steps(const Request& request) const {
    const auto reply = stepsFor(queryField(request, "query"), queryField(request, "solutionRequest") == "SolutionOnly");
    // A problem that is not among the examples is answered with the text "null", not with an error
    // status.
    if (!reply) return ScriptedReply::text("null");
    return ScriptedReply::json(*reply);
}

// Finds examples whose text contains the query, ignoring blanks and case, in file order: "X + 1"
// finds "2x+1=5". Only the first text of each example is searched.
ScriptedReply StandInService::suggestions(const Request& request) const {
    const std::string query = lowered(withoutBlanks(queryField(request, "query")));
    json rows = json::array();
    if (query.empty()) return ScriptedReply::json(rows);
    for (const auto& example : examples_) {
        if (rows.size() >= kMaxSuggestions) break;
        const std::string& text = example.texts.front();
        const std::string plain = lowered(withoutBlanks(text));
        const auto at = plain.find(query);
        // An example equal to the query is left out, since suggesting it would add nothing to what
        // is typed.
        if (at == std::string::npos || plain == query) continue;
        // The row's place in the reply, from 0. The values sent fall with it: the first row has
        // "pop" 100 and 1.0 below it, the eighth 93 and 0.3.
        const long long rank = static_cast<long long>(rows.size());
        rows.push_back({{"display", text},
                        {"search", text},
                        {"priority", rank},
                        {"pop", 100 - rank},
                        {"nornalPop", 1.0 - static_cast<double>(rank) / 10.0},
                        {"bucketName", example.subjectTitle}});
    }
    return ScriptedReply::json(rows);
}

ScriptedReply StandInService::verify(const Request& request) const {
    const KnownExample* example = findExample(queryField(request, "problem"));
    const std::string solution = queryField(request, "solution");
    // "null" means that there is no verdict: the problem is unknown, its answer is not known or no
    // solution was sent. It is kept apart from a wrong solution, which gets "correct": false.
    if (example == nullptr || !example->answer || solution.empty()) return ScriptedReply::text("null");
    const bool correct = normalisedAnswer(solution) == normalisedAnswer(*example->answer);
    return ScriptedReply::json({{"problem", queryField(request, "problem")}, {"solution", solution}, {"correct", correct}});
}

// The picture is not looked at: any "data" part with bytes in it gets the LaTeX given to the
// constructor. Without such a part the reply reports failure in its body, with a text for the
// user.
ScriptedReply StandInService::recognise(const Request& request) const {
    for (const auto& part : request.parts) {
        if (part.name == "data" && !part.bytes.empty()) {
            return ScriptedReply::json({{"success", true}, {"latex", ocrLatex_}});
        }
    }
    return ScriptedReply::json({{"success", false},
                                {"error", "no_image"},
                                {"user_message", "No picture arrived. Please try again."},
                                {"user_message_count", 1}});
}

}  // namespace standin
