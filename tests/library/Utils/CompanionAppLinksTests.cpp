/*
 * Checks the links that lead from the library to the graphing and practice apps, both the URL
 * texts and what a person and the service see when one is followed. The plain tests call the URL
 * builders of GraphLinker and PracticeLinker directly and compare strings. The fixture tests run
 * an open operation on a shown host screen, then read the logged events, the alert on the window
 * and the URLs that the shared application opened. Opening is queued on the main queue, so a test
 * must pump the UI before it reads those URLs. Installed schemes and opened URLs live on the
 * shared application, which the table-driven fixture tests reset before a new row.
 */
#include "Classes/Utils/GraphLinker.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/PracticeLinker.hpp"
#include "Classes/Utils/URLExtensions.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include "support/FakeApplication.hpp"
#include "support/RecordingNetworking.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using norvalix::GraphLinker;
using norvalix::LogActivityType;
using norvalix::PracticeLinker;

std::string text(const std::string& key) { return norvalix::Localize(key, norvalix::NorvalixUIBundle(), ""); }

// Copies the URLs out of the shared application's records in the order they were opened. Nothing
// is cleared here, so a caller that wants the opens of one operation has to reset the application
// first.
std::vector<std::string> openedURLs() {
    std::vector<std::string> urls;
    for (const auto& opened : platform::Application::shared().openedURLs()) urls.push_back(opened.url);
    return urls;
}

// A host screen on show, the application with a recording service client and a signed-in user,
// and one ordered record of what a person and the service would see: "log <info1>", "alert",
// "open <url>" (an open is recorded when the main queue runs it).
class CompanionAppLinksTest : public ::testing::Test {
public:  // the cases' operations reach the fixture
    // The user id set here is the "user-1" that the saved graph's URL carries as its udid. The
    // host must be on show before an operation runs, since the alerts are looked up in its window.
    void SetUp() override {
        host_ = std::make_shared<platform::ViewController>();
        ui_.show(host_);
        app_.setNetworking(&networking_);
        app_.fakeUserAccountModel().setLoggedIn(true, "user-1");
        // An alert that is already up when a log arrives is noted first. That is how the record
        // can tell "alert, log" from "log, alert", although the alert itself sends no event to the
        // fixture.
        networking_.onLog = [this](const testsupport::RecordingNetworking::DetailedLog& log) {
            noteAlert();
            events_.push_back("log " + log.info1);
        };
    }

    // Makes the shared application able to open the scheme, which to the linkers means that the
    // app is installed. A test that skips this call gets the not-installed path.
    void install(const char* scheme) { platform::Application::shared().registerOpenableScheme(scheme); }

    // Runs the operation, then the main queue, and gives the ordered record.
    std::vector<std::string> run(const std::function<void()>& operation) {
        // Both are reset together: a stale alertSeen_ would hide the alert of the next operation
        // from its record.
        events_.clear();
        alertSeen_ = false;
        operation();
        // Catches an alert shown after the last log, or with no log at all as for a missing saved
        // graph. It comes before the pump, so the alert is placed ahead of the opens.
        noteAlert();
        ui_.pump();
        // Opens are appended last, and from the application's whole list, so opens left from an
        // earlier operation would appear here too.
        for (const auto& url : openedURLs()) events_.push_back("open " + url);
        return events_;
    }

    // Adds "alert" at most once per run, because it is called on each log and again after the
    // operation while the same alert may still be up.
    void noteAlert() {
        if (!alertSeen_ && platform::uitest::currentAlert(ui_.window())) {
            alertSeen_ = true;
            events_.push_back("alert");
        }
    }

    platform::uitest::UITestEnvironment ui_;
    testsupport::FakeApplication app_;
    testsupport::RecordingNetworking networking_;
    std::shared_ptr<platform::ViewController> host_;
    std::vector<std::string> events_;
    bool alertSeen_ = false;
};

