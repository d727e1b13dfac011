// The notebook screen on the scripted page engine: which of its views shows in each state, what
// it hands the page, what it does for each of the page's routes, starring online and offline,
// opening a note, and its reload when a synchronisation completes while it is on show (from the
// job's own thread, without deadlock, also when the screen goes away meanwhile).
#include "NotebookScreenFixture.hpp"

#include "Classes/Jobs/NotebookSynchronizationJob.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/UI/Notebook/EditNoteNotesViewController.hpp"
#include "Classes/UI/Notebook/EditNoteTagsViewController.hpp"
#include "Classes/UI/Notebook/NotebookPageBridge.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace notebooktests {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using norvalix::HostMode;
using norvalix::NotebookPageBridge;

// The stored note matters here: with r1 in the store, an empty notes() and no draw call can come
// from the login state alone and not from an empty store.
TEST_F(NotebookScreenTest, SignedOutShowsTheSignInPlaceholderAndNoList) {
    app.fakeUserAccountModel().setLoggedIn(false);
    insertNotes({{"r1", "x+1=2"}});
    showNotebook();
    // The ready route is sent although nothing should be drawn. Nothing is evaluated before it
    // anyway, so without it the missing draw call would prove nothing.
    ready();

    EXPECT_FALSE(screen->loginFirstNotebookView->isHidden());
    EXPECT_TRUE(screen->webView->isHidden());
    EXPECT_TRUE(screen->toolboxContainer->isHidden());
    EXPECT_THAT(callsStartingWith("displayNotebookEntries("), IsEmpty());
    EXPECT_THAT(screen->notes(), IsEmpty());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());
}

// Checks the same screen twice, before and after the ready route. Before it the empty list area
// already shows but no script has run; the draw, the stopped spinner and the edit button are
// checked after it.
TEST_F(NotebookScreenTest, BeforeTheReadyRouteOnlyTheListsPlaceShows) {
    insertNotes({{"r1", "x+1=2"}});
    showNotebook();

    EXPECT_FALSE(screen->webView->isHidden());
    EXPECT_FALSE(screen->toolboxContainer->isHidden());
    EXPECT_TRUE(screen->loginFirstNotebookView->isHidden());
    EXPECT_THAT(calls(), IsEmpty()) << "nothing is evaluated before the page is ready";
    EXPECT_TRUE(screen->listTitleLabel->isHidden());
    EXPECT_TRUE(screen->listPanelBottomHeight->isActive()) << "the list panel stays closed";

    ready();
    // A note given without a source passes the solver's default filter, so the one stored note is
    // drawn.
    EXPECT_THAT(drawnProblems(), ElementsAre("x+1=2"));
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), screen->topButtonEdit());
    EXPECT_EQ(screen->topButtonEdit()->accessibilityLabel(), "EDIT_NOTEBOOK");
}

// The list is read while the page loads; what "/ready" draws is what the store and the filter
// hold then, whatever changed since the screen appeared.
TEST_F(NotebookScreenTest, ReadyDrawsTheStoreAndFilterOfThatMomentNotThoseOfTheLoad) {
    auto& repository = app.dataController().notebookEntryRepository();
    // Each case names a change made between the load and the ready route, and the problems that
    // must be drawn after it. The lambdas capture by reference and look up the screen when they
    // run, so they act on the one shown in their own round.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        std::vector<std::string> drawn;
    };
    // The expected lists are ordered newest first: z=3 has the date 3000 and goes ahead of 2000
    // and 1000. The deletion takes the last of the unfiltered entries, which is the oldest, y=2,
    // and leaves x+1=2. The filter case leaves y=2, the one note tagged algebra.
    const Case cases[] = {
        {"nothing changed", [] {}, {"x+1=2", "y=2"}},
        {"a note saved", [&] { insertNotes({{"r3", "z=3", std::string("Solutions"), 3000}}); }, {"z=3", "x+1=2", "y=2"}},
        {"a note deleted", [&] { repository.removeNotes({repository.entries(*repository.blankFilter()).back()}); },
         {"x+1=2"}},
        {"the filter replaced", [&] { screen->filterByName("algebra"); }, {"y=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A round may have added r3 or removed r2, so the store is emptied and both notes are
        // inserted again; otherwise the expected lists would depend on the order of the cases.
        repository.clear();
        insertNotes({{"r1", "x+1=2", std::string("Solutions"), 2000},
                     {"r2", "y=2", std::string("Solutions"), 1000, std::nullopt, std::nullopt, {"algebra"}}});
        showNotebook();
        // The change has to fall between showNotebook() and ready(). Made earlier it would already
        // be part of the load, and made later it would need a reload to be drawn.
        c.meanwhile();
        ready();
        EXPECT_EQ(drawnProblems(), c.drawn);
        // The screen's own list has to agree with what the page was given, since routes such as
        // select and noteClicked are resolved against the notes shown.
        EXPECT_EQ(screen->notes().size(), c.drawn.size());
    }
}

TEST_F(NotebookScreenTest, TheEntriesAreTheStoredNotesNewestFirst) {
    // The dates 1000, 3000 and 2000 make the expected order r2, r3, r1. That is neither the order
    // of insertion nor its reverse, so a list that was not sorted by date would fail.
    insertNotes({{"r1", "x+1=2", std::string("Solutions"), 1000, std::string("by hand"), true, {"algebra"}},
                 {"r2", "\\frac{1}{2}", std::string("Solutions"), 3000},
                 {"r3", "y=2x", std::string("Graphing Calculator"), 2000, std::nullopt, false, {}, std::string("{\"f\":1}")}});
    // The empty argument leaves out the default filter. With it, r3 would be missing, as it was
    // saved from the Graphing Calculator and not from Solutions.
    showNotebook({});
    ready();

    const auto drawn = lastDrawn();
    ASSERT_TRUE(drawn.has_value());
    // The flags are the text that follows the entries in the script, up to its closing bracket.
    // All four are false here; the selection test sees the second one turn true in edit mode.
    EXPECT_EQ(drawn->flags, ", false, false, false, false);");
    // Values a note lacks still get a field: r2 has no notes, star, tags or graph and is drawn
    // with "", false, [] and "". The comparison ignores the order of the keys within an entry but
    // not the order of the entries.
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"remoteID": "r2", "problem": "\\frac{1}{2}", "notes": "", "tags": [], "isFavorite": false,
         "savedFrom": "Solutions", "selected": false, "graph": ""},
        {"remoteID": "r3", "problem": "y=2x", "notes": "", "tags": [], "isFavorite": false,
         "savedFrom": "Graphing Calculator", "selected": false, "graph": "{\"f\":1}"},
        {"remoteID": "r1", "problem": "x+1=2", "notes": "by hand", "tags": ["algebra"], "isFavorite": true,
         "savedFrom": "Solutions", "selected": false, "graph": ""}
    ])");
    EXPECT_EQ(drawn->entries, expected);
}

