// The notebook's toolbar actions on the scripted page: edit mode, mark all, the tags editor for
// the selected notes, sharing them as one text, deleting them (confirmed, then through the
// service, then from the store; a failure changes nothing), sign-in, going to the problems, and
// resetting and editing the filter. The service requests go to a recording client that the test
// answers.
#include "tests/library/Notebook/NotebookScreenFixture.hpp"

#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Notebook/EditNoteTagsViewController.hpp"
#include "Classes/UI/Notebook/Filter/EditNotesFilterViewController.hpp"
#include "Classes/Utils/WebSolverLinks.hpp"
#include "platform/foundation/Format.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/TabBarController.hpp"
#include "support/RecordingNetworking.hpp"

#include <gmock/gmock.h>

namespace {

using notebooktests::NoteSpec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class NotebookToolbarTest : public notebooktests::NotebookScreenTest {
protected:
    // From here on the screen's requests are only recorded; a test that wants the real client has
    // to set it again before it shows the screen.
    NotebookToolbarTest() { app.setNetworking(&recording); }

    // The usual notebook, shown in edit mode: r1 and r2 solutions, g1 a graph, p1 a practice note.
    void showUsualNotebook() {
        // The change times fall from note to note, and the tests expect lists in this same order:
        // r1, r2, g1, p1. For g1 the two empty values and the empty list skip notes, favourite and
        // tags to reach the graph.
        insertNotes({{"r1", "x^2=4", std::string("Solutions"), 4000},
                     {"r2", "1/2+x", std::string("Solutions"), 3000},
                     {"g1", "y=2x", std::string("Graphing Calculator"), 2000, std::nullopt, std::nullopt, {}, std::string("{}")},
                     {"p1", "2+2", std::string("Practice"), 1000}});
        // With no default types nothing is filtered out; the fixture's usual {"Solutions"} would
        // hide g1 and p1.
        showNotebook({});
        ready();
        // The button toggles, so one click after the first drawing leaves the screen in edit mode.
        // A test that clicks it again leaves that mode.
        screen->editClicked();
    }
    // Selects as the page does, by navigating to the bridge's address. The id goes in unencoded,
    // so it has to be free of characters with a meaning in a URL. An id of no shown note may be
    // passed; the screen then leaves it out of the selection.
    void select(const std::vector<std::string>& ids) {
        for (const auto& id : ids) navigate("bridge://notebook/select?remoteID=" + id);
    }
    std::vector<std::string> toasts() {
        std::vector<std::string> messages;
        for (const auto& toast : platform::ToastCenter::shared().toastsOn(screen->viewIfLoaded())) messages.push_back(toast.message);
        return messages;
    }
    static std::string count(const char* key, long long n) { return platform::formatChecked(localized(key), {n}); }
    platform::ViewController* top() { return navigation->topViewController(); }
    platform::ActivityViewController* shareSheet() {
        return dynamic_cast<platform::ActivityViewController*>(screen->presentedViewController());
    }
    std::vector<std::string> events(const std::string& info1) {
        std::vector<std::string> found;
        for (const auto& log : recording.logs) {
            if (log.info1 != info1) continue;
            EXPECT_EQ(log.type, norvalix::LogActivityType::notebook);
            EXPECT_EQ(log.responseTimeMs, 0);
            EXPECT_FALSE(log.offline);
            EXPECT_FALSE(log.cached);
            found.push_back(log.info1 == "MultiShare" ? log.info2.value_or("<none>") : log.initialQuery.value_or("<none>"));
        }
        return found;
    }
    // Reads the store through a blank filter, so notes that the screen's own filter hides are
    // listed too. What the page was last given is in drawnProblems instead.
    std::vector<std::string> storedProblems() {
        std::vector<std::string> problems;
        auto blank = screen->repository().blankFilter();
        for (const auto& note : screen->repository().entries(*blank)) problems.push_back(note->problem().value_or("<nil>"));
        return problems;
    }

    // Keeps each removal request open until the test calls answer on it, which makes the state
    // between request and reply observable.
    testsupport::RecordingNetworking recording;
};

TEST_F(NotebookToolbarTest, EditTogglesTheModeAndEmptiesTheSelectionBothWays) {
    showUsualNotebook();
    EXPECT_TRUE(screen->isEdit());
    EXPECT_EQ(calls().back(), "editMode(true);");
    select({"r1"});
    screen->editClicked();
    EXPECT_FALSE(screen->isEdit());
    EXPECT_EQ(calls().back(), "editMode(false);");
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), IsEmpty());
    screen->editClicked();
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), IsEmpty());
}

