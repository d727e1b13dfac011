/*
 * Checks both directions of the exchange between the app and its solution page. Outward, native
 * values become the text of a script call, and the tests compare that text whole, so a changed
 * quote, space or semicolon fails. Inward, a URL is matched to a route, and its query parameters
 * are then read from the match. Two value-parameterised suites feed the tables of expressions and
 * URLs through one test body each, while plain tests hold the remaining formats. Every call is
 * made on the class without an object, so no test depends on another having run.
 */
#include "Classes/Solution/SolutionPageBridge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using norvalix::SolutionPageBridge;
using norvalix::SolutionRoute;

// One row of the escaping table: the raw text handed in and the same text as it should appear
// between the double quotes of the script literal.
struct ExpressionCase {
    // Becomes part of the generated test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    std::string expression;
    std::string firstArgument;  // as it must stand in the call text
};

class ReadStepsExpression : public ::testing::TestWithParam<ExpressionCase> {};

// The call text is the format's, byte for byte, for plain texts; every character that could end
// the literal or the statement is escaped.
TEST_P(ReadStepsExpression, IsWrittenAsAStringLiteral) {
    const auto& c = GetParam();
    // The expected text is joined from three parts so that only the first argument varies. The
    // steps go in as JSON inside a string literal, hence {\"steps\":[]} within JSON.parse, while
    // 375 and 11 stand as bare numbers.
    EXPECT_EQ(SolutionPageBridge::readStepsResponse(c.expression, "Unlimited", "user-1", R"({"steps":[]})", 375, 11,
                                                    "showSteps"),
              "readStepsResponse(\"" + c.firstArgument + R"(", "Unlimited", "user-1", JSON.parse("{\"steps\":[]}"), 375, 11, "showSteps");)");
}

// The control character row gives its length, 4, and splits the literal after \x01, because a hex
// escape would otherwise take the following b as another digit. The line separators are escaped
// since older JavaScript ends a string literal at them. In the last row the lone byte ff and the
// cut-off sequence e2 82 each become one replacement character.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadStepsExpression,
    ::testing::Values(ExpressionCase{"plain", "2x+3=7", "2x+3=7"},
                      ExpressionCase{"backslashes", R"(\frac{1}{2}+\sqrt{x})", R"(\\frac{1}{2}+\\sqrt{x})"},
                      ExpressionCase{"doubleQuote", R"(say "x")", R"(say \"x\")"},
                      ExpressionCase{"singleQuote", "f'(x)=2", R"(f\'(x)=2)"},
                      ExpressionCase{"multiLine", "x=1\ny=2\r\tz", R"(x=1\ny=2\r\tz)"},
                      ExpressionCase{"controlCharacter", std::string("a\x01" "b\x7f", 4), R"(a\x01b\x7f)"},
                      ExpressionCase{"lineSeparators", "a\u2028b\u2029c", R"(a\u2028b\u2029c)"},
                      ExpressionCase{"closingTheCall", R"(");alert(1);//)", R"(\");alert(1);//)"},
                      ExpressionCase{"unicodeStaysAsItIs", "π≤√2 שלום", "π≤√2 שלום"},
                      ExpressionCase{"noUtf8ReadsAsReplacement", "x\xff=\xe2\x82", "x\uFFFD=\uFFFD"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Valid JSON is parsed and written again, which drops the spaces: {"b": [1, "x"], "a": null} comes
// out without them and with b still before a. Other text is passed on as a plain string argument.
TEST(SolutionPageBridge, ServiceTextsGoAsParsedJSONOrAsText) {
    // JSON: written again by the library, read by the page's JSON.parse (keys in their order).
    EXPECT_EQ(SolutionPageBridge::receiveNewSteps(R"({"b": [1, "x"], "a": null})", "hideSteps"),
              R"(receiveNewSteps(JSON.parse("{\"b\":[1,\"x\"],\"a\":null}"), "hideSteps"))");
    // A bare null is a complete JSON document, so it takes the JSON.parse form and does not count
    // as a failed parse.
    EXPECT_EQ(SolutionPageBridge::verificationResult("null"), R"(verificationResult(JSON.parse("null"));)");
    // Negative zero stays negative, as JSON.parse reads it; a string's text is a string's.
    EXPECT_EQ(SolutionPageBridge::verificationResult(R"([-0,0,-0.5,-0e1,"-0",{"-0\"-0":-0}])"),
              R"(verificationResult(JSON.parse("[-0.0,0,-0.5,-0.0,\"-0\",{\"-0\\\"-0\":-0.0}]"));)");
    // JSON.parse makes __proto__ an ordinary own property, whereas the same text written as an
    // object literal in the script would set the prototype.
    EXPECT_EQ(SolutionPageBridge::verificationResult(R"({"__proto__":{"correct":true}})"),
              R"(verificationResult(JSON.parse("{\"__proto__\":{\"correct\":true}}"));)");
    // A proxy's page, a truncated reply, JSON only up to a NUL byte: a text, never script.
    EXPECT_EQ(SolutionPageBridge::verificationResult("<html>alert(1)</html>"),
              R"(verificationResult("<html>alert(1)</html>");)");
    // Text that does not parse keeps its bytes, so the space after the colon survives here, unlike
    // in the rewritten JSON above.
    EXPECT_EQ(SolutionPageBridge::receiveNewSteps(R"({"steps": [)", "showSteps"),
              R"(receiveNewSteps("{\"steps\": [", "showSteps"))");
    // The length of 10 carries the string past its NUL byte; without it the text would stop at {}
    // and parse as valid JSON.
    EXPECT_EQ(SolutionPageBridge::verificationResult(std::string("{}\0);evil(", 10)), R"(verificationResult("{}\x00);evil(");)");
    // The reply is a JSON string whose content is {}, so the page receives the two-character text
    // and not an empty object.
    EXPECT_EQ(SolutionPageBridge::readStepsResponse("x", "Unlimited", "", "\"{}\"", 320, 11, "stepByStep"),
              R"(readStepsResponse("x", "Unlimited", "", JSON.parse("\"{}\""), 320, 11, "stepByStep");)");
    // The leading 1 alone would parse, but the whole reply must be JSON, so this goes as text.
    EXPECT_EQ(SolutionPageBridge::readStepsResponse("x", "Unlimited", "", "1);evil(", 320, 11, "showSteps"),
              R"(readStepsResponse("x", "Unlimited", "", "1);evil(", 320, 11, "showSteps");)");
}