// Works in both directions: the built URL must match the expected text, and reading the parameter
// back must give the original value. A bare "&" in "a&b=c" would end the value after "a", and a
// bare "#" in "f(x)#2" would start the fragment and lose the "2".
TEST(CompanionAppURLs, QueryValuesAreEncodedSoThatTheyArriveWhole) {
    testsupport::FakeApplication app;
    app.fakeUserAccountModel().setLoggedIn(true, "user-1");
    struct Case {
        std::string value;
        std::string encoded;
    };
    // Non-ASCII text is escaped byte by byte in UTF-8, so "π" becomes %CF%80 and "≤" becomes
    // %E2%89%A4. Parentheses stay as they are, while the slash and the apostrophe are escaped.
    const Case cases[] = {
        {"x^2+1", "x%5E2%2B1"},
        {"a&b=c", "a%26b%3Dc"},
        {"f(x)#2", "f(x)%232"},
        {"1/x, y's", "1%2Fx,%20y%27s"},
        {"πr² ≤ 1", "%CF%80r%C2%B2%20%E2%89%A4%201"},
        {"\\frac{1}{2}", "%5Cfrac%7B1%7D%7B2%7D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string functions = GraphLinker::functionsGraphURL(c.value);
        EXPECT_EQ(functions, "norvalix-gc:functions-graph?functions=" + c.encoded);
        EXPECT_EQ(norvalix::queryStringParamFor(functions, "functions"), c.value);

        // Two parameters follow each other here, so an unescaped "&" in the name would also
        // disturb the udid. The assertion guards the dereferences below it.
        const auto graph = GraphLinker::notebookGraphURL(app, c.value);
        ASSERT_TRUE(graph);
        EXPECT_EQ(*graph, "norvalix-gc:notebook-graph?name=" + c.encoded + "&udid=user-1");
        EXPECT_EQ(norvalix::queryStringParamFor(*graph, "name"), c.value);
        EXPECT_EQ(norvalix::queryStringParamFor(*graph, "udid"), "user-1");

        const auto note = PracticeLinker::practiceNoteURL(c.value);
        ASSERT_TRUE(note);
        EXPECT_EQ(*note, "norvalix-practice:notebook?url=" + c.encoded);
        EXPECT_EQ(norvalix::queryStringParamFor(*note, "url"), c.value);
    }
}

// Being signed out does not prevent the link: the udid key stays in the URL with nothing after the
// equals sign.
TEST(CompanionAppURLs, SavedGraphOfASignedOutUserCarriesAnEmptyUdid) {
    testsupport::FakeApplication app;
    app.fakeUserAccountModel().setLoggedIn(false);
    EXPECT_EQ(GraphLinker::notebookGraphURL(app, "G"), "norvalix-gc:notebook-graph?name=G&udid=");
}

TEST(CompanionAppURLs, TextThatIsNotUTF8GivesNoSavedGraphOrNoteAndAnEmptyFunctionsValue) {
    testsupport::FakeApplication app;
    // 0xC3 opens a two-byte UTF-8 sequence, and the string ends before the second byte. The two
    // builders with an optional result give nullopt, while functionsGraphURL still gives a URL
    // with an empty value.
    const std::string broken = "a\xC3";
    EXPECT_EQ(GraphLinker::notebookGraphURL(app, broken), std::nullopt);
    EXPECT_EQ(PracticeLinker::practiceNoteURL(broken), std::nullopt);
    EXPECT_EQ(GraphLinker::functionsGraphURL(broken), "norvalix-gc:functions-graph?functions=");
}

// The first character goes whatever it is: "/practice/a#b#c" loses its slash, then both hashes
// turn into question marks, which gives "practice/a?b?c" after the scheme.
TEST(CompanionAppURLs, PracticeLinkDropsTheFirstCharacterAndTurnsEveryHashIntoAQuestionMark) {
    struct Case {
        std::string fragment;
        std::optional<std::string> url;
    };
    // An empty fragment has no character to drop and leaves the bare scheme. Escapes already
    // present, such as %CF%80, are kept and not escaped again, whereas the same character as raw
    // bytes gives no URL.
    const Case cases[] = {
        {"/practice/a#b#c", "norvalix-practice:practice/a?b?c"},
        {"#practice/algebra#level=2", "norvalix-practice:practice/algebra?level=2"},
        {"xpractice", "norvalix-practice:practice"},
        {"", "norvalix-practice:"},
        {"/practice/%CF%80", "norvalix-practice:practice/%CF%80"},
        // No valid URL: a blank, a stray "%", a non-ASCII character.
        {"/practice/a b", std::nullopt},
        {"/practice/100%", std::nullopt},
        {"/practice/\xCF\x80", std::nullopt},
        {"/practice/\"x\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        EXPECT_EQ(PracticeLinker::practiceLinkURL(c.fragment), c.url);
    }
}

// Installed and missing, for every operation: what is logged, what opens, and in which order.
TEST_F(CompanionAppLinksTest, EachOperationLogsOpensOrOffersTheStoreInItsOrder) {
    struct Case {
        const char* name;
        const char* scheme;  // installed app, or null
        std::function<void(CompanionAppLinksTest&)> operation;
        std::vector<std::string> events;
    };
    // Holds three characters that need escaping in a query value: "=" becomes %3D, "&" becomes %26
    // and "#" becomes %23.
    const std::string functions = "y=x&2#";
    // The order differs by operation when the app is missing: openGraph logs before its alert, the
    // two practice operations show the alert before they log, and openGraphNote logs nothing in
    // either case. In the practice note's URL the ":" and "?" stay bare, while "/", "=" and "&"
    // are escaped.
    const Case cases[] = {
        {"graph, installed", "norvalix-gc",
         [&](CompanionAppLinksTest& t) { GraphLinker::openGraph(t.app_, functions, *t.host_); },
         {"log InteractiveGraph", "open norvalix-gc:functions-graph?functions=y%3Dx%262%23"}},
        {"graph, missing", nullptr,
         [&](CompanionAppLinksTest& t) { GraphLinker::openGraph(t.app_, functions, *t.host_); },
         {"log InteractiveGraphNotInstalled", "alert"}},
        {"saved graph, installed", "norvalix-gc",
         [](CompanionAppLinksTest& t) { GraphLinker::openGraphNote(t.app_, *t.host_, "a & b", "{}"); },
         {"open norvalix-gc:notebook-graph?name=a%20%26%20b&udid=user-1"}},
        {"saved graph, missing", nullptr,
         [](CompanionAppLinksTest& t) { GraphLinker::openGraphNote(t.app_, *t.host_, "a & b", "{}"); },
         {"alert"}},
        {"practice note, installed", "norvalix-practice",
         [](CompanionAppLinksTest& t) {
             PracticeLinker::openPracticeNote(t.app_, *t.host_, "https://p.example/q?a=1&b=2", "x+1=2");
         },
         {"log PracticeNote", "open norvalix-practice:notebook?url=https:%2F%2Fp.example%2Fq?a%3D1%26b%3D2"}},
        {"practice note, missing", nullptr,
         [](CompanionAppLinksTest& t) {
             PracticeLinker::openPracticeNote(t.app_, *t.host_, "https://p.example/q?a=1&b=2", "x+1=2");
         },
         {"alert", "log PracticeNoteNotInstalled"}},
        {"practice link, installed", "norvalix-practice",
         [](CompanionAppLinksTest& t) { PracticeLinker::openPractice(t.app_, "/practice/a#b", "x+1=2", *t.host_); },
         {"log PracticeLink-TextClick-AppInstalled", "open norvalix-practice:practice/a?b"}},
        {"practice link, missing", nullptr,
         [](CompanionAppLinksTest& t) { PracticeLinker::openPractice(t.app_, "/practice/a#b", "x+1=2", *t.host_); },
         {"alert", "log PracticeLink-TextClick-AppNotInstalled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, a "missing" row would still find the scheme installed by the row
        // before it, and run() would list that row's opens again.
        platform::Application::resetForTesting();
        if (c.scheme) install(c.scheme);
        networking_.logs.clear();
        EXPECT_EQ(run([&] { c.operation(*this); }), c.events);
        // Closes the alert of a missing-app row, otherwise the next row would find it still on the
        // window and record it as its own.
        if (auto* alert = platform::uitest::currentAlert(ui_.window())) {
            ASSERT_TRUE(platform::uitest::answerAlert(*alert, text("COMMON_CANCEL")));
            ui_.pump();
        }
    }
}

// The URL gets the escaped text but the log gets the text as passed in. Both schemes are installed
// so that all three operations take the path that logs and opens.
TEST_F(CompanionAppLinksTest, LogsCarryTheUnencodedTextsAsTheSolutionsCategory) {
    install("norvalix-gc");
    install("norvalix-practice");
    GraphLinker::openGraph(app_, "π & ∞", *host_);
    PracticeLinker::openPracticeNote(app_, *host_, "u", "problem 1");
    PracticeLinker::openPractice(app_, "/practice/a#b", "problem 2", *host_);
    ui_.pump();
    ASSERT_EQ(networking_.logs.size(), 3u);
    const std::optional<std::string> queries[] = {"π & ∞", "problem 1", "problem 2"};
    // The practice link alone reports its fragment here, unchanged and with its "#". The other two
    // are expected to carry an empty text, which is not the same as nullopt.
    const std::optional<std::string> info2[] = {"", "", "/practice/a#b"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& log = networking_.logs[i];
        EXPECT_EQ(log.type, LogActivityType::solutions);
        EXPECT_EQ(log.initialQuery, queries[i]);
        EXPECT_EQ(log.info2, info2[i]);
        EXPECT_EQ(log.responseTimeMs, 0);
        EXPECT_FALSE(log.offline);
        EXPECT_FALSE(log.cached);
    }
}

// The list is read once before the pump and once after it, which pins that openGraph returns
// before the URL is opened. Code that calls it cannot count on the other app being in front when
// the call returns.
TEST_F(CompanionAppLinksTest, TheURLOpensOnlyOnALaterTurnOfTheMainQueue) {
    install("norvalix-gc");
    GraphLinker::openGraph(app_, "x", *host_);
    EXPECT_TRUE(openedURLs().empty());
    ui_.pump();
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"norvalix-gc:functions-graph?functions=x"});
}

// No scheme is installed, so the four operations end in an alert. Each is run twice, once for
// either button, because an answer closes the alert.
TEST_F(CompanionAppLinksTest, NotInstalledAlertsOfferTheStorePageOrCloseOnCancel) {
    struct Case {
        const char* name;
        std::function<void(CompanionAppLinksTest&)> operation;
        std::string message;
        // The message and install fields hold string keys, which text() turns into the shown
        // words; storePage is the URL itself.
        std::string install;
        std::string storePage;
    };
    const Case cases[] = {
        {"graphing app", [](CompanionAppLinksTest& t) { GraphLinker::openGraph(t.app_, "x", *t.host_); },
         "GC_NOT_INSTALLED", "INSTALL", GraphLinker::storePageURL},
        {"saved graph", [](CompanionAppLinksTest& t) { GraphLinker::openGraphNote(t.app_, *t.host_, "g", ""); },
         "GC_NOT_INSTALLED", "INSTALL", GraphLinker::storePageURL},
        {"practice app", [](CompanionAppLinksTest& t) { PracticeLinker::openPractice(t.app_, "/p", "q", *t.host_); },
         "PRACTICE_NOT_INSTALLED", "INSTALL_PRACTICE", PracticeLinker::storePageURL},
        {"practice note",
         [](CompanionAppLinksTest& t) { PracticeLinker::openPracticeNote(t.app_, *t.host_, "u", "q"); },
         "PRACTICE_NOT_INSTALLED", "INSTALL_PRACTICE", PracticeLinker::storePageURL},
    };
    for (const Case& c : cases) {
        for (const bool installing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (installing ? ", install" : ", cancel"));
            platform::Application::resetForTesting();
            c.operation(*this);
            auto* alert = platform::uitest::currentAlert(ui_.window());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), std::nullopt);
            EXPECT_EQ(alert->preferredStyle(), platform::AlertControllerStyle::alert);
            EXPECT_EQ(alert->message(), text(c.message));
            ASSERT_EQ(alert->actions().size(), 2u);
            EXPECT_EQ(alert->actions()[0]->title(), text(c.install));
            EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::defaultStyle);
            EXPECT_EQ(alert->actions()[1]->title(), text("COMMON_CANCEL"));
            EXPECT_EQ(alert->actions()[1]->style(), platform::AlertActionStyle::cancel);

            // The button is picked by its shown title, and the pump afterwards lets the alert
            // close and the queued store page open.
            ASSERT_TRUE(platform::uitest::answerAlert(*alert, text(installing ? c.install : "COMMON_CANCEL")));
            ui_.pump();
            EXPECT_EQ(platform::uitest::currentAlert(ui_.window()), nullptr);
            // Compares the full list, so installing must open the store page exactly once and
            // cancelling must open nothing.
            EXPECT_EQ(openedURLs(), installing ? std::vector<std::string>{c.storePage} : std::vector<std::string>{});
        }
    }
}

// The practice app is installed, so the first two calls stop because of the URL and not because of
// a missing app. This test installs no graphing app, yet the third call must show no alert either:
// a URL that cannot be built ends the operation before the store is offered.
TEST_F(CompanionAppLinksTest, AnUnbuildableURLDoesNothingAtAll) {
    install("norvalix-practice");
    const std::vector<std::string> nothing;
    EXPECT_EQ(run([&] { PracticeLinker::openPractice(app_, "/practice/a b", "q", *host_); }), nothing);
    EXPECT_EQ(run([&] { PracticeLinker::openPracticeNote(app_, *host_, "bad\xC3", "q"); }), nothing);
    EXPECT_EQ(run([&] { GraphLinker::openGraphNote(app_, *host_, "bad\xC3", ""); }), nothing);
    // run() clears the event record but not these logs, so this one check covers the three
    // operations together.
    EXPECT_TRUE(networking_.logs.empty());
}

}  // namespace
