// The notebook screen as the read-only preview of a shared list: it asks the service for the list
// once the page is ready, hands the page another user's notes as preview entries, tells each
// failure in an alert that leaves the preview, asks before leaving, and imports the list (asking
// for a sign-in first when nobody is signed in). Importing the same list again leaves one note each
// in the store.
#include "NotebookScreenFixture.hpp"

#include "Classes/Jobs/NotebookSynchronizationJob.hpp"
#include "Classes/UI/LoginView.hpp"

#include "platform/foundation/NotificationCenter.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace notebooktests {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using norvalix::HostMode;

// Used both to script replies and to count requests, so the two cannot drift apart.
constexpr const char* getList = "/api/notebook/getList";
constexpr const char* saveList = "/api/notebook/saveList";

// Mixes what would break out of its place if pasted raw into markup or a script string: a tag with
// a handler, both kinds of quote, a closing call and U+2028, which older JavaScript treats as a
// line end inside a string. The tests expect it to arrive unchanged, as plain data.
const std::string kHostile = "<img src=x onerror=\"window.__ran=1\">\"');window.__ran=2;//\u2028";

class NotebookListPreviewTest : public NotebookScreenTest {
protected:
    NotebookListPreviewTest() {
        auto& center = platform::NotificationCenter::defaultCenter();
        openObserver = platform::ScopedObserver(
            center, center.addObserver(norvalix::NotebookViewController::NotifyOpenNotebookAndFilter,
                                       [this](const platform::Notification& notification) {
                                           opened.push_back(notification.userInfo.value("name", std::string("<none>")));
                                       }));
    }
    // Only shows the screen. The page becomes ready when the test calls ready(), which leaves room
    // to check the state before the list is requested.
    void showPreview(const std::string& listID = "list-1") {
        show(make(HostMode::previewList, {}, listID));
    }
    void replyList(const nlohmann::json& notes, const std::string& name = "Week 1") {
        standIn.reply("POST", getList, ScriptedReply::json({{"name", name}, {"notes", notes}}));
    }
    // Pumps the interface first, so an alert that is about to be presented is found. Each call may
    // thus move the screen on as well as look at it.
    platform::AlertController* alert() {
        ui.pump();
        return platform::uitest::currentAlert(ui.window());
    }
    // Looks for this very screen object, so another screen on top of it does not count as having
    // left.
    bool onStack() {
        const auto& stack = navigation->viewControllers();
        return std::find(stack.begin(), stack.end(), screen) != stack.end();
    }

    std::vector<std::string> opened;
    // Declared after opened and so destroyed before it: the vector that the callback writes to
    // outlives the observer.
    platform::ScopedObserver openObserver;
};

TEST_F(NotebookListPreviewTest, TheListPanelRunsFromTheLeadingEdge) {
    replyList(nlohmann::json::array({{{"problem", "x=1"}, {"savedFrom", "Solutions"}}}));
    showPreview();
    platform::View* panel = screen->listTitleLabel->superview();
    ASSERT_NE(panel, nullptr);
    platform::Button* import = nullptr;
    // The button is found by its type among the panel's subviews. If the panel gets a second
    // button, this loop picks the last one and the positions below are measured on that.
    for (const auto& view : panel->subviews()) {
        if (auto* button = dynamic_cast<platform::Button*>(view.get())) import = button;
    }
    ASSERT_NE(import, nullptr);
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        screen->view()->setSemanticContentAttribute(rightToLeft ? platform::SemanticContentAttribute::forceRightToLeft
                                                                : platform::SemanticContentAttribute::forceLeftToRight);
        // Frames keep their old values until a layout pass, so one is forced after each change of
        // direction before they are read.
        screen->view()->setNeedsLayout();
        screen->view()->layoutIfNeeded();
        const double title = screen->listTitleLabel->frame().origin.x;
        const double button = import->frame().origin.x;
        // One comparison serves both directions: left to right the button must not start before
        // the title, right to left it must.
        EXPECT_EQ(button < title, rightToLeft) << "the list's name leads, its import button trails";
        EXPECT_GE(std::min(title, button), 0.0);
        EXPECT_LE(std::max(title + screen->listTitleLabel->frame().size.width, button + import->frame().size.width),
                  panel->bounds().size.width);
    }
}