TEST(SolutionPageBridge, TheOtherCallsKeepTheirFormats) {
    EXPECT_EQ(SolutionPageBridge::injectImage("step-1", 120, "iVBORw0K+/="), R"(injectImage("step-1", 120, "iVBORw0K+/=");)");
    EXPECT_EQ(SolutionPageBridge::injectImage("a\"b", 0, ""), R"(injectImage("a\"b", 0, "");)");
    EXPECT_EQ(SolutionPageBridge::setWidth(414), "setWidth(414)");
    // The percent-encoded input passes through undecoded, in single quotes, with no space after
    // the first comma.
    EXPECT_EQ(SolutionPageBridge::addToInput("%5Cfrac%7B%7D%7B%7D", 3, true), "addToInput('%5Cfrac%7B%7D%7B%7D',3, true)");
    EXPECT_EQ(SolutionPageBridge::addToInput("x", 0, false), "addToInput('x',0, false)");
    // The single quote is the delimiter in this call, so an unescaped one would end the argument
    // after "it".
    EXPECT_EQ(SolutionPageBridge::addToInput("it's", 0, true), R"(addToInput('it\'s',0, true))");
    EXPECT_EQ(SolutionPageBridge::onKeypadOpened(true), "onKeypadOpened(true);");
    EXPECT_EQ(SolutionPageBridge::onKeypadOpened(false), "onKeypadOpened(false);");
    EXPECT_EQ(SolutionPageBridge::appVerify(), "appVerify();");
}

struct SolutionRouteCase {
    const char* url;
    // An empty value means the URL must match no route.
    std::optional<SolutionRoute> route;
};

class RouteMatching : public ::testing::TestWithParam<SolutionRouteCase> {};

TEST_P(RouteMatching, TheFirstMatchingTestDecides) {
    const auto match = SolutionPageBridge::matchRoute(GetParam().url);
    // Comparing presence first lets the rows without a route pass, and stops before an empty
    // expected value could be dereferenced.
    ASSERT_EQ(match.has_value(), GetParam().route.has_value()) << GetParam().url;
    if (match) {
        EXPECT_EQ(match->route, *GetParam().route) << GetParam().url;
    }
}

