/*
 * Writes the script calls that native code sends to the page, and recognises the URLs by which the
 * page calls back. Outgoing text passes through `stringLiteralBody`, either directly or as the
 * last step of `jsonOrStringLiteral`, so the escaping rules sit in one place. Incoming URLs are
 * split into an address and compared with a constant table; a match keeps the URL, from which
 * parameters are read on request. The table is the only state, and it does not change once built.
 */
#include "Classes/Solution/SolutionPageBridge.hpp"

#include "Classes/Utils/URLExtensions.hpp"

#include "platform/foundation/Text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>

namespace norvalix {

namespace {

using namespace std::string_view_literals;

// Built on the first call and kept for the life of the program, which is what lets `routes` hand
// out a span over it.
const std::array<SolutionRouteDeclaration, 14>& routeTable() {
    // The array size has to equal the number of rows: a row too many does not compile, but a row
    // too few leaves a blank entry that reads as `signIn` tested with `pathIs` against an empty
    // word.
    static const std::array<SolutionRouteDeclaration, 14> table{{
        {SolutionRoute::signIn, RouteTest::pathIs, "signIn"sv, {}},
        {SolutionRoute::saveNote, RouteTest::pathIs, "saveNote"sv, {}},
        {SolutionRoute::removeNote, RouteTest::pathIs, "removeNote"sv, {}},
        {SolutionRoute::stepsReady, RouteTest::pathIs, "stepsReady"sv, {}},
        {SolutionRoute::mobileRender, RouteTest::pathIs, "mobileRender"sv, {"query"sv}},
        {SolutionRoute::verify, RouteTest::pathIs, "verify"sv, {"q"sv}},
        {SolutionRoute::log, RouteTest::pathIs, "norvalix_log"sv, {"info1"sv, "info2"sv, "action"sv}},
        {SolutionRoute::leaveFeedback, RouteTest::pathIs, "leaveFeedback"sv, {}},
        {SolutionRoute::openKeypad, RouteTest::schemeEquals, "openkeypad"sv, {}},
        {SolutionRoute::newQuery, RouteTest::pathIs, "newQuery"sv, {"q"sv}},
        {SolutionRoute::graphingCalculator, RouteTest::pathIs, "graphing-calculator"sv, {"functions"sv}},
        {SolutionRoute::clear, RouteTest::pathStartsWith, "clear"sv, {}},
        {SolutionRoute::requestImage, RouteTest::pathStartsWith, "requestImage"sv,
         {"url"sv, "stepID"sv, "width"sv, "pixelRatio"sv}},
        {SolutionRoute::practice, RouteTest::pathStartsWith, "practice"sv, {}},
    }};
    return table;
}

bool matches(const SolutionRouteDeclaration& declaration, const RouteAddress& address) {
    switch (declaration.test) {
        case RouteTest::pathIs: return address.is(declaration.word);
        case RouteTest::pathStartsWith: return address.startsWith(declaration.word);
        // Compared byte for byte, so the scheme must arrive in the table's lower case.
        case RouteTest::schemeEquals: return address.scheme == declaration.word;
    }
    // Reached only by a value outside the enum.
    return false;
}

std::string doubleQuoted(std::string_view text) { return "\"" + SolutionPageBridge::stringLiteralBody(text) + "\""; }

// The JSON text with each number written "-0" written "-0.0": the library reads "-0" as the
// integer 0, where the page's JSON.parse reads negative zero. Texts inside strings stay as they are.
std::string withNegativeZerosAsFloats(const std::string& json) {
    // Without "-0" anywhere there is nothing to rewrite, and the scan is skipped.
    if (json.find("-0") == std::string::npos) return json;
    std::string out;
    out.reserve(json.size() + 8);
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        out += c;
        if (inString) {
            // A backslash is copied together with the character after it, so an escaped quote does
            // not count as the end of the string.
            if (c == '\\' && i + 1 < json.size()) {
                out += json[++i];
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '-' && i + 1 < json.size() && json[i + 1] == '0') {
            const char next = i + 2 < json.size() ? json[i + 2] : ' ';
            // Only a complete "-0" is rewritten. "-0.5" and "-0e3" already read as floats, and
            // "-01" must stay invalid: rewritten, it would become the valid number "-0.01". The
            // end of the text counts as a space, so a bare "-0" qualifies.
            if (next != '.' && next != 'e' && next != 'E' && (next < '0' || next > '9')) {
                // The minus is already in `out`, so this completes "-0.0"; the step after it
                // passes over the original zero. `{"a":"-0","b":-0}` becomes
                // `{"a":"-0","b":-0.0}`.
                out += "0.0";
                ++i;
            }
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> SolutionRouteMatch::parameter(std::string_view name) const {
    return queryStringParamFor(url, name);
}

std::string SolutionPageBridge::stringLiteralBody(std::string_view given) {
    // A script is UTF-8: bytes that are none would lose the whole call, so they read as U+FFFD.
    const std::string valid = platform::replacingInvalidUtf8(given);
    const std::string_view text = valid;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned on purpose: where `char` is signed, a byte such as 0xE2 would be negative, pass
        // the `< 0x20` test and be escaped as a control character.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            // Each `continue` goes to the next byte of the loop, past the checks below the switch.
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case '\'': out += "\\'"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        // The remaining control bytes become `\x` and two hex digits, so 0x1B is written `\x1b`.
        // That is four characters and a terminator, within the buffer of eight.
        if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
            continue;
        }
        // U+2028 and U+2029 end a line in older script engines: E2 80 A8 / E2 80 A9.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Two bytes here and one from the loop's own increment pass over the whole sequence.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string SolutionPageBridge::jsonOrStringLiteral(const std::string& reply) {
    // The reply read as a browser reads its bytes: a leading byte-order mark is dropped, and a
    // run that is no UTF-8 is one U+FFFD.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Both branches are views into `reply`, so the mark is dropped without copying the text.
    const std::string_view bytes = std::string_view(reply).starts_with(byteOrderMark)
                                       ? std::string_view(reply).substr(byteOrderMark.size())
                                       : std::string_view(reply);
    const std::string text = platform::replacingInvalidUtf8(bytes);
    // The parser takes a NUL byte for the end of its input, and no JSON text holds one.
    if (text.find('\0') == std::string::npos) {
        // Keys in their order, as the page's own parser would read them.
        const auto value =
            nlohmann::ordered_json::parse(withNegativeZerosAsFloats(text), nullptr, /*allow_exceptions=*/false);
        // With exceptions off, a failed parse gives a discarded value. That is not the JSON value
        // null: the reply `null` is valid and goes in as `JSON.parse("null")`.
        if (!value.is_discarded()) {
            // Written again by the library, then read by the page's JSON.parse: never run as
            // script, and a "__proto__" key stays a key instead of becoming a prototype.
            return "JSON.parse(" +
                   doubleQuoted(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) + ")";
        }
    }
    // Reached by text that is not JSON or that holds a NUL byte, which the escaping writes as
    // `\x00`.
    return doubleQuoted(text);
}

// `steps` gets no quotes here because `jsonOrStringLiteral` returns a complete expression; the
// other texts are quoted one by one.
std::string SolutionPageBridge::readStepsResponse(const std::string& expression, const std::string& license,
                                                  const std::string& userId, const std::string& steps, int width,
                                                  int count, const std::string& stepOption) {
    return "readStepsResponse(" + doubleQuoted(expression) + ", " + doubleQuoted(license) + ", " + doubleQuoted(userId) + ", " +
           jsonOrStringLiteral(steps) + ", " + std::to_string(width) + ", " + std::to_string(count) + ", " +
           doubleQuoted(stepOption) + ");";
}

std::string SolutionPageBridge::receiveNewSteps(const std::string& steps, const std::string& stepOption) {
    return "receiveNewSteps(" + jsonOrStringLiteral(steps) + ", " + doubleQuoted(stepOption) + ")";
}

std::string SolutionPageBridge::verificationResult(const std::string& reply) {
    return "verificationResult(" + jsonOrStringLiteral(reply) + ");";
}

// The base64 alphabet has no character that needs escaping, so the picture's data goes in
// unchanged.
std::string SolutionPageBridge::injectImage(const std::string& stepID, long long width, const std::string& base64) {
    return "injectImage(" + doubleQuoted(stepID) + ", " + std::to_string(width) + ", " + doubleQuoted(base64) + ");";
}

std::string SolutionPageBridge::setWidth(int width) { return "setWidth(" + std::to_string(width) + ")"; }

// The quotes here are single, which works because the escaping covers both kinds. `\frac{1}{2}` is
// written `\\frac{1}{2}`, so the page gets its single backslash back; unescaped, `\f` would read
// as a form feed.
std::string SolutionPageBridge::addToInput(const std::string& latex, int moveBack, bool fromPad) {
    return "addToInput('" + stringLiteralBody(latex) + "'," + std::to_string(moveBack) + ", " +
           (fromPad ? "true" : "false") + ")";
}

std::span<const SolutionRouteDeclaration> SolutionPageBridge::routes() { return routeTable(); }

// The URL is copied into the match, so parameters can be read after the caller's string is gone. A
// URL that yields no address matches nothing.
std::optional<SolutionRouteMatch> SolutionPageBridge::matchRoute(const std::string& url) {
    const std::optional<RouteAddress> address = routeAddressOf(url);
    if (!address) return std::nullopt;
    for (const auto& declaration : routeTable()) {
        if (matches(declaration, *address)) return SolutionRouteMatch{declaration.route, url};
    }
    return std::nullopt;
}

bool SolutionPageBridge::isBridgeURL(std::string_view url) {
    constexpr std::string_view bridgeScheme = "bridge:";
    return platform::asciiLowercased(url.substr(0, bridgeScheme.size())) == bridgeScheme;
}

}  // namespace norvalix
