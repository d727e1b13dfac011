// The bars in both layout directions: where the ink of each item of a navigation bar and of a tab
// bar lies when they lay out left to right and right to left (by the application's direction or
// by the bar's own semantic content attribute). Items are drawn in colours of their own so that
// each one can be found in the picture. With NORVALIX_SAMPLE_BARS set to a folder, every picture
// is also saved there, to look at.
#include "RendererPixels.hpp"

#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace platform;
using namespace renderertest;

namespace {

struct DirectionCase {
    const char* name;
    LayoutDirection application;
    SemanticContentAttribute bar;
    bool mirrored;  // whether the bar is expected to lay out right to left
};

const DirectionCase directionCases[] = {
    {"ltr", LayoutDirection::leftToRight, SemanticContentAttribute::unspecified, false},
    {"rtl", LayoutDirection::rightToLeft, SemanticContentAttribute::unspecified, true},
    {"forced-rtl", LayoutDirection::leftToRight, SemanticContentAttribute::forceRightToLeft, true},
    {"forced-ltr", LayoutDirection::rightToLeft, SemanticContentAttribute::forceLeftToRight, false},
};

const Color itemRed = Color::rgba(1, 0, 0);
const Color itemBlue = Color::rgba(0, 0, 1);
const Color barGreen = Color::rgba(0, 0.6, 0);

// A 20-point square, all ink: a bar tints it in the item's colour.
std::shared_ptr<const Image> square() {
    return drawnImage({20, 20}, [](Canvas& c) {
        c.setFillColor(Color::black());
        c.fillRect(Rect{0, 0, 20, 20});
    });
}

// A 20-point image with ink in its left 8 points only: an arrow's point, as far as mirroring goes.
std::shared_ptr<const Image> leftHalf() {
    return drawnImage({20, 20}, [](Canvas& c) {
        c.setFillColor(Color::black());
        c.fillRect(Rect{0, 0, 8, 20});
    });
}

std::shared_ptr<BarButtonItem> imageItem(std::shared_ptr<const Image> image, const Color& tint) {
    auto item = std::make_shared<BarButtonItem>(std::move(image), BarButtonItemStyle::plain, nullptr, "");
    item->setTintColor(tint);
    return item;
}

Image barPicture(const View& bar, const std::string& name) {
    Image image = picture(bar, 2);
    if (const char* folder = std::getenv("NORVALIX_SAMPLE_BARS")) {
        writePNG(image, (std::filesystem::path(folder) / (name + ".png")).string());
    }
    return image;
}

// A navigation controller in the test window whose bar follows the case's direction.
struct NavigationScene {
    explicit NavigationScene(const DirectionCase& c) {
        Application::shared().setUserInterfaceLayoutDirection(c.application);
        root = std::make_shared<ViewController>();
        root->setTitle(std::string("Notebook"));
        navigation = std::make_shared<NavigationController>(root);
        navigation->navigationBar().setSemanticContentAttribute(c.bar);
        ui.show(navigation);
        ui.pump();
    }
    NavigationBar& bar() { return navigation->navigationBar(); }
    double width() { return bar().bounds().width(); }

