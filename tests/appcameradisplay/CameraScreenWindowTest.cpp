// The camera screen in the desktop window with the real page "Preview" in WebKit: the capture
// layer's image source shows a printed problem, each frame goes through the real preparation and
// the real service client to the loopback stand-in, whose recognised formula the page typesets;
// a hostile text is shown as text and runs nothing; Go solves the formula in the solution screen.
// One window and one page load serve every check. Pictures are saved in the build folder (their
// paths are printed): the camera screen with the recognised preview, and the solution.
#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Camera/PreviewPageBridge.hpp"
#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Solution/StepsFetchingStrategy.hpp"

#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/graphics/Canvas.hpp"
#include "platform/media/CameraAuthorization.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/web/PageEngine.hpp"

#include "appcameradisplay/CameraDisplayTestSupport.hpp"
#include "platform/desktop/DesktopWindowTestSupport.hpp"
#include "platform/desktop/ForeignPages.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace {

using namespace std::chrono_literals;
using desktoptests::waitFor;
using testsupport::ScriptedReply;
namespace fs = std::filesystem;

constexpr const char* kRecognised = "x^2-5x+6=0";
// Either tag would set window.__ran if the page took the text as markup. The backslash and both
// kinds of quotes must also reach the page unchanged, since the shown text is compared with this
// string character by character.
const std::string kHostile = "<img src=x onerror=\"window.__ran=1\"><script>window.__ran=2</script>\\frac{'}\"";

// Satisfies the logger interface with empty bodies, so the screens can log without anything being
// stored or sent again.
class QuietLogger final : public norvalix::LoggerType {
public:
    void resendCachedLogs() override {}
    void sendNextCachedLogs() override {}
    void logCachedSteps(const std::string&, const std::optional<std::string>&, bool) override {}
};

