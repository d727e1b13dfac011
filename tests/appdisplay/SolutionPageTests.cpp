// The solution screen with the real page "Render" in WebKit, under the test display: the steps of
// a reply are drawn and typeset, a step opens and closes, what the page taps reaches the screen,
// and a hostile reply is shown as text and runs nothing. One page load serves several checks.
#include "appdisplay/SolutionScreenPageTest.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"
#include "support/ServiceStandIn.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::ScriptedReply;

// A text that would run script or make elements if it were ever taken as HTML or as code.
const std::string kHostile =
    "<img src=x onerror=\"window.__ran=1\"><script>window.__ran=2</script>\"'\\\u2028</b>end";

nlohmann::json stepsReply() {
    return {{"query", "x^2+2x+1=0"},
            {"subject", "Algebra"},
            {"topic", "Equations"},
            {"subtopic", "Quadratic equations"},
            {"isFromCache", false},
            {"solution", {{"latex", "x=-1"}, {"known", true}}},
            {"steps",
             {{{"title", "The problem"}, {"latex", "x^2+2x+1=0"}},
              {{"title", "Factor"}, {"latex", "\\left(x+1\\right)^2=0"}},
              {{"title", kHostile}, {"latex", "\\frac{a}{b}"}, {"explanation", kHostile}}}}};
}

class SolutionPageTest : public apppagetests::SolutionScreenPageTest {
protected:
    SolutionPageTest() : SolutionScreenPageTest("Norvalix solution page test", stepsReply()) {}
};

TEST_F(SolutionPageTest, StepsAreTypesetOpenAndCloseAndTheirTapsReachTheScreen) {
    showSolution("x^2+2x+1=0");
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    EXPECT_TRUE(screen->loaderView()->isHidden());
    EXPECT_EQ(js("document.getElementById('page').dataset.state"), "rendered");
    EXPECT_EQ(js("document.querySelectorAll('li.step').length"), 3);
    EXPECT_EQ(js("document.querySelectorAll('li.step .step-body .katex').length"), 3);
    EXPECT_EQ(js("document.querySelectorAll('#query .katex, #answer .katex').length"), 2);
    EXPECT_EQ(js("document.querySelectorAll('.plain-formula').length"), 0) << "KaTeX did not typeset every formula";

    // Ink where the first step's formula stands.
    const auto picture = apppagetests::pictureOfElement(*screen->webview(), "li.step .katex");
    ASSERT_TRUE(picture.has_value());
    EXPECT_GT(apppagetests::inkPixels(*picture), picture->pixelWidth() * picture->pixelHeight() / 25)
        << "no formula ink in its box";

    // A step closes and opens again on a tap of its title; opening logs through a route.
    EXPECT_EQ(js("document.querySelectorAll('li.step.open').length"), 3);
    js("document.querySelector('li.step .step-title').click(); 0");
    EXPECT_EQ(js("document.querySelector('li.step').classList.contains('open')"), false);
    EXPECT_EQ(js("document.querySelector('li.step .step-body').offsetHeight"), 0);
    js("document.querySelector('li.step .step-title').click(); 0");
    EXPECT_EQ(js("document.querySelector('li.step').classList.contains('open')"), true);
    EXPECT_GT(js("document.querySelector('li.step .step-body').offsetHeight").get<double>(), 0);
    ASSERT_TRUE(desktoptests::waitFor([&] {
        for (const auto& request : standIn.requests("/detailedLog")) {
            if (request.formValue("info1") == "StepOpened" && request.formValue("info2") == "0") return true;
        }
        return false;
    })) << "the step's log never reached the service";

    // The window as a person sees it: the page's steps in the screen.
    keepPicture("solution-screen.png");
    if (HasFatalFailure()) return;

    // Save while signed out: the page asks to sign in, the screen asks the split screen.
    js("document.getElementById('save-button').click(); 0");
    ASSERT_TRUE(desktoptests::waitFor([&] { return !prompts.prompts.empty(); })) << "the tap never reached the screen";
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].reason, "Save");
    EXPECT_EQ(standIn.requestCount("/api/notebook/addNote"), 0u);
    EXPECT_EQ(js("location.protocol"), "file:") << "a route navigated the page away";
}

TEST_F(SolutionPageTest, AHostileReplyAndProblemAreShownAsTextAndRunNothing) {
    const std::string problem = "x\"</script><b id=\"bold\">b</b>')\u2028;window.__ran=3;//";
    standIn.reply("GET", "/pub_api/steps", ScriptedReply::json([] {
        auto reply = stepsReply();
        reply["solution"]["latex"] = kHostile;
        return reply;
    }()));
    showSolution(problem);
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    EXPECT_EQ(js("document.querySelectorAll('li.step').length"), 3);
    EXPECT_EQ(js("document.querySelectorAll('li.step .step-title')[2].textContent"), kHostile);
    EXPECT_EQ(js("document.querySelectorAll('li.step .step-body p')[0].textContent"), kHostile);
    EXPECT_EQ(js("document.getElementById('answer').textContent"), kHostile);
    EXPECT_EQ(js("typeof window.__ran"), "undefined");
    EXPECT_EQ(js("document.querySelectorAll('img, script:not([src]) ~ script, #bold').length"), 0);
    EXPECT_EQ(js("document.querySelectorAll('script').length"), 2) << "a script element was added";
    const nlohmann::json shown = js("document.getElementById('query').textContent");
    ASSERT_TRUE(shown.is_string());
    EXPECT_EQ(shown.get<std::string>(), problem);
    EXPECT_TRUE(app.recordingCrashReporter().records().empty()) << app.recordingCrashReporter().records()[0].error.description();
}

}  // namespace