    uitest::UITestEnvironment ui;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> navigation;
};

// The x where the ink of `colour` begins in the row at `y` of `box` (in points).
double inkStartInRow(const Image& image, const Color& colour, const Rect& box, double y) {
    auto row = inkOfColour(image, colour, Rect{box.minX(), y, box.width(), 0.5}, 0.25);
    return row ? row->minX() : box.maxX();
}
double inkEndInRow(const Image& image, const Color& colour, const Rect& box, double y) {
    auto row = inkOfColour(image, colour, Rect{box.minX(), y, box.width(), 0.5}, 0.25);
    return row ? row->maxX() : box.minX();
}

TEST(RendererBarDirection, TheLeftItemsSitOnTheLeadingSideAndTheRightItemsOnTheTrailingSide) {
    for (const DirectionCase& c : directionCases) {
        SCOPED_TRACE(c.name);
        NavigationScene scene(c);
        scene.root->navigationItem().setLeftBarButtonItem(imageItem(square(), itemRed));
        scene.root->navigationItem().setRightBarButtonItem(imageItem(square(), itemBlue));
        scene.ui.pump();
        Image image = barPicture(scene.bar(), std::string("items-") + c.name);
        const double w = scene.width();
        const Rect all{0, 0, w, 43};
        auto left = inkOfColour(image, itemRed, all);
        auto right = inkOfColour(image, itemBlue, all);
        ASSERT_TRUE(left);
        ASSERT_TRUE(right);
        // Eight points in from the edge, twenty wide.
        EXPECT_NEAR(left->minX(), c.mirrored ? w - 28 : 8, 1);
        EXPECT_NEAR(right->minX(), c.mirrored ? 8 : w - 28, 1);
        EXPECT_NEAR(left->width(), 20, 1);
        EXPECT_NEAR(left->midY(), 22, 1);
        // The title stays centred between them.
        auto title = inkBox(image, at(image, w / 2, 2), Rect{40, 0, w - 80, 43});
        ASSERT_TRUE(title);
        EXPECT_NEAR(title->midX(), w / 2, 2);
    }
}

TEST(RendererBarDirection, TheBackButtonSitsOnTheLeadingSideWithItsChevronPointingThatWay) {
    for (const DirectionCase& c : directionCases) {
        SCOPED_TRACE(c.name);
        NavigationScene scene(c);
        scene.bar().setTintColor(barGreen);
        auto details = std::make_shared<ViewController>();
        details->setTitle(std::string("Steps"));
        scene.navigation->pushViewController(details, false);
        scene.ui.pump();
        ASSERT_TRUE(scene.bar().backButtonTitle());
        Image image = barPicture(scene.bar(), std::string("back-") + c.name);
        const double w = scene.width();
        // The chevron takes the 24 points at the leading edge; the back title ("Notebook") follows.
        const Rect chevronArea = c.mirrored ? Rect{w - 24, 0, 24, 43} : Rect{0, 0, 24, 43};
        const Rect titleArea = c.mirrored ? Rect{w * 2 / 3, 0, w / 3 - 24, 43} : Rect{24, 0, w / 3 - 24, 43};
        auto chevron = inkOfColour(image, barGreen, chevronArea, 0.25);
        auto backTitle = inkOfColour(image, barGreen, titleArea, 0.25);
        ASSERT_TRUE(chevron);
        ASSERT_TRUE(backTitle);
        EXPECT_GT(chevron->height(), 15);
        EXPECT_GT(backTitle->width(), 40);
        EXPECT_TRUE(c.mirrored ? backTitle->maxX() < chevron->minX() : backTitle->minX() > chevron->maxX());
        // The tip is the chevron's middle: the arms reach away from it, towards the title.
        double top = chevron->minY() + 2, middle = chevron->midY();
        if (c.mirrored) {
            EXPECT_GT(inkEndInRow(image, barGreen, *chevron, middle), inkEndInRow(image, barGreen, *chevron, top) + 3)
                << "the tip points right";
        } else {
            EXPECT_LT(inkStartInRow(image, barGreen, *chevron, middle), inkStartInRow(image, barGreen, *chevron, top) - 3)
                << "the tip points left";
        }
        // Nothing of the back button on the trailing side; the title ("Steps") centred.
        EXPECT_FALSE(inkOfColour(image, barGreen, c.mirrored ? Rect{0, 0, w / 3, 43} : Rect{w * 2 / 3, 0, w / 3, 43}, 0.25));
        auto title = inkOfColour(image, Color::black(), Rect{w / 3, 0, w / 3, 43}, 0.4);
        ASSERT_TRUE(title);
        EXPECT_NEAR(title->midX(), w / 2, 2);
    }
}

TEST(RendererBarDirection, CustomViewsOfTheItemsArePlacedFromTheirSidesEdges) {
    for (const DirectionCase& c : directionCases) {
        SCOPED_TRACE(c.name);
        NavigationScene scene(c);
        auto first = std::make_shared<View>(Rect{0, 0, 30, 30});
        auto second = std::make_shared<View>(Rect{0, 0, 24, 30});
        auto trailing = std::make_shared<View>(Rect{0, 0, 40, 30});
        first->setBackgroundColor(itemRed);
        second->setBackgroundColor(barGreen);
        trailing->setBackgroundColor(itemBlue);
        scene.root->navigationItem().setLeftBarButtonItems(
            {std::make_shared<BarButtonItem>(first), std::make_shared<BarButtonItem>(second)});
        scene.root->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(trailing));
        scene.ui.pump();
        const double w = scene.width();
        // The first left item at the leading edge, the next one further in.
        EXPECT_EQ(first->frame(), (Rect{c.mirrored ? w - 38 : 8, 7, 30, 30}));
        EXPECT_EQ(second->frame(), (Rect{c.mirrored ? w - 70 : 46, 7, 24, 30}));
        EXPECT_EQ(trailing->frame(), (Rect{c.mirrored ? 8 : w - 48, 7, 40, 30}));
        Image image = barPicture(scene.bar(), std::string("custom-") + c.name);
        auto drawn = inkOfColour(image, itemRed, Rect{0, 0, w, 43});
        ASSERT_TRUE(drawn);
        EXPECT_EQ(*drawn, first->frame());
    }
}

