// The notebook and shared-list endpoints against the loopback stand-in: the request each sends,
// the outcome of each reply shape, and that "UserUpdatedNote" follows only accepted changes.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::ScriptedReply;

class NotebookEndpointsTest : public networkingtests::NetworkingFixture {
protected:
    NotebookEndpointsTest() {
        auto& center = platform::NotificationCenter::defaultCenter();
        observer = platform::ScopedObserver(
            center, center.addObserver("UserUpdatedNote", [this](const auto&) { ++notes; }));
        app.fakeUserAccountModel().setLoggedIn(true);
    }
    // Takes the flag by reference because the completion changes it while the main queue runs; a
    // copy would stay false until the ten seconds ran out. This overload hides the base fixture's
    // waitFor, which takes an Outcome.
    bool waitFor(const bool& done) {
        return platform::runMainUntil([&] { return done; }, std::chrono::seconds(10));
    }
    int notes = 0;
    // Declared after the counter so that it is destroyed first, as members go in reverse order;
    // its callback writes to that counter.
    platform::ScopedObserver observer;
};

TEST_F(NotebookEndpointsTest, DeletingSeveralNotesSendsOneTabJoinedRequest) {
    apiStandIn.reply("POST", "/api/notebook/deleteNotes", ScriptedReply::empty());
    bool done = false, success = false;
    networking.removeNotes({"x+1=2", "2x=4", "y^2"}, [&](bool ok) {
        done = true;
        success = ok;
        EXPECT_EQ(notes, 1);  // posted before the completion
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(success);
    EXPECT_EQ(notes, 1);
    const auto sent = apiStandIn.requests("/api/notebook/deleteNotes");
    // Stops the test here if the count is wrong, since the next checks index the first element.
    // Three notes must give one request, with two tabs in its single field.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue("problems"), "x+1=2\t2x=4\ty^2");
    EXPECT_EQ(sent[0].formValue("isMobile"), "1");

    apiStandIn.reply("POST", "/api/notebook/deleteNotes", ScriptedReply::empty(500));
    // Without this reset the wait below would return at once on the flag left by the first call.
    // The success value is still true from that call, so the later false must come from the new
    // completion.
    done = false;
    networking.removeNote("x", [&](bool ok) {
        done = true;
        success = ok;
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_FALSE(success);
    // Still the one post from the first deletion: the refused one added none.
    EXPECT_EQ(notes, 1);
}

TEST_F(NotebookEndpointsTest, SaveNoteNeedsAnObjectReply) {
    struct Case {
        ScriptedReply reply;
        bool success;
    };
    // Success needs both an accepted status and an object body: an array fails although its status
    // is not an error, and an object fails when sent with 500.
    const std::vector<Case> cases = {{ScriptedReply::json(nlohmann::json::object()), true},
                                     {ScriptedReply::json(nlohmann::json::array()), false},
                                     {ScriptedReply::json(nlohmann::json::object(), 500), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.body + " " + std::to_string(c.reply.status));
        notes = 0;
        // Drops the requests of earlier cases, so that the element read at index 0 below belongs
        // to this case.
        apiStandIn.clearRecord();
        apiStandIn.reply("POST", "/api/notebook/addNote", c.reply);
        bool done = false, success = false;
        networking.saveNote("x+1=2", "Unlimited", "Algebra", "Solutions", [&](bool ok) {
            done = true;
            success = ok;
        });
        ASSERT_TRUE(waitFor(done));
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(notes, c.success ? 1 : 0);
        const auto sent = apiStandIn.requests("/api/notebook/addNote").at(0);
        using Form = std::map<std::string, std::string>;
        const Form expected = {{"problem", "x+1=2"}, {"isMobile", "1"},  {"isNotebook", "1"},
                               {"license", "Unlimited"}, {"topic", "Algebra"}, {"savedFrom", "Solutions"}};
        // Comparing whole maps also catches a field that should not be sent, while the order of
        // the fields does not matter.
        EXPECT_EQ(Form(sent.form.begin(), sent.form.end()), expected);
    }
}

TEST_F(NotebookEndpointsTest, SaveGraphReplies) {
    using Text = std::optional<std::string>;
    struct Case {
        std::string name;
        ScriptedReply reply;
        bool success;
        Text graphId, message;
        // Not the same as success: a numeric id or an empty object counts as saved, yet yields no
        // id and no post. Only the case with a text id and no refusal expects one.
        int posts;
    };
    const std::vector<Case> cases = {
        {"id", ScriptedReply::json({{"graph", {{"id", "g-7"}}}}), true, "g-7", std::nullopt, 1},
        {"refusal wins", ScriptedReply::json({{"response", "Too big"}, {"graph", {{"id", "g-7"}}}}), false,
         std::nullopt, "Too big", 0},
        {"number id", ScriptedReply::json({{"graph", {{"id", 7}}}}), true, std::nullopt, std::nullopt, 0},
        {"empty object", ScriptedReply::json(nlohmann::json::object()), true, std::nullopt, std::nullopt, 0},
        {"array", ScriptedReply::json(nlohmann::json::array()), false, std::nullopt, std::nullopt, 0},
        {"refused status", ScriptedReply::json({{"graph", {{"id", "g"}}}}, 500), false, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes = 0;
        apiStandIn.reply("POST", "/api/notebook/saveGraph", c.reply);
        bool done = false, success = false;
        Text graphId, message;
        networking.saveGraph(std::nullopt, "{}", [&](bool ok, const Text& id, const Text& text) {
            done = true;
            success = ok;
            graphId = id;
            message = text;
        });
        ASSERT_TRUE(waitFor(done));
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(graphId, c.graphId);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(notes, c.posts);
    }
    // The record is not cleared between cases, so this reads the first case's request; all cases
    // pass the same missing id.
    EXPECT_EQ(apiStandIn.requests("/api/notebook/saveGraph").at(0).formValue("graphId"), "");
}

TEST_F(NotebookEndpointsTest, PreviewAndImportOfASharedList) {
    struct Case {
        std::string name;
        ScriptedReply reply;
        bool success, empty, hasNotes;
        // Kept apart from the preview's result because the import accepts replies the preview
        // rejects: a null body or a list without a name fails the preview but still imports. Only
        // the 500 case fails both.
        bool imports;
    };
    const std::vector<Case> cases = {
        {"list", ScriptedReply::json({{"name", "Week 3"}, {"notes", nlohmann::json::array({{{"q", "x"}}})}}), true,
         false, true, true},
        {"empty body", ScriptedReply::empty(), true, true, false, true},
        {"null", ScriptedReply::json(nullptr), false, false, false, true},
        {"no name", ScriptedReply::json({{"notes", nlohmann::json::array()}}), false, false, false, true},
        {"refused status", ScriptedReply::empty(500), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apiStandIn.reply("POST", "/api/notebook/getList", c.reply);
        apiStandIn.reply("POST", "/api/notebook/saveList", c.reply);
        bool done = false, success = false, empty = false;
        // Declared inside the loop so that each case starts without a value and cannot pass on the
        // list or name left by the one before.
        std::optional<nlohmann::json> listNotes;
        std::optional<std::string> name;
        networking.loadPreviewNotes("list-1", [&](bool ok, bool isEmpty, const auto& n, const auto& listName) {
            done = true;
            success = ok;
            empty = isEmpty;
            listNotes = n;
            name = listName;
        });
        ASSERT_TRUE(waitFor(done));
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(empty, c.empty);
        EXPECT_EQ(listNotes.has_value(), c.hasNotes);
        EXPECT_EQ(name.has_value(), c.hasNotes);

        // The import reuses the flag, so it must be lowered before the second call or the wait
        // would end too early.
        done = false;
        networking.savePreviewNotes("list-1", [&](bool ok) {
            done = true;
            success = ok;
        });
        ASSERT_TRUE(waitFor(done));
        EXPECT_EQ(success, c.imports);
    }
    // Holds over all five cases, so even an import that succeeds does not announce a change to the
    // notes.
    EXPECT_EQ(notes, 0);
    EXPECT_EQ(apiStandIn.requests("/api/notebook/getList").at(0).formValue("_id"), "list-1");
}

TEST_F(NotebookEndpointsTest, DownloadNeedsAnArray) {
    platform::ConsoleCapture lines;
    apiStandIn.reply("GET", "/api/notebookEntriesForMobileAll", ScriptedReply::json({{"entries", 1}}));
    // Starts as true so that the false expected below can only come from the completion.
    bool done = false, success = true;
    nlohmann::json entries;
    networking.getNotebookEntries([&](bool ok, const nlohmann::json& list) {
        done = true;
        success = ok;
        entries = list;
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_FALSE(success);
    // A default-constructed json value is null, which is not equal to an empty array, so this
    // shows that a failed download hands over an empty list.
    EXPECT_EQ(entries, nlohmann::json::array());
    EXPECT_TRUE(lines.contains("Error reading json"));
}

TEST_F(NotebookEndpointsTest, TagsAndClearingAreTasks) {
    apiStandIn.reply("POST", "/api/notebook/setNoteTags", ScriptedReply::empty());
    auto tags = networking.updateNote({}, {}, {}, "x+1=2");
    // These calls return a task instead of taking a completion, so the test polls it; completed
    // covers failure too, and isFaulted tells the two apart.
    ASSERT_TRUE(platform::runMainUntil([&] { return tags.isCompleted(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(tags.isFaulted());
    const auto sent = apiStandIn.requests("/api/notebook/setNoteTags").at(0);
    EXPECT_EQ(sent.formValue("tags"), "");
    EXPECT_EQ(sent.formValue("removed"), "");
    EXPECT_EQ(sent.formValue("added"), "");
    // An accepted tag change completes without posting, unlike a saved or deleted note.
    EXPECT_EQ(notes, 0);

    apiStandIn.reply("POST", "/api/notebook/clearNotes", ScriptedReply::empty(500));
    auto refused = networking.clearNotebook();
    ASSERT_TRUE(platform::runMainUntil([&] { return refused.isCompleted(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(refused.isFaulted());
    EXPECT_EQ(notes, 0);
    apiStandIn.reply("POST", "/api/notebook/clearNotes", ScriptedReply::empty());
    auto cleared = networking.clearNotebook();
    ASSERT_TRUE(platform::runMainUntil([&] { return cleared.isCompleted(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(cleared.isFaulted());
    EXPECT_TRUE(apiStandIn.requests("/api/notebook/clearNotes").at(0).form.empty());
    // Waits for the count instead of checking it at once, so the test does not depend on the post
    // arriving before the task completes. The refused attempt left the count at 0, so reaching 1
    // belongs to the accepted one.
    ASSERT_TRUE(platform::runMainUntil([&] { return notes == 1; }, std::chrono::seconds(10)));
}

}  // namespace