TEST_F(NotebookListPreviewTest, TheListIsAskedForOnceThePageIsReadyAndDrawnReadOnly) {
    // The second note has no "savedFrom" and is not drawn, so three notes give two entries and
    // entries[1] is "y=2x". That note has no tags either, which reaches the page as an empty
    // string.
    replyList(nlohmann::json::array({{{"problem", kHostile}, {"savedFrom", "Solutions"}, {"notes", kHostile}, {"tags", {kHostile, "b"}}},
                                     {{"problem", "no source"}},
                                     {{"problem", "y=2x"}, {"savedFrom", "Graphing Calculator"}}}),
              kHostile);
    // The notebook itself may ask for a sign-in, so the check further down that
    // loginFirstNotebookView stays hidden is made while signed out.
    app.fakeUserAccountModel().setLoggedIn(false);  // no sign-in is needed to look
    showPreview();
    EXPECT_EQ(standIn.requestCount(getList), 0u) << "no request before the page is ready";
    EXPECT_FALSE(screen->listTitleLabel->isHidden());
    EXPECT_FALSE(screen->listPanelBottomHeight->isActive());
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem()->action(), "backPressedWhenInPreview");

    ready();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return lastDrawn().has_value(); }));
    EXPECT_EQ(standIn.requests(getList).at(0).formValue("_id"), "list-1");
    const auto drawn = lastDrawn();
    EXPECT_EQ(drawn->flags, ", false, false, false, true);");
    ASSERT_EQ(drawn->entries.size(), 2u);
    EXPECT_EQ(drawn->entries[0].at("problem"), kHostile) << "the text goes to the page whole, as JSON";
    EXPECT_EQ(drawn->entries[0].at("notes"), kHostile);
    EXPECT_EQ(drawn->entries[1].at("tags"), "");
    EXPECT_EQ(screen->listTitleLabel->text(), kHostile);
    EXPECT_EQ(screen->listName(), kHostile);
    EXPECT_THAT(screen->notes(), IsEmpty()) << "nothing of the preview is a stored note";
    EXPECT_TRUE(screen->filterButton->isHidden());
    EXPECT_TRUE(screen->toolboxContainer->isHidden());
    EXPECT_TRUE(screen->loginFirstNotebookView->isHidden());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());

    // Each appearance asks again; the ids the page sees are new each time.
    const std::string firstID = drawn->entries[0].at("remoteID");
    // Covering the screen and uncovering it makes the same object appear a second time, without
    // building a new preview.
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    navigation->popViewControllerAnimated(false);
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return callsStartingWith("displayNotebookEntries(").size() == 2; }));
    EXPECT_EQ(standIn.requestCount(getList), 2u);
    EXPECT_NE(lastDrawn()->entries[0].at("remoteID"), firstID);
}

TEST_F(NotebookListPreviewTest, EachFailedLoadSaysWhyThenLeavesForTheNotebook) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        const char* message;
    };
    // The message depends on how far the reply gets. A 500 and a body without "notes" count as
    // failed fetches, while an empty body with status 200 and an empty "notes" array count as an
    // invalid list.
    const std::vector<Case> cases = {
        {"refused", ScriptedReply::empty(500), "ERROR_FETCHING_PREVIEW_LIST"},
        {"an empty body", ScriptedReply::empty(200), "INVALID_PREVIEW_LIST"},
        {"no notes", ScriptedReply::json({{"name", "Week 1"}}), "ERROR_FETCHING_PREVIEW_LIST"},
        {"an empty list", ScriptedReply::json({{"name", "Week 1"}, {"notes", nlohmann::json::array()}}), "INVALID_PREVIEW_LIST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        standIn.reply("POST", getList, c.reply);
        showPreview();
        ready();
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->message(), localized(c.message));
        EXPECT_EQ(alert()->title(), std::nullopt);
        EXPECT_THAT(callsStartingWith("displayNotebookEntries("), IsEmpty());
        ASSERT_TRUE(platform::uitest::answerAlert(*alert(), localized("COMMON_OK")));
        ui.pump();
        EXPECT_FALSE(onStack()) << "OK leaves the preview";
        EXPECT_THAT(opened, ElementsAre("")) << "and asks for the notebook, its filter unchanged";
        // Takes everything off the stack, so the next case starts with a fresh preview and no
        // trace of this one.
        navigation->setViewControllers({});
        ui.pump();
    }
}

TEST_F(NotebookListPreviewTest, ANonEmptyListWithNothingToShowDrawsAnEmptyPreview) {
    // Neither element can be drawn: one lacks "savedFrom" and the other is not an object. The list
    // as received still had two elements, so it does not count as empty and no alert appears,
    // unlike the empty array in the failure cases.
    replyList(nlohmann::json::array({{{"problem", "no source"}}, 7}));
    showPreview();
    ready();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return lastDrawn().has_value(); }));
    EXPECT_THAT(lastDrawn()->entries, IsEmpty());
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(NotebookListPreviewTest, BackAsksFirst) {
    replyList(nlohmann::json::array({{{"problem", "a"}, {"savedFrom", "Solutions"}}}));
    showPreview();
    ready();
    ASSERT_TRUE(platform::uitest::tap(*screen->navigationItem().leftBarButtonItem()));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), localized("LEAVE_PREVIEW"));
    ASSERT_TRUE(platform::uitest::answerAlert(*alert(), localized("REMAIN")));
    ui.pump();
    EXPECT_TRUE(onStack());

    // The second tap shows that declining once does not switch the question off.
    ASSERT_TRUE(platform::uitest::tap(*screen->navigationItem().leftBarButtonItem()));
    ASSERT_TRUE(platform::uitest::answerAlert(*alert(), localized("DISCARD_LIST")));
    ui.pump();
    EXPECT_FALSE(onStack());
    // Discarding only leaves the preview. It does not ask for the notebook, whereas leaving after
    // a failed load does.
    EXPECT_THAT(opened, IsEmpty());
}