// The split screen: a solution is pushed onto the camera screen's navigation controller.
class PushingSplit final : public norvalix::MainSplitViewControllerDetailDelegate {
public:
    // The navigation controller is taken as a reference to a pointer because the fixture builds
    // this object before any controller exists. The test fills the pointer in later, and it must
    // be set before a solution is shown.
    PushingSplit(norvalix::IApplication& app, platform::NavigationController*& navigation) : app_(app), navigation_(navigation) {}
    // The expression and the navigation controller are given to the new screen before it is
    // pushed, so it has both when it appears. A second call replaces the solution held here.
    void showSolutionWith(const std::string& problem, int origin, bool forceWeb, bool alwaysShowSteps) override {
        solution = std::make_shared<norvalix::SolutionScreen>(app_);
        solution->setSolutionExpression(problem, forceWeb, origin, alwaysShowSteps ? 1 : 0);
        solution->setNavigationControllerForDisplay(navigation_);
        navigation_->pushViewController(solution, false);
    }
    void showLoginPrompt(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void showFailedUserAction() override {}
    void openNotebookWithID(const std::string&) override {}
    bool wasDisplayingInterstitial() const override { return false; }
    // Public so that the test can inspect the screen that was pushed. This is a second owner
    // beside the navigation stack, so teardown has to release it separately.
    std::shared_ptr<norvalix::SolutionScreen> solution;

private:
    norvalix::IApplication& app_;
    platform::NavigationController*& navigation_;
};

// A sheet with the problem printed across its middle, upright (portrait), as a PNG file.
std::string printedProblem(const fs::path& folder) {
    auto canvas = platform::Canvas::begin({720, 1280}, platform::Canvas::Opacity::opaque);
    canvas->setFillColor(platform::Color::rgba(0.95, 0.94, 0.9, 1));
    canvas->fillRect({0, 0, 720, 1280});
    platform::TextLayoutOptions options;
    options.alignment = platform::TextAlignment::center;
    // The box spans 40 to 680 of the 720 across and 600 to 690 of the 1280 down, so the line sits
    // in the middle. The wording need not match kRecognised, because the scripted reply decides
    // what is recognised.
    canvas->drawText("x² − 5x + 6 = 0", {40, 600, 640, 90}, platform::Font::boldSystemFont(60),
                     platform::Color::rgba(0.1, 0.1, 0.1, 1), options);
    const auto file = folder / "printed-problem.png";
    platform::writePNG(canvas->makeImage(), file.string());
    return file.string();
}

nlohmann::json stepsReply() {
    // In these nested braces a list made up only of pairs that begin with a string becomes a JSON
    // object, and other lists become arrays. The steps therefore form an array of two objects.
    return {{"query", kRecognised},
            {"subject", "Algebra"},
            {"topic", "Equations"},
            {"subtopic", "Quadratic equations"},
            {"isFromCache", false},
            {"solution", {{"latex", "x=2,\\:x=3"}, {"known", true}}},
            {"steps", {{{"title", "The problem"}, {"latex", kRecognised}}, {{"title", "Factor"}, {"latex", "(x-2)(x-3)=0"}}}}};
}

class CameraScreenWindowTest : public desktoptests::DesktopWindowTest {
protected:
    // Prepares everything the camera screen depends on before a test creates one: page engine,
    // bundle, network, scripted replies, permission and capture device.
    void SetUp() override {
        DesktopWindowTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the set-up would carry on after the failure.
        if (HasFatalFailure()) return;
        platform::desktop::installWebKitPageEngines();
        // Fixes the language so that the outcome does not depend on the settings of the machine.
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(fs::path(NORVALIX_APP_BUNDLE) / "Resources");
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(standIn, standIn));
        app.setLogger(&logger);
        app.setNoteDataFinder(&finder);
        standIn.reply("POST", "/api/getLatex", ScriptedReply::json({{"success", true}, {"latex", kRecognised}}));
        standIn.reply("POST", "/logCamera", ScriptedReply::text("ok"));
        standIn.reply("POST", "/detailedLog", ScriptedReply::text("ok"));
        standIn.reply("GET", "/pub_api/steps", ScriptedReply::json(stepsReply()));
        // Access counts as already granted, so the camera can start without anyone answering a
        // prompt.
        platform::CameraAuthorization::setScriptForTesting(platform::AuthorizationStatus::authorized, true);
        platform::CaptureDevice::setDevicesForTesting(std::vector{std::make_shared<platform::CaptureDevice>(
            "norvalix.testcamera.back", "Test camera", platform::CaptureDevicePosition::back,
            platform::CaptureDeviceCapabilities::full(),
            platform::FrameSource::imageFiles({printedProblem(folder.path())}, 1280, 720, 15))});
    }
    // Runs even after a failed set-up, hence the null checks. The order matters: the screens leave
    // the navigation stack, the camera stops and its queue drains while the screen still exists,
    // and only then are the owners released.
    void TearDown() override {
        if (navigationController) navigationController->setViewControllers({});
        if (screen && screen->cameraView()) cameradisplaytests::stopAndSettle(*screen->cameraView());
        screen.reset();
        split.solution.reset();
        navigation.reset();
        // These overrides are process-wide and outlive the fixture, so they are withdrawn for the
        // tests that follow, after the screen that used them is gone.
        platform::CaptureDevice::setDevicesForTesting(std::nullopt);
        platform::CameraAuthorization::resetForTesting();
        platform::web::setPageEngineFactory({});
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
        DesktopWindowTest::TearDown();
    }

    // Needs an existing screen. The result is text, which is why the scripts wrap counts and
    // undefined values in String().
    std::string js(const std::string& script) { return screen->inputPreviewWebView()->stringByEvaluatingJavaScriptFromString(script); }

