// The input page's bridge: the exact call texts with their encodings, and the routes in their
// order of precedence.
#include "Classes/Input/InputPageBridge.hpp"
#include "Classes/Keypad/KeypadView.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using norvalix::InputPageBridge;
using norvalix::InputRoute;

// `format` with each "%@", "%i" and "%li" replaced by the next of `arguments`: the call texts as
// the page's formats give them, filled here so that no expected text comes from the code.
std::string filled(std::string_view format, const std::vector<std::string>& arguments) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        for (std::string_view placeholder : {"%@", "%li", "%i"}) {
            if (format.substr(i, placeholder.size()) == placeholder) {
                text += next < arguments.size() ? arguments[next] : "<missing>";
                ++next;
                i += placeholder.size();
                break;
            }
        }
        if (i < format.size()) text += format[i];
    }
    EXPECT_EQ(next, arguments.size()) << format;
    return text;
}

TEST(InputPageBridgeTest, CallsReadAsTheirFormats) {
    const struct {
        std::string made;
        const char* format;
        std::vector<std::string> arguments;
    } cases[] = {
        {InputPageBridge::setFocus(), "setFocus()", {}},
        {InputPageBridge::makeInputBoxLarge(true), "makeInputBoxLarge(%@)", {"true"}},
        {InputPageBridge::makeInputBoxLarge(false), "makeInputBoxLarge(%@)", {"false"}},
        {InputPageBridge::addToInput("%5Cfrac%7B%7D%7B%7D", 2, true), "addToInput('%@',%i, %@)", {"%5Cfrac%7B%7D%7B%7D", "2", "true"}},
        {InputPageBridge::addToInput("x", 0, false), "addToInput('%@',%i, %@)", {"x", "0", "false"}},
        {InputPageBridge::addToInput("y", -3, true), "addToInput('%@',%i, %@)", {"y", "-3", "true"}},
        {InputPageBridge::addPrimeToInput(), "addPrimeToInput()", {}},
        {InputPageBridge::revert(), "revert()", {}},
        {InputPageBridge::moveLeft(), "moveLeft()", {}},
        {InputPageBridge::moveRight(), "moveRight()", {}},
        {InputPageBridge::clearTextfield(), "clearTextfield()", {}},
        {InputPageBridge::getExpression(), "getExpression()", {}},
        {InputPageBridge::setBig(true), "setBig(%@);", {"true"}},
        {InputPageBridge::setBig(false), "setBig(%@);", {"false"}},
        {InputPageBridge::replaceInput("x^2"), "addToInput('%@', 0, false)", {"x%5E2"}},
        {InputPageBridge::addPrefix("\\lim", 4), "addToInput('%@',%li)", {"%5Clim", "4"}},
    };
    for (const auto& call : cases) EXPECT_EQ(call.made, filled(call.format, call.arguments)) << call.format;
}

// A whole expression and a prefix are percent-encoded with their backslashes as they are, so the
// page decodes the true LaTeX; "'" can never end the quoted argument.
TEST(InputPageBridgeTest, AnExpressionAndAPrefixAreEncodedWithoutDoubling) {
    EXPECT_EQ(InputPageBridge::replaceInput("\\frac{1}{2}"), "addToInput('%5Cfrac%7B1%7D%7B2%7D', 0, false)");
    EXPECT_EQ(InputPageBridge::replaceInput("x^2"), "addToInput('x%5E2', 0, false)");
    EXPECT_EQ(InputPageBridge::replaceInput("f'(x)"), "addToInput('f%27(x)', 0, false)");
    EXPECT_EQ(InputPageBridge::replaceInput(""), "addToInput('', 0, false)");
    EXPECT_EQ(InputPageBridge::addPrefix("\\lim_{x\\to }", 1), "addToInput('%5Clim_%7Bx%5Cto%20%7D',1)");
    EXPECT_EQ(InputPageBridge::addPrefix("", 0), "addToInput('',0)");
    EXPECT_EQ(InputPageBridge::addPrefix("domain\\:", 0), "addToInput('domain%5C:',0)");
}

struct RouteCase {
    const char* url;
    std::optional<InputRoute> route;
};

TEST(InputPageBridgeTest, RoutesAreTestedInOrderAndTheFirstMatchWins) {
    const RouteCase cases[] = {
        {"openkeypad://open", InputRoute::openKeypad},
        // The keypad's scheme wins whatever the path holds.
        {"openkeypad://x/clear/suggest", InputRoute::openKeypad},
        {"bridge://input/clear", InputRoute::clear},
        // The route is the path's first segment, whatever follows it.
        {"bridge://input/suggest/clear?query=x", InputRoute::suggest},
        {"bridge://input/suggest?query=x%5E2", InputRoute::suggest},
        {"bridge://input/height?h=80", InputRoute::height},
        {"bridge://input/ready", InputRoute::ready},
        {"file:///bundle/Input_iphone_en.html", std::nullopt},
        {"about:blank", std::nullopt},
        // Neither the parameters nor the folders above the page's own file make a route.
        {"bridge://input/suggest?query=%2Fclear%2Fready", InputRoute::suggest},
        {"bridge://input/suggest?query=/clear/ready", InputRoute::suggest},
        {"bridge://input/height?h=80#/ready", InputRoute::height},
        {"bridge://input/cleared", std::nullopt},
        {"bridge://input/x?next=/ready", std::nullopt},
        {"file:///home/clearwater/Input_iphone_en.html", std::nullopt},
        {"file:///srv/ready-builds/opt/heightmap/suggest/Input_iphone_en.html", std::nullopt},
        {"FILE:///srv/ready/Input_iphone_en.html", std::nullopt},
        // The route is read from the path in any other scheme too (the view loads no such page).
        {"https://example.com/ready", InputRoute::ready},
    };
    for (const auto& c : cases) {
        const auto match = InputPageBridge::matchRoute(c.url);
        ASSERT_EQ(match.has_value(), c.route.has_value()) << c.url;
        if (match) {
            EXPECT_EQ(match->route, *c.route) << c.url;
        }
    }
}

TEST(InputPageBridgeTest, ParametersArePercentDecodedWithPlusKept) {
    const auto suggest = InputPageBridge::matchRoute("bridge://input/suggest?query=%5Cfrac%7B1%7D%7B2%7D%2Bx+1");
    ASSERT_TRUE(suggest.has_value());
    EXPECT_EQ(suggest->parameter("query"), "\\frac{1}{2}+x+1");
    const auto height = InputPageBridge::matchRoute("bridge://input/height");
    ASSERT_TRUE(height.has_value());
    EXPECT_EQ(height->parameter("h"), std::nullopt);
}

}  // namespace