// With four notes shown, four selected ids mean "deselect all" and any other number means "select
// all". The order of selecting does not matter to that choice, and selecting all gives the ids in
// the order of the list. In the last case four ids are sent but only r1 is taken, so the count is
// one and everything gets selected.
TEST_F(NotebookToolbarTest, MarkAllComparesCountsOnly) {
    showUsualNotebook();
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        const char* call;
    };
    const Case cases[] = {
        {"none selected", {}, {"r1", "r2", "g1", "p1"}, "selectAll(true)"},
        {"some selected", {"p1", "r2"}, {"r1", "r2", "g1", "p1"}, "selectAll(true)"},
        {"all selected", {"p1", "r1", "g1", "r2"}, {}, "selectAll(false)"},
        {"ids of no note shown are not selected", {"r1", "x", "y", "z"}, {"r1", "r2", "g1", "p1"}, "selectAll(true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving edit mode and entering it again empties the selection, so no case inherits the
        // ids of the one before.
        screen->editClicked();
        screen->editClicked();
        select(c.before);
        screen->markAllClicked();
        EXPECT_EQ(screen->selectedNoteRemoteIDs(), c.after);
        EXPECT_EQ(calls().back(), c.call);
    }
}

// Zero selected equals zero shown, so the comparison of counts takes the branch for "all selected"
// and the page is told to deselect.
TEST_F(NotebookToolbarTest, MarkAllWithNoNotesShownDeselects) {
    insertNotes({{"p1", "2+2", std::string("Practice")}});
    showNotebook();  // the solver's default type filter hides the practice note
    ready();
    // Without this the test could pass for another reason: it is only about an empty list.
    ASSERT_TRUE(screen->notes().empty());
    screen->markAllClicked();
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), IsEmpty());
    EXPECT_EQ(calls().back(), "selectAll(false)");
}

TEST_F(NotebookToolbarTest, TagsShareAndDeleteWithNothingSelectedOnlySaySo) {
    showUsualNotebook();
    screen->tagsClicked();
    screen->shareClicked();
    screen->deleteClicked();
    EXPECT_THAT(toasts(), ElementsAre(localized("NO_NOTES_SELECTED"), localized("NO_NOTES_SELECTED"),
                                      localized("NO_NOTES_SELECTED")));
    // Beyond the three messages nothing may have happened: no editor pushed, no sheet or alert
    // presented, no event logged.
    EXPECT_EQ(top(), screen.get());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_THAT(recording.logs, IsEmpty());
}

// The id "gone" belongs to no note and is left out, so the editor gets two notes. They come in the
// order of selection, g1 before r1, although the list shows r1 first.
TEST_F(NotebookToolbarTest, TagsOpensTheEditorForTheSelectedNotesInSelectionOrderAndKeepsEditMode) {
    showUsualNotebook();
    select({"g1", "gone", "r1"});
    screen->tagsClicked();
    auto* editor = dynamic_cast<norvalix::EditNoteTagsViewController*>(top());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->notes.size(), 2u);
    EXPECT_EQ(editor->notes[0]->remoteID(), std::optional<std::string>("g1"));
    EXPECT_EQ(editor->notes[1]->remoteID(), std::optional<std::string>("r1"));
    // Going back is part of the test: the screen must come out of the editor still in edit mode
    // and with its mark for going into an editor cleared.
    navigation->popViewControllerAnimated(false);
    ui.pump();
    EXPECT_TRUE(screen->isEdit()) << "the way into an editor keeps edit mode";
    EXPECT_FALSE(screen->goingIntoEditor());
}

