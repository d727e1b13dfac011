#include "Classes/Input/InputPageBridge.hpp"

#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Utils/URLExtensions.hpp"

#include <array>

namespace norvalix {

namespace {

using namespace std::string_view_literals;

const std::array<InputRouteDeclaration, 5>& routeTable() {
    static const std::array<InputRouteDeclaration, 5> table{{
        {InputRoute::openKeypad, InputRouteTest::schemeEquals, "openkeypad"sv, {}},
        {InputRoute::clear, InputRouteTest::urlContains, "/clear"sv, {}},
        {InputRoute::suggest, InputRouteTest::urlContains, "/suggest"sv, {"query"sv}},
        {InputRoute::height, InputRouteTest::urlContains, "/height"sv, {"h"sv}},
        {InputRoute::ready, InputRouteTest::urlContains, "/ready"sv, {}},
    }};
    return table;
}

std::string_view scheme(std::string_view url) {
    const auto colon = url.find(':');
    return colon == std::string_view::npos ? std::string_view{} : url.substr(0, colon);
}

bool matches(const InputRouteDeclaration& declaration, std::string_view url) {
    switch (declaration.test) {
        case InputRouteTest::schemeEquals: return scheme(url) == declaration.word;
        case InputRouteTest::urlContains: return url.find(declaration.word) != std::string_view::npos;
    }
    return false;
}

}  // namespace

std::optional<std::string> InputRouteMatch::parameter(std::string_view name) const {
    return queryStringParamFor(url, name);
}

std::string InputPageBridge::addToInput(const std::string& text, std::int32_t moveback, bool fromPad) {
    return "addToInput('" + text + "'," + std::to_string(moveback) + ", " + (fromPad ? "true" : "false") + ")";
}

std::string InputPageBridge::replaceInput(const std::string& expression) {
    return "addToInput('" + KeypadView::encodeString(expression) + "', 0, false)";
}

std::string InputPageBridge::addPrefix(const std::string& prefix, long moveback) {
    return "addToInput('" + KeypadView::encodeString(prefix) + "'," + std::to_string(moveback) + ")";
}

std::span<const InputRouteDeclaration> InputPageBridge::routes() { return routeTable(); }

std::optional<InputRouteMatch> InputPageBridge::matchRoute(const std::string& url) {
    for (const auto& declaration : routeTable()) {
        if (matches(declaration, url)) return InputRouteMatch{declaration.route, url};
    }
    return std::nullopt;
}

}  // namespace norvalix