// Every stored text reaches the page as it is stored (escapes, U+2028 and U+2029 included); a
// note with text that is no UTF-8 is drawn with each bad run replaced, beside every other note,
// and recorded once for each set of such notes.
TEST_F(NotebookScreenTest, EveryStoredTextReachesThePageWithBadBytesReplaced) {
    // All of these are valid UTF-8, but each holds something that a script literal or JSON must
    // escape or may trip over: quotes, backslashes, control characters, the two Unicode line
    // separators, a closing script tag or multi-byte characters.
    const std::string hostile[] = {"q\"uote\\back", "tab\tline\nret\r\b\f", "low\x01\x1f\x7f",
                                   "a\u2028b\u2029c</script>", "\u00e9\u20ac\U0001F600 \u05e9", "'single'"};
    std::vector<NoteSpec> notes;
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        // One text fills the problem, the notes, a tag, the source and the graph of its note, so
        // every field is tried with every text. The date grows with i, which makes the last text
        // the newest note, and the even ones are starred.
        notes.push_back({"r" + std::to_string(i), hostile[i], hostile[i], 1000.0 + double(i), hostile[i], i % 2 == 0,
                         {hostile[i], "plain"}, hostile[i]});
    }
    insertNotes(notes);
    showNotebook({});
    ready();
    const auto drawn = callsStartingWith("displayNotebookEntries(");
    ASSERT_FALSE(drawn.empty());
    const auto entries = lastDrawn();
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->entries.size(), std::size(hostile));
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        // With six texts the first entry drawn is r5 and the last is r0: i = 0 gives 6 - 1 - 0 =
        // 5.
        const std::size_t stored = std::size(hostile) - 1 - i;  // newest first
        // This is a copy, so sorting its tags leaves the drawn entries as they were. The loop over
        // the broken texts compares later draws with those, tag order included.
        nlohmann::json entry = entries->entries[i];
        ASSERT_TRUE(entry.at("tags").is_array());
        std::sort(entry["tags"].begin(), entry["tags"].end());
        const std::string& text = hostile[stored];
        // Both tag lists are sorted before the comparison, because the order in which a note's
        // tags are drawn is not part of what is checked here.
        nlohmann::json tags = {text, "plain"};
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(entry, nlohmann::json({{"remoteID", "r" + std::to_string(stored)}, {"problem", text}, {"notes", text},
                                         {"tags", tags}, {"isFavorite", stored % 2 == 0}, {"savedFrom", text},
                                         {"selected", false}, {"graph", text}}));
    }
    // Valid text must record nothing, however odd it is. This is also the baseline for the record
    // counts below, which start from zero.
    EXPECT_TRUE(app.recordingCrashReporter().records().empty());

    struct Broken {
        const char* name;
        std::string text;
        std::string drawn;
    };
    // The number of replacement characters follows the UTF-8 rules for well-formed sequences. C0
    // can start none, so C0 AF gives two. E0 80, ED A0 and F4 90 break off at their second byte,
    // so each byte is replaced by itself, giving three, three and four. E2 82 is a proper
    // beginning that is cut short by y, so the pair is one run and gives one.
    const Broken broken[] = {{"a stray byte", "a\xff", "a\uFFFD"},
                             {"a lone continuation", "a\x80", "a\uFFFD"},
                             {"an overlong form", "\xc0\xaf", "\uFFFD\uFFFD"},
                             {"an overlong three-byte form", "\xe0\x80\xaf", "\uFFFD\uFFFD\uFFFD"},
                             {"a surrogate", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
                             {"past U+10FFFF", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
                             {"a cut sequence", "x\xe2\x82y", "x\uFFFDy"}};
    auto& context = app.dataController().managedObjectContext();
    // The pointer is kept outside the block because the loop below rewrites this one note for each
    // broken text. Its date of 500 is older than all the others, which start at 1000, so it is
    // drawn last and can be checked through back().
    std::shared_ptr<norvalix::NotebookEntry> bad;
    context.performAndWait([&] {
        bad = std::dynamic_pointer_cast<norvalix::NotebookEntry>(context.insertNewObject(norvalix::NotebookEntry::EntityName));
        bad->setRemoteID(std::string("bad"));
        bad->setProblem(std::string("fine"));
        bad->setLastChange(platform::Date{500});
    });
    // Picks out the records for text that is not UTF-8 by domain and code, so that a record of
    // another kind cannot disturb the counts. The records pile up over the whole test, so the
    // counts below are totals.
    const auto textsNotUtf8Records = [&] {
        std::vector<std::string> descriptions;
        for (const auto& record : app.recordingCrashReporter().records()) {
            if (record.error.domain == norvalix::NotebookViewController::notebookPageErrorDomain &&
                record.error.code == norvalix::NotebookViewController::notebookTextNotUtf8)
                descriptions.push_back(record.error.description());
        }
        return descriptions;
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        bad->setNotes(b.text);
        ASSERT_FALSE(context.save());
        screen->reloadNotebook(false);
        ui.pump();
        const auto shown = lastDrawn();
        ASSERT_TRUE(shown.has_value());
        ASSERT_EQ(shown->entries.size(), std::size(hostile) + 1);
        EXPECT_EQ(shown->entries.back().at("remoteID"), "bad");
        EXPECT_EQ(shown->entries.back().at("notes"), b.drawn);
        EXPECT_EQ(shown->entries.back().at("problem"), "fine");
        // One bad note must not change its neighbours: the six others have to be drawn exactly as
        // in the first draw, not merely be present.
        for (std::size_t i = 0; i < std::size(hostile); ++i) EXPECT_EQ(shown->entries[i], entries->entries[i]);
        EXPECT_FALSE(screen->inAppLoader()->isAnimating());
        // Recorded at the first reload that found it; the same note again records nothing more.
        const auto records = textsNotUtf8Records();
        // The count stays at one through all seven texts. What decides about a new record is which
        // notes are affected, not what their text is, and here that is the note bad every time.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(records[0].find("[\"bad\"]"), std::string::npos) << records[0];
    }

    // A tag, and the id itself, not UTF-8: another set of notes, recorded once more.
    context.performAndWait([&] {
        auto other = std::dynamic_pointer_cast<norvalix::NotebookEntry>(context.insertNewObject(norvalix::NotebookEntry::EntityName));
        other->setRemoteID(std::string("id\xff"));
        other->setProblem(std::string("y=1"));
        // A date of 400 puts this note behind bad at 500, so it becomes the last entry, and its id
        // comes second in the record.
        other->setLastChange(platform::Date{400});
        other->setTags(std::vector<std::string>{"t\xe2\x82"}, context, app.crashReporter());
    });
    ASSERT_FALSE(context.save());
    screen->reloadNotebook(false);
    ui.pump();
    const auto shown = lastDrawn();
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->entries.size(), std::size(hostile) + 2);
    EXPECT_EQ(shown->entries.back().at("remoteID"), "id\uFFFD");
    EXPECT_EQ(shown->entries.back().at("tags"), nlohmann::json::array({"t\uFFFD"}));
    const auto records = textsNotUtf8Records();
    ASSERT_EQ(records.size(), 2u);
    // The record names the ids as a JSON array in the order drawn, with the bad byte of the id
    // itself already replaced. The earlier record stays in place, hence index 1.
    EXPECT_NE(records[1].find("[\"bad\",\"id\uFFFD\"]"), std::string::npos) << records[1];
}