// The preamble comes once and only with a solution, then one link per solution in selection order,
// and the line for graphs last, wherever the graph was selected. "MultiShare" is logged only for
// more than one note and counts graphs as well, hence "3"; "ShareNote" is logged per solution and
// not for a graph.
TEST_F(NotebookToolbarTest, ShareBuildsOneTextWithALinkPerSolutionAndOneLineForGraphs) {
    showUsualNotebook();
    const std::string preamble = localized("SOLUTIONS_SHARE_PREAMBLE");
    const std::string graphs = localized("GRAPHING_CALCULATOR_SHARE_TEXT");
    const std::string site = norvalix::webSolverSiteAddress() + "/solver/step-by-step/";
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::string text;
        std::vector<std::string> multiShare;
        std::vector<std::string> shareNote;
    };
    // In a link "^" becomes %5E and "/" becomes %2F, while "=" and "+" stand as they are: "1/2+x"
    // gives "1%2F2+x".
    const Case cases[] = {
        {"one solution", {"r1"}, preamble + "\n" + site + "x%5E2=4?or=ios", {}, {"x^2=4"}},
        {"a slash is escaped", {"r2"}, preamble + "\n" + site + "1%2F2+x?or=ios", {}, {"1/2+x"}},
        {"graphs only", {"g1"}, graphs, {}, {}},
        {"two solutions and a graph, in selection order", {"r2", "g1", "r1"},
         preamble + "\n" + site + "1%2F2+x?or=ios\n" + site + "x%5E2=4?or=ios\n" + graphs, {"3"}, {"1/2+x", "x^2=4"}},
        {"a practice note counts as a solution", {"p1"}, preamble + "\n" + site + "2+2?or=ios", {}, {"2+2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recording client goes on collecting from case to case, so the events of the last one
        // are dropped first.
        recording.logs.clear();
        screen->editClicked();
        screen->editClicked();
        select(c.selected);
        screen->shareClicked();
        auto* sheet = shareSheet();
        ASSERT_NE(sheet, nullptr);
        // The whole selection is shared as a single text item, not as one item per note.
        ASSERT_EQ(sheet->activityItems().size(), 1u);
        EXPECT_EQ(sheet->activityItems()[0].text, std::optional<std::string>(c.text));
        EXPECT_THAT(sheet->applicationActivities(), IsEmpty());
        EXPECT_EQ(events("MultiShare"), c.multiShare);
        EXPECT_EQ(events("ShareNote"), c.shareNote);
        // Finishes the sheet with no activity chosen, so that the next case finds its own sheet
        // and not this one.
        sheet->userFinish(std::nullopt, false);
        ui.pump();
        EXPECT_EQ(screen->selectedNoteRemoteIDs(), c.selected) << "sharing leaves the selection";
    }

    // Ids of no note shown select nothing, so there is nothing to share.
    screen->editClicked();
    screen->editClicked();
    select({"gone", "away"});
    screen->shareClicked();
    EXPECT_EQ(shareSheet(), nullptr);
    EXPECT_THAT(toasts(), ElementsAre(localized("NO_NOTES_SELECTED")));
}

TEST_F(NotebookToolbarTest, ASharedSlashLinkOpensTheWholeProblemInTheAppsReading) {
    // The problem's "/" is escaped, so the problem is one path segment of the link and the app's
    // link handler reads it back whole.
    auto link = norvalix::webSolverLink("1/2/3+a");
    ASSERT_TRUE(link);
    // Cuts off the site's address in front and the query behind, which leaves the path. Both
    // slashes of the problem must appear in it as %2F; a plain one would split the problem into
    // several segments.
    std::string path = link->substr(norvalix::webSolverSiteAddress().size());
    path = path.substr(0, path.find('?'));
    EXPECT_EQ(path, "/solver/step-by-step/1%2F2%2F3+a");
}

TEST_F(NotebookToolbarTest, DeletingAsksWithTheCountOfProblemsThenRemovesOnlineAndFromTheStore) {
    showUsualNotebook();
    // "gone" matches no note, so the question, the request and the final message all speak of two.
    select({"r2", "gone", "g1"});
    screen->deleteClicked();
    auto* alert = platform::uitest::currentAlert(ui.window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::nullopt);
    EXPECT_EQ(alert->message(), std::optional<std::string>(count("ARE_YOU_SURE_YOU_WANT_TO_DELETE", 2)));
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), std::optional<std::string>(localized("NO_CANCEL")));
    EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::cancel);
    EXPECT_EQ(alert->actions()[1]->title(), std::optional<std::string>(localized("COMMON_YES")));
    EXPECT_EQ(alert->actions()[1]->style(), platform::AlertActionStyle::destructive);
    // The alert alone sends nothing; the request waits for the confirmation.
    EXPECT_THAT(recording.removals, IsEmpty());

    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), localized("COMMON_YES")));
    ui.pump();
    ASSERT_EQ(recording.removals.size(), 1u) << "one request for all the notes";
    // The service is given the problems, not the remote ids, in selection order: r2 is "1/2+x" and
    // g1 is "y=2x".
    EXPECT_THAT(recording.removals[0].queries, ElementsAre("1/2+x", "y=2x"));
    EXPECT_TRUE(screen->inAppLoader()->isAnimating());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr) << "no edit button while the loader turns";

    // Only this answer lets the store change; the message, the loader's end and the redraw follow
    // from it.
    recording.removals[0].answer(true);
    ui.pump();
    EXPECT_THAT(storedProblems(), ElementsAre("x^2=4", "2+2"));
    EXPECT_THAT(toasts(), ElementsAre(count("DELETED_NOTES", 2)));
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());
    EXPECT_TRUE(screen->isEdit()) << "edit mode stays on";
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), IsEmpty()) << "the redraw dropped the deleted ids";
    EXPECT_EQ(drawnProblems(), (std::vector<std::string>{"x^2=4", "2+2"}));
}

