// The start page's "Notebook" line: the solver's notebook (saved solutions only) on the start
// page's navigation controller, whose saved problems open as solutions on the start page with the
// notebook as origin; with the service out of reach, a cached note opens from the store without
// a single request.
#include "tests/app/AppTestFixture.hpp"

#include "Classes/MainStoryboard.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/StartPage.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"

#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::web::ScriptedPageEngine;

// A steps response as the note keeps it. Its query is the note's problem, and the title "Answer"
// is what the test later looks for in the calls made to the solution's page.
constexpr const char* kSteps =
    R"({"query":"2x+3=7","subject":"Algebra","topic":"Equations","subtopic":"Linear","steps":[{"title":"Answer","latex":"x=2"}]})";

class NotebookStartPageTest : public apptests::AppDelegateFixture {
protected:
    NotebookStartPageTest() {
        // The pages the two screens load (the scripted engine runs none of them).
        for (const char* page : {"Notebook", "Render"}) {
            std::ofstream(bundleFolder() / (std::string(page) + "_iphone_en.html")) << "<!DOCTYPE html>";
        }
    }

    platform::NavigationController& launchToStartPage() {
        auto& app = launch();
        auto* navigation = dynamic_cast<platform::NavigationController*>(app.window()->rootViewController());
        // An EXPECT, because gtest's fatal assertions return without a value and this method has
        // to return a reference.
        EXPECT_NE(navigation, nullptr);
        return *navigation;
    }
    // The buttons stand in the order of startPageEntries(), so the position of the "Notebook"
    // entry is also the index of its button. A new entry before it needs no change here.
    void openNotebook(platform::NavigationController& navigation) {
        auto* first = dynamic_cast<norvalix::FirstScreenViewController*>(navigation.viewControllers().front().get());
        ASSERT_NE(first, nullptr);
        const auto& entries = norvalix::startPageEntries();
        const auto line = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.title == "Notebook"; });
        ASSERT_NE(line, entries.end());
        ASSERT_TRUE(platform::uitest::tap(*first->entryButtons().at(static_cast<std::size_t>(line - entries.begin()))));
        notebook = dynamic_cast<norvalix::NotebookViewController*>(navigation.topViewController());
        ASSERT_NE(notebook, nullptr);
        // Being quiet is not enough: a load must have been made too, so that a page that has not
        // started loading does not pass as ready.
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page().isQuiet() && !page().loads().empty(); }));
    }
    // Usable only after openNotebook() has set the notebook pointer.
    ScriptedPageEngine& page() { return *ScriptedPageEngine::of(*notebook->webView); }
    // Needs a launched app, since the context belongs to the delegate's data controller. The note
    // is filled in completely within performAndWait and saved after it; save() gives a true value
    // on failure.
    void insertCachedNote(const std::string& problem, const std::string& steps) {
        auto& context = delegate->dataController().managedObjectContext();
        context.performAndWait([&] {
            auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(
                context.insertNewObject(norvalix::NotebookEntry::EntityName));
            // The id that the noteClicked navigation carries.
            note->setRemoteID(std::string("n1"));
            note->setProblem(problem);
            note->setSavedFrom(std::string("Solutions"));
            note->setLastChange(platform::Date{1000});
            note->setStepsData(steps);
            // The same date as the last change, so the cached steps are no older than the note.
            note->setLastCached(platform::Date{1000});
        });
        ASSERT_FALSE(context.save());
    }

    norvalix::NotebookViewController* notebook = nullptr;
};

// The note is stored before the notebook opens, and the connection is cut only once the list
// shows, so what is tried offline is the opening of the note alone.
TEST_F(NotebookStartPageTest, ACachedNoteOpensOfflineAsASolutionWithoutARequest) {
    auto& navigation = launchToStartPage();
    accountModel->setLoggedIn(true);
    insertCachedNote("2x+3=7", kSteps);
    openNotebook(navigation);
    ASSERT_EQ(notebook->hostMode(), norvalix::HostMode::norvalix);
    // The same word as the note's savedFrom, so the filter lets the note through.
    EXPECT_EQ(notebook->filter()->typeFilter().dict.at("Solutions"), true);
    EXPECT_EQ(notebook->navigationItem().rightBarButtonItem(), nullptr) << "no edit button before the list shows";
    // The list and its edit button are waited for only after this report, which the test has to
    // send itself.
    page().navigate("bridge://notebook/ready");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return notebook->notes().size() == 1 && page().isQuiet(); }));
    EXPECT_EQ(notebook->navigationItem().rightBarButtonItem(), notebook->topButtonEdit());

    // Offline. The stand-in stays the service's host, so that any request would show in its record.
    reachability->connected = false;
    // Drops what launching and listing may have asked for, so the count at the end covers only the
    // opening of the note.
    standIn.clearRecord();
    page().navigate("bridge://notebook/noteClicked?remoteID=n1");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return dynamic_cast<norvalix::SolutionScreen*>(navigation.topViewController()) != nullptr; }));
    auto* solution = dynamic_cast<norvalix::SolutionScreen*>(navigation.topViewController());
    EXPECT_EQ(solution->currentExpression(), "2x+3=7");
    EXPECT_EQ(solution->solutionOrigin(), static_cast<int>(norvalix::SolutionOrigin::notebook));
    EXPECT_FALSE(solution->forceWeb());
    auto& render = *ScriptedPageEngine::of(*solution->webview());
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return render.isQuiet() && !render.loads().empty(); }));
    render.navigate("bridge://render/stepsReady");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return solution->isShareShown(); }));
    bool drewCachedSteps = false;
    // rfind with position 0 tests for a prefix. The call must hand over a steps response and
    // contain the title from the cached JSON, so a call with other steps does not count.
    for (const auto& call : render.calls()) {
        if (call.rfind("readStepsResponse(", 0) == 0 && call.find("\"Answer\"") != std::string::npos) drewCachedSteps = true;
    }
    EXPECT_TRUE(drewCachedSteps) << "the cached steps were drawn";
    // Work still waiting on the main queue runs first, so a request made from there would be
    // counted.
    platform::drainMain();
    EXPECT_EQ(standIn.requestCount("/pub_api/steps"), 0u) << "no request for the steps";
}

}  // namespace