// Two states without any note to show are told apart by what the store holds: an empty store gets
// one placeholder, and a store whose notes all fail the filter gets the other.
TEST_F(NotebookScreenTest, EmptyNotebookAndUnmatchedFilterHaveTheirOwnPlaceholders) {
    showNotebook();
    ready();
    // The default filter is set here too, yet an empty store must win over a filter without
    // matches.
    EXPECT_FALSE(screen->emptyNotebookView->isHidden());
    EXPECT_TRUE(screen->webView->isHidden());
    EXPECT_TRUE(screen->toolboxContainer->isHidden());
    EXPECT_TRUE(screen->noFilterResultsView->isHidden());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);

    // Only a practice note: the solver's default filter ("Solutions") matches nothing.
    insertNotes({{"p1", "2+2", std::string("Practice")}});
    screen->reloadNotebook(false);
    EXPECT_FALSE(screen->noFilterResultsView->isHidden());
    EXPECT_TRUE(screen->emptyNotebookView->isHidden());
    EXPECT_TRUE(screen->webView->isHidden());
    EXPECT_FALSE(screen->filter()->isBlank());
    // Neither state draws an empty list into the page. The placeholders take the place of the
    // hidden web view, and the ready route has been sent, so the absence counts.
    EXPECT_THAT(callsStartingWith("displayNotebookEntries("), IsEmpty());
}

