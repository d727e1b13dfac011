// The notebook page's bridge on its own: the texts of the calls, the route table with its
// containment rule, the preview entries built from another user's list, and the serialisation
// of texts that could end a script literal.
#include "Classes/UI/Notebook/NotebookPageBridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using norvalix::NotebookPageBridge;
using norvalix::NotebookRoute;

// Each call is compared as a whole text, so its spacing counts too: setStarred has a space before
// its closing parenthesis, and selectAll, unlike the others, ends without a semicolon.
TEST(NotebookPageBridge, CallTextsAreThePagesFunctionsWithTheirArguments) {
    EXPECT_EQ(NotebookPageBridge::displayNotebookEntries("[]", true, false, true, false),
              "displayNotebookEntries(JSON.parse('[]'), true, false, true, false);");
    // The JSON's double quotes need no escape, since the literal around them is single-quoted. The
    // four flags follow it in the order of the arguments.
    EXPECT_EQ(NotebookPageBridge::displayNotebookEntries("[{\"a\":1}]", false, false, false, true),
              "displayNotebookEntries(JSON.parse('[{\"a\":1}]'), false, false, false, true);");
    EXPECT_EQ(NotebookPageBridge::setStarred("x+1=2", true), "setStarred(\"x+1=2\", true );");
    EXPECT_EQ(NotebookPageBridge::setStarred("x+1=2", false), "setStarred(\"x+1=2\", false );");
    EXPECT_EQ(NotebookPageBridge::editMode(true), "editMode(true);");
    EXPECT_EQ(NotebookPageBridge::editMode(false), "editMode(false);");
    EXPECT_EQ(NotebookPageBridge::selectAll(true), "selectAll(true)");
    EXPECT_EQ(NotebookPageBridge::selectAll(false), "selectAll(false)");
}

TEST(NotebookPageBridge, AProblemCannotEndItsLiteral) {
    struct Case {
        std::string text;
        std::string literal;
    };
    const std::vector<Case> cases = {
        {"a\"b", R"("a\"b")"},
        {"\\frac{1}{2}", R"("\\frac{1}{2}")"},
        {"it's", R"("it\'s")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("a\x01z", 3), R"("a\u0001z")"},
        {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"\"); window.__ran=1; (\"", R"("\"); window.__ran=1; (\"")"},
        {"שָׁלוֹם √", "\"שָׁלוֹם √\""},
    };
    for (const auto& c : cases) EXPECT_EQ(NotebookPageBridge::stringLiteral(c.text), c.literal) << c.text;
}

TEST(NotebookPageBridge, RoutesAreFoundByTheirWordInTheOrderOfTheTable) {
    struct Case {
        std::string url;
        std::optional<NotebookRoute> route;
        std::optional<std::string> parameter;
    };
    // The expected parameters are percent-decoded: "x%2B1%3D2" is read as "x+1=2". The starring
    // routes take theirs from "query", the routes about one note from "remoteID", and "ready" has
    // none.
    const std::vector<Case> cases = {
        {"bridge://notebook/ready", NotebookRoute::ready, std::nullopt},
        {"bridge://notebook/favorite?query=x%2B1%3D2", NotebookRoute::favorite, "x+1=2"},
        {"bridge://notebook/unfavorite?query=x%2B1%3D2", NotebookRoute::unfavorite, "x+1=2"},
        {"bridge://notebook/noteClicked?remoteID=r1", NotebookRoute::noteClicked, "r1"},
        {"bridge://notebook/editNotes?remoteID=r1", NotebookRoute::editNotes, "r1"},
        {"bridge://notebook/select?remoteID=r1", NotebookRoute::select, "r1"},
        {"bridge://notebook/deselect?remoteID=r1", NotebookRoute::deselect, "r1"},
        {"bridge://notebook/editTags?remoteID=r%2F2", NotebookRoute::editTags, "r/2"},
        // A route without its parameter is still the route (the screen then does nothing).
        {"bridge://notebook/favorite", NotebookRoute::favorite, std::nullopt},
        // An encoded value cannot name another route; a raw one would ("/ready" comes first).
        {"bridge://notebook/favorite?query=a%2Fready", NotebookRoute::favorite, "a/ready"},
        {"bridge://notebook/favorite?query=a/ready", NotebookRoute::ready, std::nullopt},
        // Not routes: the page's own file (even under a folder named like a route) and other pages.
        {"file:///opt/selection/ready/Norvalix.app/Resources/Notebook_iphone_en.html", std::nullopt, std::nullopt},
        {"FILE:///tmp/favorite/Notebook_ipad_he.html", std::nullopt, std::nullopt},
        {"about:blank", std::nullopt, std::nullopt},
        {"https://example.org/notebook", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto match = NotebookPageBridge::matchRoute(c.url);
        // The lines below read both optionals, so a mismatch has to stop the test here.
        ASSERT_EQ(match.has_value(), c.route.has_value()) << c.url;
        if (!match) continue;
        EXPECT_EQ(match->route, *c.route) << c.url;
        EXPECT_EQ(match->parameter(), c.parameter) << c.url;
    }
}

// An element needs "problem" and "savedFrom" as strings; five of the nine fail that and are
// dropped. The other members fall back instead: notes 5 becomes "", tags that are not a list of
// strings become "" as a whole (["ok", 3] included), and isFavorite "yes" becomes false. A "graph"
// is not carried over.
TEST(NotebookPageBridge, PreviewEntriesKeepTheServicesOrderAndDropWhatTheyCannotShow) {
    const nlohmann::json notes = nlohmann::json::parse(R"([
        {"problem": "x+1=2", "savedFrom": "Solutions", "notes": "mine", "tags": ["a", "b"], "isFavorite": true},
        {"problem": "no source"},
        {"savedFrom": "Solutions"},
        {"problem": 7, "savedFrom": "Solutions"},
        "not an object",
        42,
        {"problem": "y=2x", "savedFrom": "Graphing Calculator", "notes": 5, "tags": "a,b", "isFavorite": "yes"},
        {"problem": "z", "savedFrom": "Practice", "tags": ["ok", 3]},
        {"problem": "w", "savedFrom": "Solutions", "graph": "{}"}
    ])");
    // The counter shows when an id is asked for: the kept entries get id-1 to id-4 without a gap,
    // so a dropped element uses up no id.
    int made = 0;
    const auto entries = NotebookPageBridge::previewEntries(notes.get<std::vector<nlohmann::json>>(),
                                                            [&] { return "id-" + std::to_string(++made); });
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"remoteID": "id-1", "problem": "x+1=2", "notes": "mine", "tags": ["a", "b"], "isFavorite": true,
         "savedFrom": "Solutions", "selected": false},
        {"remoteID": "id-2", "problem": "y=2x", "notes": "", "tags": "", "isFavorite": false,
         "savedFrom": "Graphing Calculator", "selected": false},
        {"remoteID": "id-3", "problem": "z", "notes": "", "tags": "", "isFavorite": false,
         "savedFrom": "Practice", "selected": false},
        {"remoteID": "id-4", "problem": "w", "notes": "", "tags": "", "isFavorite": false,
         "savedFrom": "Solutions", "selected": false}
    ])");
    // JSON objects compare equal whatever order their members were written in, but arrays compare
    // by position, and that is what checks the service's order.
    EXPECT_EQ(entries, expected);
}

