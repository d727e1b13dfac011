#pragma once
// The bridge between the solution screen and its local page "Render", declared in one place:
// the JavaScript functions that native code calls, each with the encoding of its arguments, and
// the routes that the page navigates to, each with its test and its parameters. The page's
// script opens with the same declaration (app/Pages/Render.html.in).
//
// Encoding of the calls:
// - A text argument is written as a JavaScript string literal (`stringLiteralBody` inside the
//   quotes of the call): backslash, both quotes, control characters, U+2028 and U+2029 are
//   escaped, so that no text can end the literal or the statement; bytes that are no UTF-8 read
//   as U+FFFD. A text without those characters is written as it stands, so a plain call reads
//   exactly as its format.
// - A service text (a steps reply, a verification reply), read as UTF-8 as a browser reads it
//   (a leading byte-order mark dropped, each bad run as U+FFFD), that is JSON is parsed and written
//   again by the JSON library, and goes in as `JSON.parse("<that JSON>")`; any other text goes in
//   as a string literal. Either way the argument is exactly the reply (keys in their order, a
//   "__proto__" key an own key, a negative zero negative), and nothing of a reply ever runs as
//   script.
//
// Routes: the page navigates to "bridge://render/<route>?<parameters>" (the practice link to
// "bridge://render/practice/<fragment>", the keypad to "openkeypad://open"); `matchRoute` tests
// them in the order of the table, the first match deciding, against the URL's path (the route's
// name, its only segment or its first) or its scheme. The query and the fragment, which carry
// texts of the service and of the user, never make a route; nor does a file URL (the page's own,
// wherever the bundle lies).
//
// Pure functions; any thread.
//
//   std::string call = SolutionPageBridge::readStepsResponse(expression, "Unlimited", userId, steps, 375, 11, "showSteps");
//   if (auto route = SolutionPageBridge::matchRoute(url)) { ... route->route ... route->parameter("q") ... }
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalix {

enum class SolutionRoute {
    signIn,
    saveNote,
    removeNote,
    stepsReady,
    mobileRender,
    verify,
    log,
    leaveFeedback,
    openKeypad,
    newQuery,
    graphingCalculator,
    clear,
    requestImage,
    practice,
};

// How a route is recognised in a URL.
enum class RouteTest {
    pathIs,          // the path is the one segment of the route's name
    pathStartsWith,  // the path's first segment is the route's name (more may follow)
    schemeEquals,
};

struct SolutionRouteDeclaration {
    SolutionRoute route;
    RouteTest test;
    std::string_view word;
    std::vector<std::string_view> parameters;  // the query items the screen reads
};

struct SolutionRouteMatch {
    SolutionRoute route;
    std::string url;
    // The percent-decoded value of the first query item `name` of the URL, or nothing.
    std::optional<std::string> parameter(std::string_view name) const;
};

class SolutionPageBridge {
public:
    // --- Native -> page
    static std::string readStepsResponse(const std::string& expression, const std::string& license,
                                         const std::string& userId, const std::string& steps, int width, int count,
                                         const std::string& stepOption);
    static std::string receiveNewSteps(const std::string& steps, const std::string& stepOption);
    static std::string verificationResult(const std::string& reply);
    static std::string injectImage(const std::string& stepID, long long width, const std::string& base64);
    static std::string saveNoteSuccess() { return "saveNoteSuccess();"; }
    static std::string saveNoteFailure() { return "saveNoteFailure();"; }
    static std::string removeNoteSuccess() { return "removeNoteSuccess();"; }
    static std::string removeNoteFailure() { return "removeNoteFailure();"; }
    static std::string setWidth(int width);
    static std::string addToInput(const std::string& latex, int moveBack, bool fromPad);
    static std::string addPrimeToInput() { return "addPrimeToInput()"; }
    static std::string revert() { return "revert()"; }
    static std::string moveLeft() { return "moveLeft()"; }
    static std::string moveRight() { return "moveRight()"; }
    static std::string appVerify() { return "appVerify();"; }
    static std::string onKeypadOpened(bool opened) { return opened ? "onKeypadOpened(true);" : "onKeypadOpened(false);"; }

    // --- Page -> native
    // Every route, in the order they are tested.
    static std::span<const SolutionRouteDeclaration> routes();
    // The first route that the URL matches, or nothing (the page may navigate there).
    static std::optional<SolutionRouteMatch> matchRoute(const std::string& url);

    // --- Argument encodings
    // The text escaped to stand between the quotes of a JavaScript string literal (either kind).
    static std::string stringLiteralBody(std::string_view text);
    // `JSON.parse("<the text parsed and written again>")` when the text is JSON, else the text
    // as a double-quoted string literal.
    static std::string jsonOrStringLiteral(const std::string& reply);

    // --- The routes' own scheme
    // Whether `url` is of the scheme that the page's routes use ("bridge:", any case), whether or
    // not it names a route of the table.
    static bool isBridgeURL(std::string_view url);
};

}  // namespace norvalix