TEST_F(NotebookScreenTest, SelectionRoutesKeepOneIdEachOfTheShownNotesAndTheRedrawPrunesThem) {
    insertNotes({{"r1", "a", std::string("Solutions"), 1000, std::nullopt, std::nullopt, {"week"}},
                 {"r2", "b"}, {"r3", "c"}});
    showNotebook();
    ready();
    screen->toggleEditMode();
    EXPECT_EQ(calls().back(), "editMode(true);");

    // Of these routes r2, r1 and r3 take effect. The second r2 is a duplicate, gone is not listed,
    // the empty id matches no note, and deselecting an id that was not selected changes nothing.
    // The result keeps the order of tapping, r2, r1, r3, not the order of the list. A route
    // without an id is still cancelled, so the page stays where it is.
    EXPECT_EQ(navigate("bridge://notebook/select?remoteID=r2"), platform::web::NavigationDecision::cancel);
    navigate("bridge://notebook/select?remoteID=r2");
    navigate("bridge://notebook/select?remoteID=gone");  // no note of the list
    navigate("bridge://notebook/select?remoteID=");
    navigate("bridge://notebook/select?remoteID=r1");
    navigate("bridge://notebook/select?remoteID=r3");
    navigate("bridge://notebook/deselect?remoteID=never");
    EXPECT_EQ(navigate("bridge://notebook/select"), platform::web::NavigationDecision::cancel);
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), ElementsAre("r2", "r1", "r3"));

    navigate("bridge://notebook/deselect?remoteID=r2");
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), ElementsAre("r1", "r3"));

    // The redraw keeps the ids it shows, in selection order, and hands them to the page.
    screen->filterByName("week");
    // The filter takes effect with this reload, not before. Of the selected r1 and r3 just r1
    // carries the tag week, so r3 leaves the list and the selection together.
    screen->reloadNotebook(false);
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), ElementsAre("r1"));
    const auto drawn = lastDrawn();
    ASSERT_TRUE(drawn.has_value());
    // The second flag is true because edit mode is on, and it stays on through the redraw.
    EXPECT_EQ(drawn->flags, ", false, true, false, false);");
    ASSERT_EQ(drawn->entries.size(), 1u);
    EXPECT_EQ(drawn->entries[0].at("remoteID"), "r1");
    EXPECT_EQ(drawn->entries[0].at("selected"), true);

    // Leaving edit mode empties the selection; so does leaving the screen in edit mode.
    screen->toggleEditMode();
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), IsEmpty());
    screen->toggleEditMode();
    ASSERT_TRUE(screen->isEdit());
    // A plain controller pushed on top counts as leaving, so edit mode ends. The note editors are
    // the exception, which their own test checks.
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    navigation->popViewControllerAnimated(false);
    ui.pump();
    EXPECT_FALSE(screen->isEdit());
}

TEST_F(NotebookScreenTest, ThePageItselfLoadsAndNoOtherPage) {
    showNotebook();
    // The first navigation is the one that showNotebook() caused by loading the page. Later ones
    // are cancelled even when they are ordinary web addresses, so the page cannot be replaced by
    // another.
    EXPECT_EQ(page().navigations().front().decision, platform::web::NavigationDecision::allow) << "the page itself";
    EXPECT_EQ(navigate("about:blank"), platform::web::NavigationDecision::cancel);
    EXPECT_EQ(navigate("https://example.invalid/notebook"), platform::web::NavigationDecision::cancel);
}

