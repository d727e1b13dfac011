// The input page's bridge: the exact call texts with their encodings, and the routes in their
// order of precedence.
#include "Classes/Input/InputPageBridge.hpp"
#include "Classes/Keypad/KeypadView.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using norvalix::InputPageBridge;
using norvalix::InputRoute;

TEST(InputPageBridgeTest, CallsReadAsTheirFormats) {
    EXPECT_EQ(InputPageBridge::setFocus(), "setFocus()");
    EXPECT_EQ(InputPageBridge::makeInputBoxLarge(true), "makeInputBoxLarge(true)");
    EXPECT_EQ(InputPageBridge::makeInputBoxLarge(false), "makeInputBoxLarge(false)");
    EXPECT_EQ(InputPageBridge::addToInput("%5Cfrac%7B%7D%7B%7D", 2, true), "addToInput('%5Cfrac%7B%7D%7B%7D',2, true)");
    EXPECT_EQ(InputPageBridge::addToInput("x", 0, false), "addToInput('x',0, false)");
    EXPECT_EQ(InputPageBridge::addPrimeToInput(), "addPrimeToInput()");
    EXPECT_EQ(InputPageBridge::revert(), "revert()");
    EXPECT_EQ(InputPageBridge::moveLeft(), "moveLeft()");
    EXPECT_EQ(InputPageBridge::moveRight(), "moveRight()");
    EXPECT_EQ(InputPageBridge::clearTextfield(), "clearTextfield()");
    EXPECT_EQ(InputPageBridge::getExpression(), "getExpression()");
    EXPECT_EQ(InputPageBridge::setBig(true), "setBig(true);");
    EXPECT_EQ(InputPageBridge::setBig(false), "setBig(false);");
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
        // "/clear" is tested before "/suggest".
        {"bridge://input/suggest/clear?query=x", InputRoute::clear},
        {"bridge://input/suggest?query=x%5E2", InputRoute::suggest},
        {"bridge://input/height?h=80", InputRoute::height},
        {"bridge://input/ready", InputRoute::ready},
        {"file:///bundle/Input_iphone_en.html", std::nullopt},
        {"about:blank", std::nullopt},
        // A whole-URL test: the word anywhere counts, also in another scheme.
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