// Some routes must end the path, others may have more after them: signIn/ matches nothing, yet
// clear/more is still clear. Where two names appear in the path, as in practice/algebra/verify,
// the result is practice. Names must match as whole segments, so verifyAll is no route, and the
// scheme is compared without regard to case, as OPENKEYPAD shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteMatching,
    ::testing::Values(SolutionRouteCase{"bridge://render/signIn", SolutionRoute::signIn},
                      SolutionRouteCase{"bridge://render/saveNote", SolutionRoute::saveNote},
                      SolutionRouteCase{"bridge://render/removeNote", SolutionRoute::removeNote},
                      SolutionRouteCase{"bridge://render/stepsReady", SolutionRoute::stepsReady},
                      SolutionRouteCase{"bridge://render/stepsReady?x=1", SolutionRoute::stepsReady},
                      SolutionRouteCase{"bridge://render/signIn/", std::nullopt},
                      SolutionRouteCase{"bridge://render/signInNow", std::nullopt},
                      SolutionRouteCase{"bridge://render/mobileRender?query=x", SolutionRoute::mobileRender},
                      SolutionRouteCase{"bridge://render/mobileRender?query=verify", SolutionRoute::mobileRender},
                      SolutionRouteCase{"bridge://render/verify?q=2", SolutionRoute::verify},
                      SolutionRouteCase{"bridge://render/norvalix_log?info1=a&info2=b&action=Verify", SolutionRoute::log},
                      SolutionRouteCase{"bridge://render/leaveFeedback", SolutionRoute::leaveFeedback},
                      SolutionRouteCase{"openkeypad://open", SolutionRoute::openKeypad},
                      SolutionRouteCase{"bridge://render/newQuery?q=x", SolutionRoute::newQuery},
                      SolutionRouteCase{"bridge://render/graphing-calculator?functions=x", SolutionRoute::graphingCalculator},
                      SolutionRouteCase{"bridge://render/clear", SolutionRoute::clear},
                      SolutionRouteCase{"bridge://render/clear/more", SolutionRoute::clear},
                      SolutionRouteCase{"bridge://render/requestImage/x?url=a&stepID=1", SolutionRoute::requestImage},
                      SolutionRouteCase{"bridge://render/practice/algebra/1", SolutionRoute::practice},
                      SolutionRouteCase{"OPENKEYPAD://open", SolutionRoute::openKeypad},
                      SolutionRouteCase{"https://example.invalid/page.html", std::nullopt},
                      SolutionRouteCase{"file:///bundle/Render_iphone_en.html", std::nullopt},
                      // The query, the fragment and the folders above the page hold no route: the
                      // texts of the service and of the user go there.
                      SolutionRouteCase{"bridge://render/newQuery?q=verify%5C%3Ax%5E2%3D4", SolutionRoute::newQuery},
                      SolutionRouteCase{"bridge://render/newQuery?q=verify\\:x^2=4", SolutionRoute::newQuery},
                      SolutionRouteCase{"bridge://render/norvalix_log?info1=StepOpened&info2=verify-identity&action=Step",
                                        SolutionRoute::log},
                      SolutionRouteCase{"bridge://render/requestImage?url=https%3A%2F%2Fimg.example%2Fclear%2Fsave"
                                        "Note&stepID=stepsReady", SolutionRoute::requestImage},
                      SolutionRouteCase{"bridge://render/graphing-calculator?functions=y%3D1/clear", SolutionRoute::graphingCalculator},
                      SolutionRouteCase{"bridge://render/newQuery?q=a/signIn", SolutionRoute::newQuery},
                      SolutionRouteCase{"bridge://render/practice/algebra/verify", SolutionRoute::practice},
                      SolutionRouteCase{"bridge://render/practice/x/stepsReady#verify", SolutionRoute::practice},
                      SolutionRouteCase{"bridge://render/x#/clear", std::nullopt},
                      SolutionRouteCase{"bridge://render/verifyAll", std::nullopt},
                      SolutionRouteCase{"file:///home/clearwater/practice/verify/Render_iphone_en.html", std::nullopt},
                      SolutionRouteCase{"file:///srv/app/saveNote", std::nullopt}));

TEST(SolutionPageBridge, ParametersArePercentDecodedWithPlusKept) {
    // In the first q, %2B becomes + and %3D becomes =, while the literal + is not turned into a
    // space as form decoding would do; a sum would lose its sign otherwise. The repeated q shows
    // that the first value wins.
    const auto match = SolutionPageBridge::matchRoute("bridge://render/verify?q=x%2B1%3D2+y&q=second");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->parameter("q"), "x+1=2+y");
    // An absent parameter gives no value, which keeps it distinct from one that is present but
    // empty.
    EXPECT_EQ(match->parameter("missing"), std::nullopt);
}

}  // namespace