TEST_F(NotebookScreenTest, AStarShowsAtOnceAndGoesBackWhenTheServiceRefusesIt) {
    // The problem holds a slash, an equals sign and quotes, so its text passes through three
    // encodings: percent escapes in the route, a quoted string in the script and a form value in
    // the request. It has to come out the same each time.
    insertNotes({{"r1", "x/2=\"1\"", std::string("Solutions"), 1000, std::nullopt, false}});
    showNotebook();
    ready();

    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool kept;
    };
    const int closed = testsupport::closedLoopbackPort();
    const std::string serviceHost = constants->apiHost();
    const std::vector<Case> cases = {
        {"online", [&] { standIn.reply("POST", "/api/notebook/updateNoteFavorite", ScriptedReply::json(nlohmann::json::object())); }, true},
        {"refused", [&] { standIn.reply("POST", "/api/notebook/updateNoteFavorite", ScriptedReply::empty(500)); }, false},
        {"offline", [&] { constants->setApiHost("127.0.0.1:" + std::to_string(closed)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The offline case leaves the wrong host behind, so each round first restores it. This
        // must come before prepare(), or it would undo the offline setting.
        constants->setApiHost(serviceHost);
        c.prepare();
        page().clearCalls();
        const std::size_t requestsBefore = standIn.requestCount("/api/notebook/updateNoteFavorite");
        navigate("bridge://notebook/favorite?query=x%2F2%3D%221%22");
        // No event is pumped between the route and these two checks, so the page and the store
        // must both have changed within the handling of the route itself.
        EXPECT_EQ(calls().front(), "setStarred(\"x/2=\\\"1\\\"\", true );") << "the star shows before the reply";
        EXPECT_EQ(storedFavorite("x/2=\"1\""), true);
        // The two outcomes need different signs. A star that is kept causes no second script, so
        // the wait is for the request to arrive; one taken back shows as a second setStarred call,
        // whether or not a request arrived.
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return c.kept ? standIn.requestCount("/api/notebook/updateNoteFavorite") > requestsBefore
                                                                    : calls().size() == 2; }));
        // A request is counted when it arrives, which can be before its reply is handled. Pumping
        // lets the reply have its effect before the checks, such as an unwanted second call.
        ui.pump();
        if (c.kept) {
            const auto request = standIn.requests("/api/notebook/updateNoteFavorite").back();
            EXPECT_EQ(request.formValue("problem"), "x/2=\"1\"");
            EXPECT_EQ(request.formValue("val"), "true");
            EXPECT_EQ(request.formValue("isMobile"), "1");
            EXPECT_EQ(calls().size(), 1u);
            EXPECT_EQ(storedFavorite("x/2=\"1\""), true);
            // Unstar it again for the next case.
            navigate("bridge://notebook/unfavorite?query=x%2F2%3D%221%22");
            // The favourite request already raised the count by one, so the unstar request is the
            // second: with 0 before the round, the wait ends at 2.
            ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount("/api/notebook/updateNoteFavorite") > requestsBefore + 1; }));
            ui.pump();
            EXPECT_EQ(storedFavorite("x/2=\"1\""), false);
        } else {
            EXPECT_EQ(calls().back(), "setStarred(\"x/2=\\\"1\\\"\", false );");
            EXPECT_EQ(storedFavorite("x/2=\"1\""), false);
        }
    }
    constants->setApiHost(serviceHost);

    // A problem that the list does not show: nothing is starred, stored or sent.
    page().clearCalls();
    const std::size_t requestsBefore = standIn.requestCount("/api/notebook/updateNoteFavorite");
    // The first two routes decode to x+99=0, which no stored note has; the third has an empty
    // query. All are still cancelled as navigations.
    for (const char* url : {"bridge://notebook/favorite?query=x%2B99%3D0", "bridge://notebook/unfavorite?query=x%2B99%3D0",
                            "bridge://notebook/favorite?query="}) {
        EXPECT_EQ(navigate(url), platform::web::NavigationDecision::cancel);
    }
    ui.pump();
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_EQ(standIn.requestCount("/api/notebook/updateNoteFavorite"), requestsBefore);
    EXPECT_EQ(storedFavorite("x+99=0"), std::nullopt);
}

// A star tapped while the notebook downloads: the list on its way predates it, and merging it puts
// the old star back in the store. The service's taking the star asks for a synchronisation, as any
// other edit of a note does (the app runs the job on it), so the list that follows holds the star,
// whether or not the notebook is still shown by then.
TEST_F(NotebookScreenTest, AStarTheServiceTookDuringADownloadIsKeptByTheRunThatFollows) {
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "the notebook left before the reply" : "the notebook shown");
        // The waits below compare request counts with fixed numbers, 1 and then 2, so the counts
        // of the round before must be gone.
        standIn.clearRecord();
        insertNotes({{"r1", "x+1=2", std::string("Solutions"), 1000, std::nullopt, false}});
        showNotebook();
        ready();
        RealJobInUse real(app, job);
        auto& center = platform::NotificationCenter::defaultCenter();
        // The observer calls the job through a reference to real. It is declared after real and is
        // therefore destroyed first, so no notification can reach a job that has already gone.
        platform::ScopedObserver runsOnEdits(
            center, center.addObserver(networking.UserUpdatedNoteNotification(), [&](const auto&) { real->runSynchronizationJob(); }));
        auto list = [](bool starred) {
            return ScriptedReply::json(nlohmann::json::array(
                {{{"_id", "r1"}, {"problem", "x+1=2"}, {"savedFrom", "Solutions"},
                  {"lastChange", "Mar 05, 2019 01:02:03 PM"}, {"isFavorite", starred}}}));
        };
        // The first download still carries the old star and the second carries the new one. The
        // store can therefore end up starred only if a second run follows the first.
        standIn.replySequence("GET", "/api/notebookEntriesForMobileAll", {list(false), list(true)});
        // Both replies are held so that the order is fixed: the list is on its way, the star is
        // tapped, and neither answer arrives until releaseHeld(). Without the hold the download
        // might finish before the tap.
        standIn.holdUntil("GET", "/api/notebookEntriesForMobileAll", 1000, std::chrono::seconds(10));
        standIn.reply("POST", "/api/notebook/updateNoteFavorite", ScriptedReply::json(nlohmann::json::object()));
        standIn.holdUntil("POST", "/api/notebook/updateNoteFavorite", 1000, std::chrono::seconds(10));
        real->runSynchronizationJob();
        // The star is tapped only after the download has reached the service, which makes sure
        // that the list being sent is older than the star.
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount("/api/notebookEntriesForMobileAll") == 1; }));

        navigate("bridge://notebook/favorite?query=x%2B1%3D2");
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount("/api/notebook/updateNoteFavorite") == 1; }));
        // In the second round the screen is released while the star's reply is still held. The
        // reply then finds no screen, and the request for another run must not depend on one.
        if (leaves) {
            navigation->setViewControllers({});
            screen.reset();
            ui.pump();
        }
        standIn.releaseHeld();
        // The test starts one run by hand, so a second download can come only from the
        // notification that follows the accepted star.
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount("/api/notebookEntriesForMobileAll") == 2; }))
            << "no run followed the star";
        // The second request having arrived does not mean that its list is merged, so the store is
        // read only after the run has ended.
        ASSERT_TRUE(real.waitForTheRun());
        EXPECT_EQ(storedFavorite("x+1=2"), true);

        if (navigation) navigation->setViewControllers({});
        screen.reset();
        ui.pump();
        // Each round inserts r1 with its star off. Emptying the store keeps the starred r1 of this
        // round from standing beside it.
        app.dataController().notebookEntryRepository().clear();
    }
}

