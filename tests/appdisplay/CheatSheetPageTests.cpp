// The cheat-sheet tab with its real pages in WebKit, under the test display: the page is shown
// once it reports ready, every formula is typeset with ink where it stands, the redraw call of
// the screen is answered, and the Hebrew page is laid out right to left with its formulas left to
// right. Then the settings menu beside it. One test, so that the pages load once each; the
// pictures are kept where NORVALIX_PICTURES_DIR says.
#include "Classes/CheatSheets/CheatSheetPageBridge.hpp"
#include "Classes/CheatSheets/CheatSheetViewController.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"

#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/PageEngine.hpp"

#include "appdisplay/AppPageTest.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"
#include "platform/desktop/ForeignPages.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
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

class CheatSheetPageTest : public apppagetests::AppPageTest {
protected:
    CheatSheetPageTest() : AppPageTest("Norvalix cheat sheet test") {}

    void SetUp() override {
        AppPageTest::SetUp();
        if (HasFatalFailure()) return;
        app.setAppInfo("Norvalix", "1.0", "1");
        standIn.reply("POST", "/detailedLog", ScriptedReply::text("ok"));
        navigation->navigationBar().setTranslucent(false);  // as the app's bar, so the topic bar shows below it
        showInWindow(navigation);
    }

    void TearDown() override {
        releaseScreens();
        screen.reset();
        AppPageTest::TearDown();
    }

    // The value of `script` in the page (null after a failure, which is reported).
    nlohmann::json js(const std::string& script) { return apppagetests::evaluate(*screen->webView(), script); }

    bool shown() {
        return desktoptests::waitFor([&] { return !screen->webView()->isHidden(); }, std::chrono::seconds(20));
    }

    // Checks that every formula of the page shown is typeset and that the first one has ink.
    void expectTypeset(const std::string& page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(js("document.getElementById('sheet').dataset.state"), "ready");
        const int formulas = js("document.querySelectorAll('.mathquill-embedded-latex').length").get<int>();
        EXPECT_GE(formulas, 12) << "a sheet holds the formulas of its topic";
        EXPECT_EQ(js("document.querySelectorAll('.mathquill-embedded-latex > .katex, .mathquill-embedded-latex > .katex-display').length"),
                  formulas);
        EXPECT_EQ(js("document.querySelectorAll('.plain-formula').length"), 0) << "KaTeX could not read a formula";
        EXPECT_EQ(js("document.querySelectorAll('[data-text]:empty').length"), 0) << "a text is missing";

        const auto picture = apppagetests::pictureOfElement(*screen->webView(), ".mathquill-embedded-latex .katex");
        ASSERT_TRUE(picture.has_value());
        EXPECT_GT(apppagetests::inkPixels(*picture), picture->pixelWidth() * picture->pixelHeight() / 40)
            << "no formula ink in its box";
    }

    std::shared_ptr<norvalix::CheatSheetViewController> screen;
};

TEST_F(CheatSheetPageTest, SheetsAreTypesetInTheirLanguageAndHebrewRunsRightToLeft) {
    screen = std::make_shared<norvalix::CheatSheetViewController>(app);
    navigation->pushViewController(screen, false);
    ASSERT_TRUE(shown()) << "the Algebra page never reported ready";
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());
    expectTypeset("Algebra en");
    EXPECT_EQ(js("document.documentElement.dir"), "ltr");
    EXPECT_EQ(js("document.querySelector('h1').textContent"), "Algebra");
    EXPECT_EQ(js("location.protocol"), "file:") << "the ready route navigated the page away";

    // The screen's redraw call is answered: the formulas are typeset again, none lost.
    const nlohmann::json before = js("document.querySelectorAll('.katex').length");
    js(norvalix::CheatSheetPageBridge::redraw() + "; 0");
    EXPECT_EQ(js("document.querySelectorAll('.katex').length"), before);
    EXPECT_EQ(js("document.querySelectorAll('.plain-formula').length"), 0);
    keepPicture("cheat-sheet-algebra-en.png");

    // Hebrew: the chooser picks trigonometry, which comes laid out right to left.
    platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"he"});
    screen->showTopicSelect();
    auto* chooser = dynamic_cast<platform::AlertController*>(screen->presentedViewController());
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(chooser->userTapAction("טריגונומטריה"));
    EXPECT_EQ(screen->selectedCheatSheet(), 4u);
    EXPECT_TRUE(screen->webView()->isHidden()) << "hidden until the new page is ready";
    ASSERT_TRUE(shown()) << "the Trigonometry page never reported ready";
    ASSERT_TRUE(desktoptests::waitFor([&] { return js("document.documentElement.lang") == "he"; }));
    EXPECT_EQ(screen->spinnerSelect()->text(), "טריגונומטריה");
    expectTypeset("Trigonometry he");
    EXPECT_EQ(js("document.documentElement.dir"), "rtl");
    EXPECT_EQ(js("document.querySelector('h1').textContent"), "טריגונומטריה");
    EXPECT_EQ(js("getComputedStyle(document.querySelector('h2')).direction"), "rtl");
    EXPECT_EQ(js("getComputedStyle(document.querySelector('.mathquill-embedded-latex')).direction"), "ltr")
        << "formulas read left to right in every language";
    // The heading stands at the right edge of the page.
    EXPECT_EQ(js("(() => { const h = document.querySelector('h2'), r = document.createRange();"
                 " r.selectNodeContents(h); const t = r.getBoundingClientRect(), b = h.getBoundingClientRect();"
                 " return (b.right - t.right) < (t.left - b.left); })()"),
              true);
    keepPicture("cheat-sheet-trigonometry-he.png");

    // The settings menu beside them, in English.
    platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
    auto menu = std::make_shared<norvalix::MainSettingsViewController>(app);
    navigation->pushViewController(menu, false);
    ASSERT_TRUE(desktoptests::waitFor([&] { return menu->isViewLoaded() && menu->view()->window() != nullptr; }));
    EXPECT_EQ(menu->rows().size(), 6u);
    keepPicture("settings-menu.png");
}

TEST_F(CheatSheetPageTest, ThePageKeepsToItsBundle) {
    screen = std::make_shared<norvalix::CheatSheetViewController>(app);
    navigation->pushViewController(screen, false);
    ASSERT_TRUE(shown()) << "the Algebra page never reported ready";
    desktoptests::ForeignPages foreign{std::string(norvalix::CheatSheetPageBridge::readyURL)};
    foreign.expectKeptToBundle([&](const std::string& script) { return apppagetests::textOf(js(script)); },
                               apppagetests::textOf(js("location.href")));
    EXPECT_EQ(js("document.querySelector('h1').textContent"), "Algebra");
}

TEST_F(CheatSheetPageTest, ThePageLoadsFromABundleUnderAFolderNamedLikeItsRoute) {
    useBundleCopyUnder({"srv", "ready-builds"});
    screen = std::make_shared<norvalix::CheatSheetViewController>(app);
    navigation->pushViewController(screen, false);
    ASSERT_TRUE(shown()) << "the Algebra page never reported ready";
    ASSERT_EQ(js("location.protocol"), "file:") << "the page's own file was taken for a route";
    EXPECT_NE(apppagetests::textOf(js("location.href")).find("/srv/ready-builds/"), std::string::npos);
    expectTypeset("Algebra en");
}

}  // namespace
