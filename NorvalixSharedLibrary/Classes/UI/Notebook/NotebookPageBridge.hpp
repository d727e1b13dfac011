#pragma once
// The bridge between the notebook screen and its local page "Notebook", declared in one place:
// the JavaScript functions that native code calls, each with the encoding of its arguments, the
// routes that the page navigates to with their parameter, and the entry objects the page draws.
// The page's script opens with the same declaration (app/Pages/Notebook.html.in, Notebook.md).
//
// Encoding of the calls:
// - The entries go in as a JSON text that the call itself reads with JSON.parse, so the page's
//   function still gets the array of entries. A shared list's is written into the script as
//   "displayNotebookEntries(JSON.parse('<entries>'), ...);": JSON (compact, UTF-8, U+2028 and
//   U+2029 escaped) as a single-quoted string literal (each backslash and single quote escaped).
//   The stored notes' go as rows in an argument of a function call (NotebookEntriesCall below),
//   which the page's engine takes in without scanning or compiling it. An engine reads a JSON
//   text far faster than it compiles the same array as a literal of the script, which for a
//   notebook of 20,000 notes took most of the time from the call to the first rows drawn.
// - In a text that is no valid UTF-8 (a store can hold such bytes) each bad run is replaced by
//   U+FFFD, as a browser decodes it; which entries had such texts is told, so that the fault is
//   recorded while every entry is still drawn.
// - A problem text goes in as a double-quoted JavaScript string literal: backslash, both quotes,
//   every control character (line breaks included), U+2028 and U+2029 are escaped, so no text
//   can end the literal or the statement.
//
// Routes: the page navigates to "bridge://notebook/<route>?<parameter>=<value>", the value
// percent-encoded (so it holds no "/"). A URL matches a route when its text contains the route's
// word; the routes are tested in the order of the table and the first match decides. The page's
// own file and its resources (file: URLs) are never routes, so that no folder name of an install
// ("…/selection/…", "…/ready…") can keep the page from loading.
//
// Pure functions; any thread.
//
//   auto call = NotebookPageBridge::displayNotebookEntries(serialized.text, false, false, false, true);
//   if (auto route = NotebookPageBridge::matchRoute(url)) { ... route->route ... route->parameter() ... }
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalix {

class NotebookEntry;

enum class NotebookRoute {
    ready,
    favorite,
    unfavorite,
    noteClicked,
    editNotes,
    select,
    deselect,
    editTags,
};

struct NotebookRouteDeclaration {
    NotebookRoute route;
    std::string_view word;
    std::string_view parameter;  // the query item the screen reads; empty for none
};

struct NotebookRouteMatch {
    NotebookRoute route;
    std::string url;
    // The percent-decoded value of the first query item named by the route's parameter, or
    // nothing (also for a route without one).
    std::optional<std::string> parameter() const;
};

struct SerializedEntries {
    std::string text;                   // the entries' JSON array
    std::vector<std::size_t> replaced;  // the positions of entries whose texts were no UTF-8
};

class NotebookPageBridge {
public:
    // --- Native -> page
    // "displayNotebookEntries(JSON.parse('<entries>'), <limitedStyle>, <editMode>, <graphingHost>, <preview>);"
    // from the entries' JSON text.
    static std::string displayNotebookEntries(const std::string& entriesJSON, bool limitedStyle, bool editMode,
                                              bool graphingHost, bool preview);
    // "setStarred(<problem literal>, true );" (the blank before the parenthesis is the call's).
    static std::string setStarred(const std::string& problem, bool starred);
    static std::string editMode(bool on) { return on ? "editMode(true);" : "editMode(false);"; }
    // No semicolon, as the page has always been called.
    static std::string selectAll(bool on) { return on ? "selectAll(true)" : "selectAll(false)"; }

    // --- Page -> native
    static std::span<const NotebookRouteDeclaration> routes();
    static std::optional<NotebookRouteMatch> matchRoute(const std::string& url);

    // --- The entries
    // The service's list notes as preview entries, in its order: an element that is not an
    // object, or lacks a text "problem" or "savedFrom", is dropped. Each gets a fresh id from
    // `makeID`.
    static nlohmann::json previewEntries(const std::vector<nlohmann::json>& notes,
                                         const std::function<std::string()>& makeID);
    // The array as JSON text for displayNotebookEntries, bytes that are no UTF-8 replaced.
    static SerializedEntries serializeEntries(const nlohmann::json& entries);

    // --- Argument encodings
    // A double-quoted JavaScript string literal of the text.
    static std::string stringLiteral(std::string_view text);
};

// A call of a page function: its body, run as an async function's, and its arguments by name
// (WebView::callAsyncJavaScript).
struct PageFunctionCall {
    std::string body;
    nlohmann::json arguments;
};

// The call for stored notes, written in one pass: each note goes straight into the rows' JSON
// text, with no tree of the array and no copy of a note's texts in between. The text, the
// function's argument "rows", holds one row per note: its values in the order remoteID, problem,
// savedFrom, notes, tags, isFavorite, selected, graph, the trailing ones that hold their default
// ("", [], false) left out; the function makes the entries of the rows, defaults put back,
// before the page's function gets them:
//
//   rows: [["r1","x+1=2","Solutions"],["r2","y=2","Solutions","",["algebra"]]]
//   displayNotebookEntries(JSON.parse(rows).map(([remoteID, problem, savedFrom, notes = "", ...]) =>
//       ({remoteID, ...})), <limitedStyle>, <editMode>, <graphingHost>, false);
//
// Without a member's name in every row, and without the members that most notes leave empty, the
// text is less than half as long, which is what the page's engine takes in and copies on the way
// (a notebook of 20,000 notes is about 1.4 MB). A text that is no UTF-8 goes with its bad runs
// replaced, and its note's id is told. One thread at a time.
//
//   NotebookEntriesCall call(notes.size());
//   for (const auto& note : notes) call.add(*note, selected(*note));
//   record(call.replacedIDs());
//   PageFunctionCall function = std::move(call).finish(limited, edit, graphing);
//   webView.callAsyncJavaScript(function.body, std::move(function.arguments), done);
class NotebookEntriesCall {
public:
    // What follows JSON.parse(rows) in the call: the entries made of the rows.
    static constexpr const char* entriesFromRows =
        ".map(([remoteID, problem, savedFrom, notes = \"\", tags = [], isFavorite = false, selected = false, "
        "graph = \"\"]) => ({remoteID, problem, notes, tags, isFavorite, savedFrom, selected, graph}))";

    explicit NotebookEntriesCall(std::size_t expectedNotes);
    void add(const NotebookEntry& note, bool selected);
    // The remote ids (bad runs replaced) of the notes added so far whose texts were no UTF-8.
    const std::vector<std::string>& replacedIDs() const { return replacedIDs_; }
    // The call (not a preview).
    PageFunctionCall finish(bool limitedStyle, bool editMode, bool graphingHost) &&;

private:
    std::string rows_;
    bool first_ = true;
    std::vector<std::string> replacedIDs_;
};

}  // namespace norvalix