TEST_F(NotebookScreenTest, AStoreErrorIsNotToldTheUserAndThePageDrawsAnEmptyList) {
    insertNotes({{"r1", "x+1=2"}});
    showNotebook();  // the solver's default filter is set
    ready();
    ASSERT_THAT(drawnProblems(), ElementsAre("x+1=2"));
    auto& context = app.dataController().managedObjectContext();
    // Both the fetch and the count are made to fail. The reload then knows neither the notes nor
    // how many are stored, so it has no ground for either placeholder and keeps the web view on
    // show.
    context.failNextFetch(platform::Error::withDescription("Test", 1, "fetch refused"));
    context.failNextCount(platform::Error::withDescription("Test", 2, "count refused"));
    screen->reloadNotebook(false);
    EXPECT_THAT(screen->notes(), IsEmpty());
    // The earlier draw held x+1=2, so an empty result here proves that the failed reload drew
    // again and did not leave the old list standing.
    const auto drawn = lastDrawn();
    ASSERT_TRUE(drawn.has_value());
    EXPECT_THAT(drawn->entries, IsEmpty());
    EXPECT_FALSE(screen->webView->isHidden());
    EXPECT_TRUE(screen->noFilterResultsView->isHidden()) << "a store error is no empty filter result";
    EXPECT_TRUE(screen->emptyNotebookView->isHidden());
}

TEST_F(NotebookScreenTest, AFailedScriptIsRecordedAndTheSpinnerStillStops) {
    insertNotes({{"r1", "x+1=2"}});
    showNotebook();
    // The failure has to be set up after showNotebook(), when the page exists, and before ready(),
    // which causes the draw. The console capture also has to begin before that.
    page().answerPrefix("displayNotebookEntries(", platform::Error::withDescription("WKErrorDomain", 4, "script failed"));
    platform::ConsoleCapture console;
    ready();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !screen->inAppLoader()->isAnimating(); }));
    const auto records = app.recordingCrashReporter().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].error.domain, "WKErrorDomain");
    EXPECT_EQ(records[0].error.code, 4);
    EXPECT_TRUE(console.contains("script failed"));
    // The edit button still appears: a failed draw must not leave the screen half set up.
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), screen->topButtonEdit());
}

TEST_F(NotebookScreenTest, ANoteOpensByWhereItWasSavedFrom) {
    insertNotes({{"s1", "x+1=2"},
                 {"g1", "parabola", std::string("Graphing Calculator"), 1000, std::nullopt, std::nullopt, {}, std::string("{\"f\":\"x^2\"}")},
                 {"g2", "no graph", std::string("Graphing Calculator")},
                 {"p1", "practice without url", std::string("Practice")},
                 {"o1", "other", std::string("Somewhere")},
                 {"n1", "nowhere", std::nullopt}});
    // Without a filter all six notes are in the list. The ids that open nothing below therefore do
    // so because of their source or their missing graph, not because they are not shown; unknown
    // is the one id that is absent.
    show(make(HostMode::norvalix, {}));
    ready();
    ASSERT_EQ(screen->notes().size(), 6u);

    for (const char* id : {"g2", "p1", "o1", "n1", "unknown"}) {
        EXPECT_EQ(navigate(std::string("bridge://notebook/noteClicked?remoteID=") + id), platform::web::NavigationDecision::cancel);
    }
    navigate("bridge://notebook/noteClicked");
    // Neither the delegate nor an alert may react to a note that cannot be opened, so the user
    // sees nothing happen.
    EXPECT_THAT(handler.solutions, IsEmpty());
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);

    navigate("bridge://notebook/noteClicked?remoteID=s1");
    EXPECT_THAT(handler.solutions, ElementsAre("x+1=2"));
    // A graph goes to the companion app, which is not installed here: its offer shows.
    navigate("bridge://notebook/noteClicked?remoteID=g1");
    ui.pump();
    auto* alert = platform::uitest::currentAlert(ui.window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), localized("GC_NOT_INSTALLED"));
    EXPECT_THAT(handler.graphs, IsEmpty()) << "the screen opens graphs itself";
}