// The bar moves its items but draws their images as they are: an arrow that must turn round
// comes mirrored (upMirrored) from the screen that knows it is an arrow.
TEST(RendererBarDirection, ItemImagesMoveButAreNotMirroredByTheBar) {
    for (const DirectionCase& c : directionCases) {
        SCOPED_TRACE(c.name);
        NavigationScene scene(c);
        auto turned = std::make_shared<const Image>(leftHalf()->withOrientation(ImageOrientation::upMirrored));
        scene.root->navigationItem().setLeftBarButtonItem(imageItem(turned, itemRed));
        scene.root->navigationItem().setRightBarButtonItem(imageItem(leftHalf(), itemBlue));
        scene.ui.pump();
        Image image = barPicture(scene.bar(), std::string("images-") + c.name);
        const double w = scene.width();
        auto mirrored = inkOfColour(image, itemRed, Rect{0, 0, w, 43});
        auto plain = inkOfColour(image, itemBlue, Rect{0, 0, w, 43});
        ASSERT_TRUE(mirrored);
        ASSERT_TRUE(plain);
        // The items' slots: 20 points at 8 from their edges; the ink is 8 points of it.
        const double leftSlot = c.mirrored ? w - 28 : 8, rightSlot = c.mirrored ? 8 : w - 28;
        EXPECT_NEAR(mirrored->minX(), leftSlot + 12, 1);
        EXPECT_NEAR(plain->minX(), rightSlot, 1);
        EXPECT_NEAR(plain->width(), 8, 1);
    }
}

TEST(RendererBarDirection, AToolbarsItemsRunFromItsLeadingEdge) {
    for (const DirectionCase& c : directionCases) {
        SCOPED_TRACE(c.name);
        uitest::UITestEnvironment ui;
        Application::shared().setUserInterfaceLayoutDirection(c.application);
        auto bar = std::make_shared<Toolbar>(Rect{0, 0, 320, 44});
        bar->setSemanticContentAttribute(c.bar);
        bar->setItems({imageItem(square(), itemRed), std::make_shared<BarButtonItem>(BarButtonSystemItem::flexibleSpace, nullptr, ""),
                       imageItem(square(), itemBlue)});
        Image image = barPicture(*bar, std::string("toolbar-") + c.name);
        auto first = inkOfColour(image, itemRed, Rect{0, 1, 320, 43});
        auto last = inkOfColour(image, itemBlue, Rect{0, 1, 320, 43});
        ASSERT_TRUE(first);
        ASSERT_TRUE(last);
        // Twelve points in from the edges.
        EXPECT_NEAR(first->minX(), c.mirrored ? 320 - 32 : 12, 1);
        EXPECT_NEAR(last->minX(), c.mirrored ? 12 : 320 - 32, 1);
    }
}

// A tab controller of three tabs, the first selected (in green), the second with a badge.
struct TabScene {
    TabScene(const DirectionCase& c, double itemWidth) {
        Application::shared().setUserInterfaceLayoutDirection(c.application);
        tabs = std::make_shared<TabBarController>();
        std::vector<std::shared_ptr<ViewController>> screens;
        for (const char* title : {"Solve", "Notebook", "Settings"}) {
            auto screen = std::make_shared<ViewController>();
            screen->tabBarItem().setTitle(title);
            screen->tabBarItem().setImage(square());
            screens.push_back(screen);
        }
        screens[1]->tabBarItem().setBadgeValue(std::string("3"));
        tabs->setViewControllers(screens);
        tabs->tabBar().setSemanticContentAttribute(c.bar);
        tabs->tabBar().setTintColor(barGreen);
        tabs->tabBar().setItemWidth(itemWidth);
        ui.show(tabs);
        ui.pump();
    }
    uitest::UITestEnvironment ui;
    std::shared_ptr<TabBarController> tabs;
};

TEST(RendererBarDirection, TheTabBarsFirstItemIsAtTheLeadingEdge) {
    const Color badgeRed = Color::rgba(1, 0.23, 0.19);
    for (const DirectionCase& c : directionCases) {
        for (double itemWidth : {0.0, 80.0}) {
            SCOPED_TRACE(std::string(c.name) + (itemWidth > 0 ? " fixed width" : " shares"));
            TabScene scene(c, itemWidth);
            TabBar& bar = scene.tabs->tabBar();
            const double w = bar.bounds().width();
            const double slot = itemWidth > 0 ? itemWidth : w / 3;
            const double start = itemWidth > 0 ? (w - 3 * itemWidth) / 2 : 0;
            for (std::size_t i = 0; i < 3; ++i) {
                double x = start + slot * double(c.mirrored ? 2 - i : i);
                EXPECT_EQ(bar.itemFrame(i), (Rect{x, 0, slot, 49})) << i;
            }
            Image image = barPicture(bar, std::string("tabs-") + c.name + (itemWidth > 0 ? "-fixed" : ""));
            // The selected first item's image, in the tint, in the middle of its frame.
            auto selected = inkOfColour(image, barGreen, Rect{0, 0, w, 49}, 0.2);
            ASSERT_TRUE(selected);
            EXPECT_TRUE(contains(bar.itemFrame(0), *selected));
            EXPECT_NEAR(selected->midX(), bar.itemFrame(0).midX(), 1);
            // The badge at the second item's image's top trailing corner.
            auto badge = inkOfColour(image, badgeRed, Rect{0, 0, w, 49});
            ASSERT_TRUE(badge);
            const double imageMid = bar.itemFrame(1).midX();
            if (c.mirrored) {
                EXPECT_LT(badge->midX(), imageMid - 6);
            } else {
                EXPECT_GT(badge->midX(), imageMid + 6);
            }
            EXPECT_LT(badge->minY(), 6);
        }
    }
}

}  // namespace