TEST_F(NotebookToolbarTest, AFailedDeletionChangesNothingAndTheSameSelectionCanBeDeletedAgain) {
    showUsualNotebook();
    select({"r1", "p1"});
    // Taken before the deletion, so that the comparison below shows a failure causes no new
    // drawing.
    const std::size_t drawsBefore = callsStartingWith("displayNotebookEntries(").size();
    screen->deleteClicked();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), localized("COMMON_YES")));
    ui.pump();
    ASSERT_EQ(recording.removals.size(), 1u);
    recording.removals[0].answer(false);  // no connection, or the service refused
    ui.pump();
    EXPECT_THAT(toasts(), ElementsAre(localized("FAILED_DELETE_NOTES")));
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());
    // The button that was gone during the request is back, and in its edit mode form, since the
    // mode was kept.
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), screen->topButtonCancel());
    EXPECT_EQ(storedProblems().size(), 4u);
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), ElementsAre("r1", "p1"));
    EXPECT_TRUE(screen->isEdit());
    EXPECT_EQ(callsStartingWith("displayNotebookEntries(").size(), drawsBefore) << "the page keeps its list";

    // Nothing is selected anew: the second request must carry the same two problems from the
    // selection that was kept. The first request stays recorded, so this one is at index 1.
    screen->deleteClicked();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), localized("COMMON_YES")));
    ui.pump();
    ASSERT_EQ(recording.removals.size(), 2u);
    EXPECT_THAT(recording.removals[1].queries, ElementsAre("x^2=4", "2+2"));
    recording.removals[1].answer(true);
    ui.pump();
    EXPECT_THAT(storedProblems(), ElementsAre("1/2+x", "y=2x"));
}

// The real service client: offline the deletion fails and changes nothing; back online the same
// selection goes in one request, problems joined by a tab, and leaves the store.
TEST_F(NotebookToolbarTest, DeletingOfflineKeepsEverythingAndOnlineRemovesTheSelection) {
    app.setNetworking(&networking);
    const std::string serviceHost = constants->apiHost();
    // Nothing listens on this port, so the real client's connection fails as it would offline. The
    // working host is kept above for the second attempt.
    constants->setApiHost("127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
    showUsualNotebook();
    select({"p1", "r1"});
    screen->deleteClicked();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), localized("COMMON_YES")));
    // The real client answers in its own time, so the main queue is turned until the message
    // appears instead of just once.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !toasts().empty(); }));
    EXPECT_THAT(toasts(), ElementsAre(localized("FAILED_DELETE_NOTES")));
    EXPECT_EQ(storedProblems().size(), 4u);
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), ElementsAre("p1", "r1"));
    EXPECT_TRUE(screen->isEdit());
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());

    constants->setApiHost(serviceHost);
    // The reply has to be in place before the second attempt is confirmed.
    standIn.reply("POST", "/api/notebook/deleteNotes", testsupport::ScriptedReply::json(nlohmann::json::object()));
    screen->deleteClicked();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), localized("COMMON_YES")));
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return storedProblems().size() == 2; }));
    EXPECT_THAT(storedProblems(), ElementsAre("1/2+x", "y=2x"));
    ASSERT_EQ(standIn.requestCount("/api/notebook/deleteNotes"), 1u);
    EXPECT_EQ(standIn.requests("/api/notebook/deleteNotes")[0].formValue("problems"), "2+2\tx^2=4");
    EXPECT_THAT(screen->selectedNoteRemoteIDs(), IsEmpty());
    EXPECT_EQ(drawnProblems(), (std::vector<std::string>{"1/2+x", "y=2x"}));
}

// The counterpart of the confirmed deletion: after the cancel button there is no request and all
// four notes stay stored.
TEST_F(NotebookToolbarTest, CancellingTheDeletionSendsNothing) {
    showUsualNotebook();
    select({"r1"});
    screen->deleteClicked();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), localized("NO_CANCEL")));
    ui.pump();
    EXPECT_THAT(recording.removals, IsEmpty());
    EXPECT_EQ(storedProblems().size(), 4u);
}

