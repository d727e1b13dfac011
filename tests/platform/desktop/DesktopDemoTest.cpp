// The demo: a small screen in the desktop window (a navigation bar with a title, a label, a
// button, and a web view whose local page typesets a formula with KaTeX), saved as the window's
// picture in the build folder (its path is printed), and checked for ink where a person would
// see it.
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/web/WebView.hpp"

#include "support/TempDirectory.hpp"

#include "DesktopWindowTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>

namespace {

using namespace std::chrono_literals;
using desktoptests::waitFor;
using platform::Color;
using platform::Rect;

namespace fs = std::filesystem;

// Builds a whole screen in a real desktop window and judges it from the picture of that window.
// The test copies a page and KaTeX into a temporary folder, loads the page through the WebKit
// engine, and waits until the page's script reports that it is ready. It then clicks the button,
// saves a snapshot and counts the pixels that stand out from the expected background in each
// view's area. The order matters: the snapshot is taken after the page is ready and the click has
// arrived, so the picture shows the finished screen.
constexpr const char* katexFolder = "/usr/share/javascript/katex";

fs::path pagesFolder() { return NORVALIX_DESKTOP_TEST_PAGES; }

// GLib returns a newly allocated string, which is copied before it is freed. It returns null when
// it cannot convert the path, for instance a relative one. The result is then empty, and `g_free`
// accepts the null.
std::string fileURL(const fs::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

// Pixels of `picture` inside `rect` (points) that differ clearly from `background`.
int inkIn(const platform::Image& picture, Rect rect, Color background) {
    // The rectangle is in points and the picture in pixels. At a scale of 2, a rectangle from y 10
    // to 20 covers rows 20 to 39, since the far edge is excluded. Nothing is clamped, so the
    // rectangle has to lie inside the picture.
    const double s = picture.scale();
    int ink = 0;
    for (int y = int(rect.minY() * s); y < int(rect.maxY() * s); ++y) {
        for (int x = int(rect.minX() * s); x < int(rect.maxX() * s); ++x) {
            Color c = picture.pixel(x, y);
            // The channel differences are added up, so black on white gives 3 and mid grey 1.5,
            // while a light grey of 0.9 gives 0.3 and is not counted. This keeps faint edge
            // smoothing out of the count.
            if (std::abs(c.red - background.red) + std::abs(c.green - background.green) + std::abs(c.blue - background.blue) > 0.6) ++ink;
        }
    }
    return ink;
}

class DesktopDemo : public desktoptests::DesktopWindowTest {
protected:
    void TearDown() override {
        // The test installs the WebKit engines through this factory. Setting an empty one keeps
        // them from carrying over into later tests in the same process.
        platform::web::setPageEngineFactory({});
        DesktopWindowTest::TearDown();
    }
};

TEST_F(DesktopDemo, AScreenWithATypesetFormulaLooksAsAPersonExpects) {
    ASSERT_TRUE(fs::exists(fs::path(katexFolder) / "katex.min.js")) << "libjs-katex is missing (scripts/install-deps)";
    // The page's folder, as the app's bundle holds a page: the page with KaTeX beside it.
    testsupport::TempDirectory folder;
    fs::copy_file(pagesFolder() / "DesktopDemo.html", folder / "DesktopDemo.html");
    fs::create_directories(folder / "katex");
    for (const char* name : {"katex.min.js", "katex.min.css"}) fs::copy_file(fs::path(katexFolder) / name, folder / "katex" / name);
    // KaTeX's stylesheet refers to its fonts by relative path, so the folder has to stand beside
    // the stylesheet.
    fs::copy(fs::path(katexFolder) / "fonts", folder / "katex" / "fonts", fs::copy_options::recursive);

    // This comes before the web view is made further down, so that the view gets a WebKit engine.
    platform::desktop::installWebKitPageEngines();
    auto screen = std::make_shared<platform::ViewController>();
    screen->setTitle("Formula");
    screen->view()->setBackgroundColor(Color::white(1));
    auto label = std::make_shared<platform::Label>(Rect{20, 84, 350, 28});
    label->setText("The roots of a quadratic:");
    label->setFont(platform::Font::systemFont(17));
    label->setTextColor(Color::black());
    auto web = std::make_shared<platform::WebView>(Rect{20, 124, 350, 180}, platform::WebViewConfiguration{});
    auto button = std::make_shared<platform::Button>(Rect{20, 324, 350, 48});
    button->setTitle("Show steps", platform::ControlState::normal);
    button->setTitleColor(Color::white(1), platform::ControlState::normal);
    button->setBackgroundColor(Color::rgba(0, 122 / 255.0, 1));
    button->setCornerRadius(10);
    int taps = 0;
    button->addHandler(platform::ControlEvents::touchUpInside, [&](platform::Control&) { ++taps; });
    screen->view()->addSubview(label);
    screen->view()->addSubview(web);
    screen->view()->addSubview(button);
    auto navigation = std::make_shared<platform::NavigationController>(screen);
    window->setRootViewController(navigation);

    // The second URL is the folder that holds both the page and its copy of KaTeX, so the page can
    // load the script, stylesheet and fonts next to it.
    web->loadFileURL(fileURL(folder / "DesktopDemo.html"), fileURL(folder.path()));
    bool ready = false;
    // The predicate is polled again and again. It waits for loading to end, then asks the page,
    // and asks again on a later turn if the answer was not yet true.
    ASSERT_TRUE(waitFor([&] {
        if (ready) return true;
        if (web->isLoading()) return false;
        bool answered = false;
        // Comparing with `=== true` gives false while the flag is still undefined, so asking too
        // early is no error.
        web->evaluateJavaScript("window.demoReady === true", [&](std::optional<nlohmann::json> value, std::optional<platform::Error>) {
            ready = value && *value == true;
            answered = true;
        });
        // The answer arrives through the same main loop, so the loop is run here for up to two
        // seconds. Without that, `ready` would be read before the callback had set it.
        return waitFor([&] { return answered; }, 2s) && ready;
    }, 15s)) << "the formula was never typeset";

    // The button works in the window as it looks.
    ASSERT_TRUE(click({195, 348}));
    // The click was at the centre of the button's frame: x 20 + 350 / 2 = 195 and y 324 + 48 / 2 =
    // 348. It arrives through the loop, so the count is waited for.
    ASSERT_TRUE(waitFor([&] { return taps == 1; }, 5s));

    const fs::path saved = fs::current_path() / "DesktopDemo.png";
    // An optional tells "not finished yet" apart from "finished but failed", which a plain flag
    // could not do.
    std::optional<bool> written;
    desktop->writeSnapshot(saved.string(), [&](bool ok) { written = ok; });
    ASSERT_TRUE(waitFor([&] { return written.has_value(); }, 10s));
    ASSERT_TRUE(*written);
    std::cout << "The demo's window picture: " << saved.string() << std::endl;
    std::ifstream file(saved, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // With the screen's scale the picture reports its size in points, so it can be compared with
    // the 390 by 844 window.
    auto picture = platform::Image::fromPNG(bytes, platform::Screen::main().scale());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (platform::Size{390, 844}));

    // With a null target the rectangles are converted to window coordinates, which is what the
    // picture shows.
    Rect labelInWindow = label->convertRectTo(label->bounds(), nullptr);
    Rect webInWindow = web->convertRectTo(web->bounds(), nullptr);
    Rect buttonInWindow = button->convertRectTo(button->bounds(), nullptr);
    Rect bar = navigation->navigationBar().convertRectTo(navigation->navigationBar().bounds(), nullptr);
    EXPECT_GT(inkIn(*picture, labelInWindow, Color::white(1)), 100) << "the label's text";
    // The background is the page's pale tint and not white. White differs from it by 24 / 255,
    // about 0.09, far below the limit of 0.6, so neither of them counts as ink.
    EXPECT_GT(inkIn(*picture, webInWindow, Color::rgba(0xf4 / 255.0, 0xf6 / 255.0, 0xfb / 255.0)), 300) << "the formula";
    // The web view ends at y 304, so this strip runs from 306 to 316 and stays clear of the
    // button, which starts at 324.
    EXPECT_EQ(inkIn(*picture, {webInWindow.minX(), webInWindow.maxY() + 2, webInWindow.width(), 10}, Color::white(1)), 0)
        << "nothing of the page below the web view";
    EXPECT_GT(inkIn(*picture, bar, Color::white(1)), 0) << "the title in the bar";
    // The sample is taken six pixels in from the left edge at mid height. The rounded corners do
    // not reach that height, and the centred title lies further right, so it shows the plain fill.
    Color buttonMiddle = picture->pixel(int(buttonInWindow.minX() * picture->scale() + 6), int(buttonInWindow.midY() * picture->scale()));
    EXPECT_EQ(buttonMiddle, Color::rgba(0, 122 / 255.0, 1)) << "the button's colour";
}

}  // namespace
