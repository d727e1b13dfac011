#pragma once
// The bridge between the input screen and its local page "Input", declared in one place: the
// JavaScript functions that native code calls, each with the encoding of its arguments, and the
// routes that the page navigates to, each with its test and its parameters. The page's script
// opens with the same declaration (app/Pages/Input.html.in; app/Pages/Input.md).
//
// Encoding of the calls:
// - `addToInput` takes its text as the caller hands it: the keypad and the examples list pass it
//   percent-encoded (KeypadView::encodeString), a chosen suggestion passes it escaped for a
//   single-quoted JavaScript literal, with its "%" written "%25"
//   (SuggestListViewController::chosenSuggestionText). The page decodes percent escapes
//   tolerantly (a "%" that starts no escape stays), so both arrive as the true LaTeX.
// - `replaceInput` (a whole expression) and `addPrefix` (a subject's prefix) encode their text
//   with KeypadView::encodeString; backslashes are not doubled, so the page decodes the true LaTeX.
//
// Routes: tested in the order of the table, the first match deciding: the scheme "openkeypad",
// then the first segment of the URL's path being "clear", "suggest", "height" or "ready". The
// page navigates to "bridge://input/<route>?<parameters>" (the keypad to "openkeypad://open").
// The query and the fragment never make a route, nor does a file URL (the page's own, whatever
// the folders above the bundle are called).
//
// Pure functions; any thread.
//
//   webview->stringByEvaluatingJavaScriptFromString(InputPageBridge::addToInput(encoded, 2, true));
//   if (auto route = InputPageBridge::matchRoute(url)) { ... route->parameter("query") ... }
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalix {

enum class InputRoute {
    openKeypad,
    clear,
    suggest,
    height,
    ready,
};

enum class InputRouteTest {
    schemeEquals,
    pathStartsWith,  // the path's first segment is the route's name
};

struct InputRouteDeclaration {
    InputRoute route;
    InputRouteTest test;
    std::string_view word;
    std::vector<std::string_view> parameters;  // the query items the screen reads
};

struct InputRouteMatch {
    InputRoute route;
    std::string url;
    // The percent-decoded value of the first query item `name` of the URL, or nothing.
    std::optional<std::string> parameter(std::string_view name) const;
};

class InputPageBridge {
public:
    // --- Native -> page
    static std::string setFocus() { return "setFocus()"; }
    static std::string makeInputBoxLarge(bool large) { return large ? "makeInputBoxLarge(true)" : "makeInputBoxLarge(false)"; }
    // "addToInput('%@',%i, %@)": the text as given, the caret's move-back, fromPad.
    static std::string addToInput(const std::string& text, std::int32_t moveback, bool fromPad);
    static std::string addPrimeToInput() { return "addPrimeToInput()"; }
    static std::string revert() { return "revert()"; }
    static std::string moveLeft() { return "moveLeft()"; }
    static std::string moveRight() { return "moveRight()"; }
    static std::string clearTextfield() { return "clearTextfield()"; }
    // Answers the input's LaTeX, "" when empty.
    static std::string getExpression() { return "getExpression()"; }
    static std::string setBig(bool big) { return big ? "setBig(true);" : "setBig(false);"; }
    // "addToInput('%@', 0, false)" with the expression encoded.
    static std::string replaceInput(const std::string& expression);
    // "addToInput('%@',%li)" with the prefix encoded and the caret's move-back.
    static std::string addPrefix(const std::string& prefix, long moveback);

    // --- Page -> native
    // Every route, in the order they are tested.
    static std::span<const InputRouteDeclaration> routes();
    // The first route that the URL matches, or nothing (the page may navigate there).
    static std::optional<InputRouteMatch> matchRoute(const std::string& url);
};

}  // namespace norvalix