TEST_F(NotebookToolbarTest, ADeletionThatTheMergeAlreadyMadeIsHarmless) {
    showUsualNotebook();
    select({"r1"});
    screen->deleteClicked();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), localized("COMMON_YES")));
    ui.pump();
    // The synchronisation that the service's "UserUpdatedNote" starts has emptied the store first.
    screen->repository().clear();
    // The reply arrives for a note that the store no longer has. Handling it must neither fail nor
    // bring anything back, and with nothing left the empty notebook's view is shown.
    recording.removals.at(0).answer(true);
    ui.pump();
    EXPECT_THAT(storedProblems(), IsEmpty());
    EXPECT_FALSE(screen->emptyNotebookView->isHidden());
}

// The default types only set the first filter, so a reset brings the practice note into view.
// Cancelling the filter editor keeps the screen's filter as it was, while applying gives the
// screen a different one.
TEST_F(NotebookToolbarTest, ResetFilterShowsEveryKindAndTheFilterEditorReplacesOrKeepsTheFilter) {
    insertNotes({{"r1", "x^2=4", std::string("Solutions"), 4000, std::nullopt, std::nullopt, {"exam"}},
                 {"p1", "2+2", std::string("Practice"), 1000}});
    showNotebook();
    ready();
    EXPECT_EQ(drawnProblems(), (std::vector<std::string>{"x^2=4"}));
    screen->resetFilterClicked();
    EXPECT_TRUE(screen->filter()->isBlank());
    EXPECT_EQ(drawnProblems(), (std::vector<std::string>{"x^2=4", "2+2"})) << "the default types are not applied again";

    auto before = screen->filter();
    screen->editFilterClicked();
    auto* editor = dynamic_cast<norvalix::EditNotesFilterViewController*>(top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->initialFilter, before);
    // Unlike the tags editor, the filter editor is not treated as a way into an editor.
    EXPECT_FALSE(screen->goingIntoEditor());
    editor->userCanceled();
    ui.pump();
    EXPECT_EQ(screen->filter(), before);
    EXPECT_EQ(top(), screen.get());

    screen->editFilterClicked();
    editor = dynamic_cast<norvalix::EditNotesFilterViewController*>(top());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(platform::uitest::pickRow(*editor->tableView, {3, 0}));  // the tag "exam"
    editor->userApplied();
    ui.pump();
    EXPECT_EQ(top(), screen.get());
    EXPECT_NE(screen->filter(), before);
    // Only r1 carries the tag "exam", so the practice note disappears from the drawn list again.
    EXPECT_EQ(screen->filter()->tagFilter().dict.at("exam"), true);
    EXPECT_EQ(drawnProblems(), (std::vector<std::string>{"x^2=4"}));
}

TEST_F(NotebookToolbarTest, SignInOpensTheSignInScreenForTheNotebook) {
    showUsualNotebook();
    screen->signInClicked();
    EXPECT_NE(dynamic_cast<norvalix::LoginView*>(top()), nullptr);
}

TEST_F(NotebookToolbarTest, GoToProblemsSelectsTheFirstTabInTheSolverAndPopsElsewhere) {
    // Inside the solver the notebook is a tab.
    auto tabbed = make(norvalix::HostMode::norvalix);
    // The screen is put straight into a tab bar here, because the fixture's show would push it on
    // a navigation controller.
    auto tabs = std::make_shared<platform::TabBarController>();
    tabs->setViewControllers({std::make_shared<platform::ViewController>(), tabbed});
    ui.show(tabs);
    // Starting from the second tab matters: the first is the expected result, so the test could
    // not fail if it were already selected.
    tabs->setSelectedIndex(1);
    ui.pump();
    tabbed->goToProblemsClicked();
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    // The first host is replaced and its references dropped, with the queue turned, before another
    // screen is made for the second half.
    ui.show(std::make_shared<platform::ViewController>());
    tabs.reset();
    tabbed.reset();
    ui.pump();

    // In the graphing calculator's host it leaves the navigation stack.
    show(make(norvalix::HostMode::graphingCalculator));
    ASSERT_EQ(top(), screen.get());
    screen->goToProblemsClicked();
    ui.pump();
    // The fixture still holds the screen after it was popped, so its address remains valid for
    // this comparison.
    EXPECT_NE(top(), screen.get());
}

}  // namespace
