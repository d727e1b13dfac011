// The full-page picture of a real solution page in WebKit, under the test display: a page of
// several screen heights is pictured piece by piece and stitched under the banner, with its top
// and its bottom steps in the picture, and the page is back at the top afterwards.
#include "Classes/Solution/FullPageScreenshot.hpp"

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/tasks/Task.hpp"

#include "appdisplay/SolutionScreenPageTest.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace {

// A reply of many steps: the page is several screens high.
nlohmann::json longReply() {
    nlohmann::json steps = nlohmann::json::array();
    for (int i = 0; i < 24; ++i) {
        steps.push_back({{"title", "Step " + std::to_string(i + 1)},
                         {"latex", "\\frac{x^{" + std::to_string(i + 2) + "}}{" + std::to_string(i + 3) + "}=y"}});
    }
    return {{"query", "x^2=4"}, {"solution", {{"latex", "x=2"}, {"known", true}}}, {"steps", steps}};
}

class FullPageScreenshotPageTest : public apppagetests::SolutionScreenPageTest {
protected:
    FullPageScreenshotPageTest() : SolutionScreenPageTest("Norvalix full-page picture test", longReply()) {}

    // Dark pixels in the band of the picture from `top` to `top + height` points.
    static int inkIn(const platform::Image& picture, double top, double height) {
        int ink = 0;
        const int from = static_cast<int>(top * picture.scale());
        const int to = std::min(picture.pixelHeight(), static_cast<int>((top + height) * picture.scale()));
        for (int y = std::max(0, from); y < to; ++y) {
            for (int x = 0; x < picture.pixelWidth(); ++x) {
                const auto c = picture.pixel(x, y);
                if (c.alpha > 0.5 && c.red + c.green + c.blue < 1.5) ++ink;
            }
        }
        return ink;
    }
};

TEST_F(FullPageScreenshotPageTest, ALongPageIsStitchedWithItsTopAndBottomUnderTheBanner) {
    showSolution("x^2=4");
    ASSERT_TRUE(rendered()) << "the page never got its steps";
    auto& webview = *screen->webview();
    const double viewHeight = webview.frame().size.height;
    ASSERT_TRUE(desktoptests::waitFor([&] { return webview.scrollView().contentSize().height > 2.5 * viewHeight; }))
        << "the page is not several screens high: " << webview.scrollView().contentSize().height;
    const double contentHeight = webview.scrollView().contentSize().height;

    // Where the first and the last step's formulas are in the page.
    const auto boxOf = [&](const std::string& selector) {
        const auto box = js("(() => { const r = document.querySelector(\"" + selector +
                            "\").getBoundingClientRect(); return [r.top + window.scrollY, r.height]; })()");
        return std::pair<double, double>{box.at(0).get<double>(), box.at(1).get<double>()};
    };
    const auto first = boxOf("li.step:first-child .step-body .katex");
    const auto last = boxOf("li.step:last-child .step-title");
    // The filled "Check" button lies in the page's last, shorter piece.
    const auto check = js("(() => { const r = document.getElementById('verify-button').getBoundingClientRect();"
                          " return [r.left + 5, r.top + window.scrollY + r.height / 2]; })()");
    const platform::Point checkCentre{check.at(0).get<double>(), check.at(1).get<double>()};
    ASSERT_LT(checkCentre.y, contentHeight - norvalix::FullPageScreenshot::canvasShortfall)
        << "the button lies in the part the picture leaves out";
    ASSERT_GT(checkCentre.y, std::floor(contentHeight / viewHeight) * viewHeight)
        << "the button is not in the last piece";

    std::optional<platform::Image> picture;
    std::optional<platform::Error> failure;
    std::atomic<bool> finished{false};
    norvalix::takeFullPageScreenshot(webview).continueWith(
        [&](const platform::Task<platform::Image>& task) {
            if (task.result() != nullptr) picture = *task.result();
            failure = task.error();
            finished = true;
        },
        platform::immediateExecutor());
    ASSERT_TRUE(desktoptests::waitFor([&] { return finished.load(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(picture.has_value()) << (failure ? failure->description() : "no picture");

    EXPECT_NEAR(picture->size().width, webview.frame().size.width, 0.5);
    // The page's height less 5 points; the reported height moves by a few points while the page
    // scrolls and its late fonts arrive.
    EXPECT_NEAR(picture->size().height, contentHeight - 5, 4.0);
    const auto banner = picture->pixel(3, 3);
    EXPECT_NEAR(banner.red, 1.0, 0.02);
    EXPECT_NEAR(banner.green, 35.0 / 255, 0.02);
    EXPECT_NEAR(banner.blue, 65.0 / 255, 0.02);
    const double bannerHeight = norvalix::FullPageScreenshot::bannerHeight;
    EXPECT_GT(inkIn(*picture, bannerHeight + first.first, first.second), 20) << "the first step is not in the picture";
    EXPECT_GT(inkIn(*picture, bannerHeight + last.first, last.second), 20) << "the last step is not in the picture";
    // The button's colour where the button is: the last piece shows the end of the page.
    const auto button = picture->pixel(static_cast<int>(checkCentre.x * picture->scale()),
                                       static_cast<int>((bannerHeight + checkCentre.y) * picture->scale()));
    EXPECT_NEAR(button.red, 0xde / 255.0, 0.05);
    EXPECT_NEAR(button.green, 0x27 / 255.0, 0.05);
    EXPECT_NEAR(button.blue, 0x45 / 255.0, 0.05);
    // The logo's white lies in the banner.
    int white = 0;
    for (int x = 0; x < picture->pixelWidth(); ++x) {
        const auto c = picture->pixel(x, static_cast<int>(27 * picture->scale()));
        if (c.red > 0.9 && c.green > 0.9 && c.blue > 0.9) ++white;
    }
    EXPECT_GT(white, 10) << "no logo in the banner";

    ASSERT_TRUE(desktoptests::waitFor([&] { return js("window.scrollY") == 0; })) << "the page is not back at the top";

    // Kept where NORVALIX_PICTURES_DIR says, for looking at it.
    if (const char* keep = std::getenv("NORVALIX_PICTURES_DIR")) {
        if (auto png = picture->pngData()) {
            std::ofstream((std::filesystem::path(keep) / "solution-full-page.png").string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
    }
}

}  // namespace