TEST_F(NotebookScreenTest, TheEditorsOpenForTheirNoteAndEditModeSurvivesThem) {
    insertNotes({{"r1", "a"}, {"r2", "b", std::string("Solutions"), 2000}});
    showNotebook();
    ready();
    screen->toggleEditMode();

    navigate("bridge://notebook/editNotes?remoteID=unknown");
    navigate("bridge://notebook/editTags");
    // An unknown id and a missing id must both leave the navigation stack alone, as there would be
    // no note to give to the editor.
    EXPECT_EQ(navigation->topViewController(), screen.get()) << "no editor without its note";

    navigate("bridge://notebook/editNotes?remoteID=r1");
    ui.pump();
    // The cast yields a plain pointer into the navigation stack and keeps nothing alive. It may be
    // used only until the pop below.
    auto* notesEditor = dynamic_cast<norvalix::EditNoteNotesViewController*>(navigation->topViewController());
    ASSERT_NE(notesEditor, nullptr);
    EXPECT_EQ(notesEditor->note->remoteID(), "r1");
    navigation->popViewControllerAnimated(false);
    ui.pump();
    EXPECT_TRUE(screen->isEdit()) << "edit mode survives a note editor";
    // The mark that lets edit mode outlive an editor is down again after the return, so it cannot
    // carry over to the next time the screen is left.
    EXPECT_FALSE(screen->goingIntoEditor());

    navigate("bridge://notebook/editTags?remoteID=r2");
    ui.pump();
    auto* tagsEditor = dynamic_cast<norvalix::EditNoteTagsViewController*>(navigation->topViewController());
    ASSERT_NE(tagsEditor, nullptr);
    ASSERT_EQ(tagsEditor->notes.size(), 1u);
    EXPECT_EQ(tagsEditor->notes.front()->remoteID(), "r2");
    navigation->popViewControllerAnimated(false);
    ui.pump();
    EXPECT_TRUE(screen->isEdit());
}

TEST_F(NotebookScreenTest, FilterByNameReplacesTheWholeFilterAndWaitsForTheNextReload) {
    // r2 is from Practice, so the default filter hides it and c, a are drawn. After filtering by
    // week 1 the list is b, a: r2 appears because the type no longer counts, and r3 drops out
    // because it lacks the tag.
    insertNotes({{"r1", "a", std::string("Solutions"), 1000, std::nullopt, std::nullopt, {"week 1"}},
                 {"r2", "b", std::string("Practice"), 2000, std::nullopt, std::nullopt, {"week 1"}},
                 {"r3", "c"}});
    showNotebook();
    ready();
    EXPECT_THAT(drawnProblems(), ElementsAre("c", "a"));

    screen->filterByName("");
    EXPECT_EQ(screen->filter()->typeFilter().dict.at("Solutions"), true) << "an empty name changes nothing";
    const std::size_t drawnBefore = callsStartingWith("displayNotebookEntries(").size();
    screen->filterByName("week 1");
    EXPECT_EQ(callsStartingWith("displayNotebookEntries(").size(), drawnBefore) << "no reload of its own";
    screen->reloadNotebook(false);
    EXPECT_THAT(drawnProblems(), ElementsAre("b", "a")) << "the default type is dropped";
}

// A list's name that the service gave reaches the store's query as a bound value: quotes and
// LIKE wildcards select exactly the tag of that text.
TEST_F(NotebookScreenTest, AListNameFiltersByExactlyThatTag) {
    // As a LIKE pattern % would match every tag and _ every tag of one character. The two names
    // with quotes would end a string literal early if they were pasted into the query, and the
    // second of them goes on with a statement that drops a table.
    const std::vector<std::string> names = {"a' OR '1'='1", "%", "_", "a\"); DROP TABLE ZNOTEBOOKENTRY; --"};
    std::vector<NoteSpec> specs;
    int n = 0;
    for (const auto& name : names) {
        specs.push_back({"t" + std::to_string(++n), "tagged " + std::to_string(n), std::string("Solutions"), 1000.0 + n,
                         std::nullopt, std::nullopt, {name}});
    }
    // Despite its problem text this note carries the tag a. It gives the pattern _ a further tag
    // to match by mistake, so a wildcard reading would draw more than the one expected note.
    specs.push_back({"plain", "untagged", std::string("Solutions"), 1.0, std::nullopt, std::nullopt, {"a"}});
    insertNotes(specs);
    showNotebook();
    ready();
    n = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        screen->filterByName(name);
        screen->reloadNotebook(false);
        // The counter runs in step with the names, so the first name must select exactly tagged 1,
        // the second tagged 2, and so on.
        EXPECT_THAT(drawnProblems(), ElementsAre("tagged " + std::to_string(++n)));
    }
    screen->filterByName("no such list");
    screen->reloadNotebook(false);
    EXPECT_FALSE(screen->noFilterResultsView->isHidden());
    // Four named notes and the one tagged a make five. The count shows that the table is still
    // there and that no name removed a row.
    EXPECT_EQ(app.dataController().notebookEntryRepository().noteCount(), 5);
}

TEST_F(NotebookScreenTest, BecomingActiveLogsTheNotesShown) {
    insertNotes({{"r1", "a"}, {"r2", "b"}});
    showNotebook();
    ready();
    screen->becameActive();
    // The log is sent as a network request, so it has to be waited for; its second value is the
    // number of notes shown, as text.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount("/detailedLog") == 1; }));
    const auto log = standIn.requests("/detailedLog").front();
    EXPECT_EQ(log.formValue("info1"), "Open");
    EXPECT_EQ(log.formValue("info2"), "2");
}

// ---- Synchronisation -------------------------------------------------------------------------