    void savePicture(const std::string& name, const std::string& what) {
        const fs::path file = fs::current_path() / name;
        // Empty means the snapshot has not reported back yet, while false means that writing
        // failed. The two assertions below tell these cases apart.
        std::optional<bool> written;
        desktop->writeSnapshot(file.string(), [&](bool ok) { written = ok; });
        ASSERT_TRUE(waitFor([&] { return written.has_value(); }, 10s));
        ASSERT_TRUE(*written);
        std::cout << what << file.string() << std::endl;
    }

    testsupport::TempDirectory folder;
    testsupport::ServiceStandIn standIn;
    // Declaration order matters from here on. The strategy, finder and split keep references to
    // the application, and members are destroyed in reverse, so it has to come before them.
    testsupport::FakeApplication app;
    QuietLogger logger;
    norvalix::StepsFetchingStrategy strategy{app};
    norvalix::NoteDataFinder finder{app, strategy};
    // Declared ahead of split, which binds a reference to this pointer. The tests set it once they
    // have made the controller.
    platform::NavigationController* navigationController = nullptr;
    PushingSplit split{app, navigationController};
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<norvalix::CameraOCRViewController> screen;
};

TEST_F(CameraScreenWindowTest, APrintedProblemIsRecognisedTypesetAndSolved) {
    screen = std::make_shared<norvalix::CameraOCRViewController>(app);
    screen->setSplitScreenDelegate(&split);
    navigation = std::make_shared<platform::NavigationController>(screen);
    // Must be set before Go is tapped, because PushingSplit pushes the solution through this
    // pointer.
    navigationController = navigation.get();
    window->setRootViewController(navigation);

    // Recognition passes through the camera queue and the network, so its result arrives later.
    // Everything below needs it, hence a fatal assertion.
    ASSERT_TRUE(waitFor([&] { return screen->lastParsedLatex().has_value(); }, 30s)) << "nothing was recognised";
    EXPECT_EQ(screen->lastParsedLatex(), kRecognised);
    EXPECT_FALSE(screen->editButton()->isHidden());
    // At least one, since the camera keeps delivering frames and further uploads may follow.
    ASSERT_GE(standIn.requestCount("/api/getLatex"), 1u);
    const auto upload = standIn.requests("/api/getLatex").front();
    ASSERT_EQ(upload.parts.size(), 1u);
    EXPECT_EQ(upload.parts[0].contentType, "image/jpeg");
    // Decoding shows that the part really holds a JPEG and is not merely labelled as one.
    auto sent = platform::Image::fromJPEG(std::vector<std::uint8_t>(upload.parts[0].bytes.begin(), upload.parts[0].bytes.end()));
    ASSERT_TRUE(sent.has_value());
    EXPECT_LE(sent->pixelWidth(), 800);
    // The page typesets after the text has arrived and reports its progress in data-state. The
    // result is stored first so that a failure message can question the page about what was
    // missing.
    const bool typeset = waitFor([&] { return js("document.getElementById('page').dataset.state") == "typeset"; }, 20s);
    ASSERT_TRUE(typeset) << "state " << js("document.getElementById('page').dataset.state") << " ready "
                         << js("document.readyState") << " putString " << js("typeof putString") << " katex "
                         << js("typeof katex") << " url " << js("location.href");
    EXPECT_NE(js("String(document.querySelectorAll('#formula .katex').length)"), "0");
    // The formula element carries the plain-formula class when its text is shown without
    // typesetting, so the number of KaTeX elements is not the only evidence.
    EXPECT_EQ(js("document.getElementById('formula').classList.contains('plain-formula') ? 'plain' : 'katex'"), "katex");
    EXPECT_EQ(js("document.getElementById('hint').hidden ? 'hidden' : 'shown'"), "hidden");
    // Waits until several camera frames have been drawn, so that the saved picture shows the sheet
    // and not an empty layer.
    ASSERT_TRUE(waitFor([&] { return screen->cameraView()->previewLayer() && screen->cameraView()->previewLayer()->framesShown() > 3; }, 20s));
    savePicture("CameraScreenRecognised.png", "The camera screen with the recognised preview: ");

    // A recognised text with bytes that are no UTF-8: the preview shows it with them replaced, and
    // Go and Edit take exactly that text. (The page's evaluation runs no reply meanwhile.)
    const auto shownSource = "(() => { const f = document.getElementById('formula'); const a = f.querySelector('annotation');"
                             " return a ? a.textContent : f.textContent; })()";
    // The byte FF cannot occur in UTF-8, so it has to come out as the single replacement character
    // U+FFFD, both in the stored expression and in the page.
    screen->handleOCRReply(true, true, std::string("y=2\xff"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(screen->lastParsedLatex(), "y=2\uFFFD");
    // KaTeX keeps the source of a formula in an annotation element beside the drawn glyphs. The
    // script reads that, or the whole text when nothing was typeset.
    EXPECT_EQ(js(shownSource), "y=2\uFFFD");
    // Puts the real formula back, because Go further down takes the last recognised expression.
    screen->handleOCRReply(true, true, std::string(kRecognised), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(js(shownSource), kRecognised);

    // A hostile text: shown as it stands, nothing of it runs or becomes an element.
    screen->updatePreview(kHostile);
    // The checks complement each other: the text matches character for character, no image or
    // script element was created, and neither assignment to window.__ran took place.
    EXPECT_EQ(js("document.getElementById('page').dataset.state"), "text");
    EXPECT_EQ(js("document.getElementById('formula').textContent"), kHostile);
    EXPECT_EQ(js("String(document.querySelectorAll('#formula img, #formula script').length)"), "0");
    EXPECT_EQ(js("String(window.__ran)"), "undefined");
    // Cleared, the hint is back.
    screen->updatePreview("");
    // Only the page is emptied. The recognised expression stays, as the solution below shows.
    EXPECT_EQ(js("document.getElementById('page').dataset.state"), "empty");
    EXPECT_EQ(js("document.getElementById('hint').hidden ? 'hidden' : 'shown'"), "shown");

    // Go: the solution of the recognised problem.
    screen->goTap(nullptr);
    ASSERT_TRUE(split.solution != nullptr);
    ASSERT_TRUE(waitFor([&] { return split.solution->isShareShown(); }, 30s)) << "the solution was not shown";
    EXPECT_EQ(split.solution->currentExpression(), kRecognised);
    // The camera screen chooses the origin and forceWeb, and PushingSplit passes both on
    // unchanged. These checks therefore cover what Go itself hands over.
    EXPECT_EQ(split.solution->solutionOrigin(), 8);
    EXPECT_TRUE(split.solution->forceWeb());
    savePicture("CameraScreenSolution.png", "The solution of the recognised problem: ");
}

TEST_F(CameraScreenWindowTest, ThePreviewPageKeepsToItsBundle) {
    screen = std::make_shared<norvalix::CameraOCRViewController>(app);
    screen->setSplitScreenDelegate(&split);
    navigation = std::make_shared<platform::NavigationController>(screen);
    navigationController = navigation.get();
    window->setRootViewController(navigation);
    // The page's own function marks the end of loading. No recognition is needed here, only a page
    // whose replacement would be noticed.
    ASSERT_TRUE(waitFor([&] { return js("typeof putString") == "function"; }, 20s)) << "the preview page never loaded";
    desktoptests::ForeignPages foreign(norvalix::PreviewPageBridge::editURL);
    // The helper gets a way to run scripts in the preview and the page's own address, which it
    // needs to try leaving the bundle.
    foreign.expectKeptToBundle([&](const std::string& script) { return js(script); }, js("location.href"));
    EXPECT_EQ(js("typeof putString"), "function") << "the preview page was replaced";
    // Edit closes the camera screen, so the edit address must have no effect when another page
    // uses it. One controller left on the stack shows that the screen is still there.
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the other page's Edit closed the camera screen";
}

}  // namespace
