/*
 * Builds the JavaScript calls sent to the input page as plain strings, and turns URLs the page
 * navigates to back into routes. Both directions are stateless apart from one constant route
 * table, which the matcher and the public route list share.
 */
#include "Classes/Input/InputPageBridge.hpp"

#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Utils/URLExtensions.hpp"

#include <array>

namespace norvalix {

namespace {

using namespace std::string_view_literals;

// Built on first use and kept for the whole run, so the span that routes() returns stays valid.
const std::array<InputRouteDeclaration, 5>& routeTable() {
    static const std::array<InputRouteDeclaration, 5> table{{
        {InputRoute::openKeypad, InputRouteTest::schemeEquals, "openkeypad"sv, {}},
        {InputRoute::clear, InputRouteTest::pathStartsWith, "clear"sv, {}},
        {InputRoute::suggest, InputRouteTest::pathStartsWith, "suggest"sv, {"query"sv}},
        {InputRoute::height, InputRouteTest::pathStartsWith, "height"sv, {"h"sv}},
        {InputRoute::ready, InputRouteTest::pathStartsWith, "ready"sv, {}},
    }};
    return table;
}

bool matches(const InputRouteDeclaration& declaration, const RouteAddress& address) {
    switch (declaration.test) {
        case InputRouteTest::schemeEquals: return address.scheme == declaration.word;
        case InputRouteTest::pathStartsWith: return address.startsWith(declaration.word);
    }
    return false;
}

}  // namespace

std::optional<std::string> InputRouteMatch::parameter(std::string_view name) const {
    return queryStringParamFor(url, name);
}

// The text goes between single quotes unchanged, so the caller must encode it first: "x%5E2", 1
// and true give addToInput('x%5E2',1, true).
std::string InputPageBridge::addToInput(const std::string& text, std::int32_t moveback, bool fromPad) {
    return "addToInput('" + text + "'," + std::to_string(moveback) + ", " + (fromPad ? "true" : "false") + ")";
}

std::string InputPageBridge::replaceInput(const std::string& expression) {
    return "addToInput('" + KeypadView::encodeString(expression) + "', 0, false)";
}

// Passes two arguments only, so the page's function sees its third as undefined.
std::string InputPageBridge::addPrefix(const std::string& prefix, long moveback) {
    return "addToInput('" + KeypadView::encodeString(prefix) + "'," + std::to_string(moveback) + ")";
}

std::span<const InputRouteDeclaration> InputPageBridge::routes() { return routeTable(); }

std::optional<InputRouteMatch> InputPageBridge::matchRoute(const std::string& url) {
    const std::optional<RouteAddress> address = routeAddressOf(url);
    if (!address) return std::nullopt;
    for (const auto& declaration : routeTable()) {
        // Declared parameters are not checked here; the match keeps the full URL so that
        // parameter() can read them later.
        if (matches(declaration, *address)) return InputRouteMatch{declaration.route, url};
    }
    return std::nullopt;
}

}  // namespace norvalix