TEST_F(NotebookScreenTest, ASynchronisationFromTheJobsThreadRedrawsBeforeThePosterGoesOn) {
    insertNotes({{"r1", "a"}});
    showNotebook();
    ready();
    // The counter is raised while the page is being drawn and read on the job's thread, hence
    // atomic. It is installed after the first draw, so that the redraw alone counts as 1.
    std::atomic<int> drawn{0};
    page().answerWith([&](const std::string& script) -> std::optional<platform::web::ScriptResult> {
        if (script.rfind("displayNotebookEntries(", 0) == 0) ++drawn;
        return std::nullopt;
    });

    // The note is stored without a reload, so it can reach the page only through the notification
    // posted below.
    insertNotes({{"r2", "b", std::string("Solutions"), 5000}});
    std::atomic<bool> posted{false};
    std::atomic<int> drawnWhenPosted{-1};
    // The count is read directly after post() returns, on the same thread. A post that merely
    // queued the redraw would be likely to read 0 here; the starting value of -1 shows a thread
    // that got no further.
    std::thread job([&] {
        platform::NotificationCenter::defaultCenter().post(norvalix::NotebookSynchronizationJobType::NotebookSynchronizationComplete);
        drawnWhenPosted = drawn.load();
        posted = true;
    });
    // The main queue must be served while the job's thread waits for the redraw. Joining first
    // would block both threads for good. The result is asserted only after the join, because
    // leaving the test with a joinable thread would end the process.
    const bool done = platform::uitest::pumpUntil([&] { return posted.load(); });
    job.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(drawnWhenPosted.load(), 1) << "the redraw ran before the post returned";
    EXPECT_THAT(drawnProblems(), ElementsAre("b", "a"));
}

TEST_F(NotebookScreenTest, AScreenThatGoesAwayWhileADeliveryIsUnderWayIsNotTouched) {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::mutex mutex;
    std::condition_variable changed;
    bool reaching = false;
    // Registered before the screen's observer: when it runs, the delivery is on its way to the
    // screen's, which then waits for the main queue.
    platform::ScopedObserver before(center, center.addObserver(norvalix::NotebookSynchronizationJobType::NotebookSynchronizationComplete,
                                                               [&](const platform::Notification&) {
                                                                   // The flag is set under the mutex and then
                                                                   // announced, so the main thread cannot miss it,
                                                                   // whether it is already waiting or not.
                                                                   std::lock_guard guard(mutex);
                                                                   reaching = true;
                                                                   changed.notify_all();
                                                               }));
    insertNotes({{"r1", "a"}});
    showNotebook();
    ready();
    const std::size_t drawnBefore = callsStartingWith("displayNotebookEntries(").size();
    ASSERT_GE(drawnBefore, 1u);
    // The page is kept to count what is drawn into it after its screen has gone.
    const auto webView = screen->webView;
    std::weak_ptr<norvalix::NotebookViewController> weakScreen = screen;

    std::atomic<bool> posted{false};
    std::thread job([&] {
        center.post(norvalix::NotebookSynchronizationJobType::NotebookSynchronizationComplete);
        posted = true;
    });
    {
        std::unique_lock guard(mutex);
        // This wait blocks the main thread without serving its queue, so the delivery cannot get
        // through to the screen yet. The predicate covers both a signal that came before the wait
        // and a spurious wake-up.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return reaching; }));
    }
    // The main queue, busy here, takes the screen away before it serves the delivery.
    navigation->setViewControllers({std::make_shared<platform::ViewController>()});
    // The fixture's reference goes last. The check that follows fails if anything still owns the
    // screen, the delivery under way included.
    screen.reset();
    EXPECT_TRUE(weakScreen.expired());
    // Only now is the main queue served. The waiting delivery runs, finds its screen gone and must
    // let post() return.
    const bool done = platform::uitest::pumpUntil([&] { return posted.load(); });
    job.join();
    ASSERT_TRUE(done) << "no deadlock";
    ui.pump();
    // The count is taken from the kept web view, because the screen through which the page is
    // otherwise reached no longer exists.
    EXPECT_EQ(testsupport::callsStartingWith(*ScriptedPageEngine::of(*webView), "displayNotebookEntries(").size(), drawnBefore)
        << "nothing is drawn for a screen that has gone";
}

TEST_F(NotebookScreenTest, TheRealJobsMergeShowsTheNewNoteOnTheScreenOnShow) {
    RealJobInUse realJob(app, job);
    insertNotes({{"r1", "a", std::string("Solutions"), 1000}});
    showNotebook();
    ready();
    // The service returns r1 again together with a new r9, dated a day later. Two problems in the
    // end mean that r1 was merged and not doubled, and the later date puts r9 first.
    standIn.reply("GET", "/api/notebookEntriesForMobileAll",
                  ScriptedReply::json(nlohmann::json::array(
                      {{{"_id", "r1"}, {"problem", "a"}, {"savedFrom", "Solutions"}, {"lastChange", "Mar 05, 2019 01:02:03 PM"}},
                       {{"_id", "r9"}, {"problem", "saved elsewhere"}, {"savedFrom", "Solutions"},
                        {"lastChange", "Mar 06, 2019 01:02:03 PM"}}})));
    standIn.reply("GET", "/pub_api/steps", ScriptedReply::text("null"));
    realJob->runSynchronizationJob();
    // The wait is for the drawn list and not for the job, so it covers the whole way from the
    // download through the merge and the notification to the redraw.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return drawnProblems().size() == 2; }, std::chrono::seconds(10)));
    EXPECT_THAT(drawnProblems(), ElementsAre("saved elsewhere", "a"));
}

}  // namespace
}  // namespace notebooktests
