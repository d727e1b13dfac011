// The examples row in both layout directions: the example on the leading side and Go on the
// trailing side, so that a right-to-left row has Go at the left and the example's text against
// the right edge. The row is laid out at a width other than its
// nib's, as a table gives it. With NORVALIX_SAMPLE_ROWS set to a folder, the pictures of the rows
// are saved there, to look at.
#include "Classes/Input/ExamplesCell.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using platform::LayoutDirection;
using platform::Rect;

// The box of the pixels of `image` (at scale 1) inside `area` that are darker than `limit`.
std::optional<Rect> darkInk(const platform::Image& image, const Rect& area, double limit = 0.5) {
    int minX = int(area.maxX()), maxX = -1;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
        for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
            platform::Color c = image.pixel(x, y);
            if (c.alpha < 0.5 || c.red > limit || c.green > limit || c.blue > limit) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
    }
    if (maxX < 0) return std::nullopt;
    return Rect{double(minX), area.minY(), double(maxX + 1 - minX), area.height()};
}

TEST(ExamplesCell, TheRowMirrorsRightToLeft) {
    struct Case {
        const char* name;
        LayoutDirection direction;
        const char* nib;
        double height;
    };
    const Case cases[] = {
        {"ltr", LayoutDirection::leftToRight, norvalix::ExamplesCell::nibName, 64},
        {"rtl", LayoutDirection::rightToLeft, norvalix::ExamplesCell::nibName, 64},
        {"rtl-matrix", LayoutDirection::rightToLeft, norvalix::ExamplesCell::matrixNibName, 120},
    };
    constexpr double width = 320;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::uitest::UITestEnvironment ui;
        platform::Application::shared().setUserInterfaceLayoutDirection(c.direction);
        const bool rtl = c.direction == LayoutDirection::rightToLeft;
        auto cell = norvalix::ExamplesCell::fromNib(c.nib);
        cell->setFrame(Rect{0, 0, width, c.height});
        cell->setBackgroundColor(platform::Color::white(1));
        cell->exampleLabel()->setText("x^2-5x+6=0");
        cell->layoutIfNeeded();

        // Go: 56 by 32, 16 from the trailing edge, centred top to bottom.
        const Rect go = cell->goButton()->convertRectTo(cell->goButton()->bounds(), cell.get());
        EXPECT_EQ(go, (Rect{rtl ? 16 : width - 16 - 56, (c.height - 32) / 2, 56, 32}));
        // The example: from 16 at the leading edge to 8 before Go.
        const Rect example{rtl ? 16.0 + 56 + 8 : 16.0, 8, width - 32 - 56 - 8, c.height - 16};
        EXPECT_EQ(cell->exampleImage()->convertRectTo(cell->exampleImage()->bounds(), cell.get()), example);
        EXPECT_EQ(cell->exampleLabel()->convertRectTo(cell->exampleLabel()->bounds(), cell.get()), example);
        EXPECT_EQ(cell->exampleLabel()->textAlignment(),
                  rtl ? platform::TextAlignment::right : platform::TextAlignment::left);

        auto image = platform::snapshot(*cell, 1);
        ASSERT_TRUE(image);
        if (const char* folder = std::getenv("NORVALIX_SAMPLE_ROWS")) {
            platform::writePNG(*image, (std::filesystem::path(folder) / (std::string(c.name) + ".png")).string());
        }
        // The text's ink against the leading edge of its frame.
        auto text = darkInk(*image, example);
        ASSERT_TRUE(text);
        if (rtl) {
            EXPECT_NEAR(text->maxX(), example.maxX(), 3);
            EXPECT_GT(text->minX(), example.minX() + 40);
        } else {
            EXPECT_NEAR(text->minX(), example.minX(), 3);
            EXPECT_LT(text->maxX(), example.maxX() - 40);
        }
        // Go's red where its frame says.
        platform::Color red = image->pixel(int(go.midX()), int(go.minY() + 3));
        EXPECT_GT(red.red, 0.8);
        EXPECT_LT(red.green, 0.3);
    }
}

}  // namespace