TEST_F(NotebookListPreviewTest, ImportAsksASignedOutUserToSignInFirst) {
    replyList(nlohmann::json::array({{{"problem", "a"}, {"savedFrom", "Solutions"}}}));
    app.fakeUserAccountModel().setLoggedIn(false);
    showPreview();
    ready();
    screen->importListClicked();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), localized("LOGIN_PREVIEW"));
    ASSERT_TRUE(platform::uitest::answerAlert(*alert(), localized("LOGIN_BUTTON")));
    ui.pump();
    auto* login = dynamic_cast<norvalix::LoginView*>(navigation->viewControllers().back().get());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->reason(), "ListPreview");
    // The import stops at the question, so nothing is saved on behalf of a user who is not signed
    // in.
    EXPECT_EQ(standIn.requestCount(saveList), 0u);
}

TEST_F(NotebookListPreviewTest, AFailedImportKeepsThePreview) {
    replyList(nlohmann::json::array({{{"problem", "a"}, {"savedFrom", "Solutions"}}}));
    standIn.reply("POST", saveList, ScriptedReply::empty(500));
    showPreview();
    ready();
    screen->importListClicked();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), localized("ERROR_SAVING_LIST"));
    ASSERT_TRUE(platform::uitest::answerAlert(*alert(), localized("COMMON_OK")));
    ui.pump();
    EXPECT_TRUE(onStack());
    // Synchronising is tied to an accepted save: after a refusal there is nothing new to fetch.
    EXPECT_EQ(job.runs.load(), 0);
    EXPECT_THAT(opened, IsEmpty());
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());
}

TEST_F(NotebookListPreviewTest, AnImportAcceptedAfterThePreviewWasLeftStillSynchronisesAndOpensTheList) {
    replyList(nlohmann::json::array({{{"problem", "a"}, {"savedFrom", "Solutions"}}}));
    standIn.reply("POST", saveList, ScriptedReply::json(nlohmann::json::object()));
    // Holds back the reply to the save until releaseHeld(), which gives the test time to take the
    // screen away while the import is under way.
    standIn.holdUntil("POST", saveList, 1000, std::chrono::seconds(10));
    showPreview();
    ready();
    // Waits for the list to be drawn and the loader to stop, so the preview's own loading is over
    // and the import is the only request in flight.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return lastDrawn().has_value() && !screen->inAppLoader()->isAnimating(); }));
    screen->importListClicked();
    // The request must have reached the service before the screen goes, or the test might cover an
    // import that was never sent.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount(saveList) == 1; }));
    navigation->setViewControllers({});
    // Gives up the test's own reference after the navigation stack has dropped its one. What
    // follows the reply must not depend on either of them keeping the screen alive.
    screen.reset();
    ui.pump();

    standIn.releaseHeld();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !opened.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(job.runs.load(), 1) << "the imported notes are fetched now";
    EXPECT_THAT(opened, ElementsAre("Week 1"));
    EXPECT_EQ(alert(), nullptr);
}