// The JSON text goes into the call as a single-quoted literal: what could end the literal or
// break its line is escaped for it, and everything else stands as it is.
TEST(NotebookPageBridge, TheEntriesTextIsASingleQuotedLiteralOfTheJSON) {
    struct Case {
        const char* name;
        std::string json;
        std::string literal;
    };
    // The script engine takes off one layer of escapes before JSON.parse sees the text, so a
    // backslash of the JSON is doubled: the escape \n inside a string becomes \\n. A raw newline
    // between tokens is written \x0a instead, which the engine turns back into plain whitespace.
    const std::vector<Case> cases = {
        {"JSON escapes", R"(["q\"b\\s\n\u0001"])", R"(["q\\"b\\\\s\\n\\u0001"])"},
        {"a single quote", R"(["it's"])", R"(["it\'s"])"},
        {"line separators written raw", "[\"a\u2028b\u2029c\"]", R"(["a\u2028b\u2029c"])"},
        {"whitespace between tokens", "[\n1,\r\t2]", R"([\x0a1,\x0d\x092])"},
        {"other text stands", "[\"\u00e9\u20ac\U0001F600</script>\"]", "[\"\u00e9\u20ac\U0001F600</script>\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotebookPageBridge::displayNotebookEntries(c.json, false, false, false, false),
                  "displayNotebookEntries(JSON.parse('" + c.literal + "'), false, false, false, false);");
    }
}

TEST(NotebookPageBridge, SerialisedEntriesAreJSONWithBadBytesReplaced) {
    const nlohmann::json entries = nlohmann::json::array({{{"problem", "a\u2028b\u2029c</script>"}}});
    const auto serialized = NotebookPageBridge::serializeEntries(entries);
    EXPECT_EQ(serialized.text, R"([{"problem":"a\u2028b\u2029c</script>"}])");
    EXPECT_EQ(nlohmann::json::parse(serialized.text), entries);
    EXPECT_TRUE(serialized.replaced.empty());

    // A text that is no UTF-8 (in any member, a tag too) goes with U+FFFD, and its entry is told.
    const nlohmann::json damaged = nlohmann::json::array({
        {{"remoteID", "ok"}, {"problem", "x"}, {"tags", {"t"}}},
        {{"remoteID", "bad-problem"}, {"problem", std::string("a\xff", 2)}, {"tags", nlohmann::json::array()}},
        {{"remoteID", "bad-tag"}, {"problem", "y"}, {"tags", {"t", std::string("\xe2\x82", 2)}}},
    });
    const auto replaced = NotebookPageBridge::serializeEntries(damaged);
    // These are positions in the array counted from 0, not remote ids. The bytes e2 82 begin a
    // three-byte character that never ends, and they go as a single U+FFFD.
    EXPECT_EQ(replaced.replaced, (std::vector<std::size_t>{1, 2}));
    const auto read = nlohmann::json::parse(replaced.text);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], damaged[0]);
    EXPECT_EQ(read[1]["problem"], "a\uFFFD");
    EXPECT_EQ(read[2]["tags"], nlohmann::json({"t", "\uFFFD"}));
}

}  // namespace
