// The solution screen with the real page "Render" in WebKit, under the test display: the steps of
// a reply are drawn and typeset, a step opens and closes, what the page taps reaches the screen,
// and a hostile reply is shown as text and runs nothing. One page load serves several checks.
#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Solution/StepsFetchingStrategy.hpp"

#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/PageEngine.hpp"

#include "appdisplay/AppPageTest.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/RecordingSplitScreen.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using testsupport::ScriptedReply;

using apppagetests::QuietLogger;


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

class SolutionPageTest : public apppagetests::AppPageTest {
protected:
    SolutionPageTest() : AppPageTest("Norvalix solution page test") {}

    void SetUp() override {
        AppPageTest::SetUp();
        if (HasFatalFailure()) return;
        app.setLogger(&logger);
        app.setNoteDataFinder(&finder);
        standIn.reply("POST", "/detailedLog", ScriptedReply::text("ok"));
        standIn.reply("GET", "/pub_api/steps", ScriptedReply::json(stepsReply()));
        showInWindow(navigation);
    }

    void TearDown() override {
        releaseScreens();
        screen.reset();
        AppPageTest::TearDown();
    }

    void showSolution(const std::string& expression) {
        screen = std::make_shared<norvalix::SolutionScreen>(app);
        screen->setSolutionExpression(expression, true, static_cast<int>(norvalix::SolutionOrigin::example), 1);
        screen->setSplitViewDelegate(&prompts);
        screen->setNavigationControllerForDisplay(navigation.get());
        navigation->pushViewController(screen, false);
    }

    // The value of `script` in the page (null after a failure, which is reported).
    nlohmann::json js(const std::string& script) { return apppagetests::evaluate(*screen->webview(), script); }

    bool rendered() {
        return desktoptests::waitFor([&] { return screen->isShareShown(); }, std::chrono::seconds(20));
    }

    QuietLogger logger;
    norvalix::StepsFetchingStrategy strategy{app};
    norvalix::NoteDataFinder finder{app, strategy};
    testsupport::RecordingSplitScreen prompts;
    std::shared_ptr<norvalix::SolutionScreen> screen;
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
    const nlohmann::json box = js(
        "(() => { const r = document.querySelector('li.step .katex').getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height]; })()");
    ASSERT_TRUE(box.is_array() && box.size() == 4);
    const platform::Rect formula(box[0].get<double>(), box[1].get<double>(), box[2].get<double>(), box[3].get<double>());
    ASSERT_GT(formula.size.width, 10);
    ASSERT_GT(formula.size.height, 5);
    std::optional<platform::Image> picture;
    bool pictured = false;
    screen->webview()->takeSnapshot({formula}, [&](std::optional<platform::Image> image, std::optional<platform::Error>) {
        picture = std::move(image);
        pictured = true;
    });
    ASSERT_TRUE(desktoptests::waitFor([&] { return pictured; }));
    ASSERT_TRUE(picture.has_value());
    int ink = 0;
    for (int y = 0; y < picture->pixelHeight(); ++y) {
        for (int x = 0; x < picture->pixelWidth(); ++x) {
            const auto c = picture->pixel(x, y);
            if (c.alpha > 0.5 && c.red + c.green + c.blue < 2.4) ++ink;
        }
    }
    EXPECT_GT(ink, picture->pixelWidth() * picture->pixelHeight() / 25) << "no formula ink in its box";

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

    // The window as a person sees it: the page's steps in the screen. The picture is kept where
    // NORVALIX_PICTURES_DIR says (for looking at it), else in a folder of the test's own.
    testsupport::TempDirectory pictures;
    const char* keep = std::getenv("NORVALIX_PICTURES_DIR");
    const auto picturePath = (keep != nullptr ? std::filesystem::path(keep) : pictures.path()) / "solution-screen.png";
    std::optional<bool> written;
    desktop->writeSnapshot(picturePath.string(), [&](bool ok) { written = ok; });
    ASSERT_TRUE(desktoptests::waitFor([&] { return written.has_value(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(*written);
    EXPECT_GT(std::filesystem::file_size(picturePath), 4000u) << "a blank picture";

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