// The service as far as lists go: the user's notebook (empty unless given), to which an import
// adds the list's notes that it does not hold yet. Its handler runs on the stand-in's threads and
// goes with the service; a request already in the handler when the service goes keeps the state it
// shares.
class ListService {
public:
    explicit ListService(testsupport::ServiceStandIn& standIn, nlohmann::json notebook = nlohmann::json::array())
        : standIn_(standIn) {
        // Filled before the handler is installed, so no other thread can see the state yet and no
        // lock is needed.
        state_->notebook = std::move(notebook);
        // Captures the shared state and not this, so a call still running after the destructor
        // touches nothing that has been destroyed. Returning nullopt leaves the request to the
        // scripted replies, which is how "getList" is still answered by replyList().
        standIn_.setHandler([state = state_](const testsupport::RecordedRequest& request) -> std::optional<ScriptedReply> {
            std::lock_guard guard(state->mutex);
            if (request.path == saveList) {
                for (const auto& note : state->list) {
                    // Notes are matched by their problem text, not by "_id". The first import adds
                    // both notes to an empty notebook; the second finds both held and adds none.
                    const bool held = std::any_of(state->notebook.begin(), state->notebook.end(),
                                                  [&](const nlohmann::json& n) { return n["problem"] == note["problem"]; });
                    if (!held) state->notebook.push_back(note);
                }
                return ScriptedReply::json(nlohmann::json::object());
            }
            if (request.path == "/api/notebookEntriesForMobileAll") return ScriptedReply::json(state->notebook);
            if (request.path == "/pub_api/steps") return ScriptedReply::text("null");
            return std::nullopt;
        });
    }
    ~ListService() { standIn_.setHandler({}); }
    // A copy's destructor would remove the handler while the other object still relies on it.
    ListService(const ListService&) = delete;
    ListService& operator=(const ListService&) = delete;

private:
    struct State {
        std::mutex mutex;
        // These are the notes that an import adds, whatever the request contains. A test that
        // previews a list has to script the same problems in replyList() for the two to agree.
        nlohmann::json list = nlohmann::json::array(
            {{{"_id", "s1"}, {"problem", "x+1=2"}, {"savedFrom", "Solutions"}, {"lastChange", "Mar 05, 2019 01:02:03 PM"}},
             {{"_id", "s2"}, {"problem", "2x=4"}, {"savedFrom", "Solutions"}, {"lastChange", "Mar 06, 2019 01:02:03 PM"}}});
        nlohmann::json notebook = nlohmann::json::array();
    };

    testsupport::ServiceStandIn& standIn_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Once the service has gone, a request is the stand-in's own 404, never its handler's answer:
// the notebook that the service held reaches nobody.
TEST_F(NotebookListPreviewTest, TheListServicesHandlerGoesWithIt) {
    {
        // The notebook holds one note, so an answer from a handler left behind would show up as a
        // success here and as a stored note further down.
        ListService gone(standIn, nlohmann::json::array({{{"_id", "k1"}, {"problem", "kept by the service"},
                                                           {"savedFrom", "Solutions"},
                                                           {"lastChange", "Mar 05, 2019 01:02:03 PM"}}}));
    }
    // -1 until the reply has come, then whether the request succeeded.
    auto succeeded = std::make_shared<std::atomic<int>>(-1);
    // The flag is shared with the callback, so a reply that comes after the test has given up
    // still writes to live memory.
    app.networking().getNotebookEntries([succeeded](bool ok, const nlohmann::json&) { *succeeded = ok ? 1 : 0; });
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return *succeeded >= 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(*succeeded, 0) << "the notebook was answered by the handler of a service that has gone";

    RealJobInUse realJob(app, job);
    realJob->runSynchronizationJob();
    // The job works in the background, so the test first sees its request arrive and then waits
    // for the run to end. Counting earlier would find zero notes whatever the job did.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount("/api/notebookEntriesForMobileAll") > 0; },
                                            std::chrono::seconds(30)));
    EXPECT_TRUE(realJob.waitForTheRun());
    EXPECT_EQ(app.dataController().notebookEntryRepository().noteCount(), 0);
}

TEST_F(NotebookListPreviewTest, AnImportedListIsInTheNotebookOnceHoweverOftenItIsImported) {
    // Declared before the job, so it is destroyed after it and can answer for as long as the job
    // is in use.
    ListService service(standIn);
    RealJobInUse realJob(app, job);
    replyList(nlohmann::json::array({{{"problem", "x+1=2"}, {"savedFrom", "Solutions"}}, {{"problem", "2x=4"}, {"savedFrom", "Solutions"}}}));
    auto& repository = app.dataController().notebookEntryRepository();

    // The first pass fills the store and the second is the one that could create duplicates: two
    // notes must stay two and not become four.
    for (int import = 1; import <= 2; ++import) {
        SCOPED_TRACE("import " + std::to_string(import));
        opened.clear();
        showPreview();
        ready();
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return lastDrawn().has_value() && !screen->inAppLoader()->isAnimating(); }));
        screen->importListClicked();
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !opened.empty(); }));
        EXPECT_FALSE(onStack()) << "a successful import leaves the preview";
        EXPECT_THAT(opened, ElementsAre("Week 1")) << "and asks for the notebook filtered by the list's name";
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return repository.noteCount() == 2; }, std::chrono::seconds(10)));
        // In the second pass the count is already 2, so the wait above returns at once and proves
        // nothing. Only after the run has ended does the check below catch notes that were added
        // twice.
        EXPECT_TRUE(realJob.waitForTheRun());
        EXPECT_EQ(repository.noteCount(), 2);
        navigation->setViewControllers({});
        ui.pump();
    }
    // Both imports reached the service, so the steady count comes from how the notes are merged
    // and not from a skipped second save.
    EXPECT_EQ(standIn.requestCount(saveList), 2u);
}

}  // namespace
}  // namespace notebooktests
