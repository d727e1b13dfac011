// A whole phone screen drawn by the renderer: tabs around a navigation stack whose screen holds
// labels, buttons, a field, an image and a table of rows. The checks read where the ink of the
// bars and rows lies. With NORVALIX_SAMPLE_SCREEN set to a file path, the picture is also saved
// there as a PNG, to look at.
#include "RendererPixels.hpp"

#include "platform/graphics/Canvas.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;
using namespace renderertest;

namespace {

// The filled circle spans 2 to 23 in the 25-point image, so its middle is solid ink. The tab bar
// tests sample a point there and read the tint straight from it.
std::shared_ptr<const Image> circleIcon() {
    return drawnImage({25, 25}, [](Canvas& c) {
        c.setFillColor(Color::black());
        c.fillPath(Path::ellipse(Rect{2, 2, 21, 21}));
    });
}

// Only the outline is drawn: a 2.5-point line centred on the edge from 3 to 22 covers 1.75 to
// 23.25 and leaves the middle transparent. A sample in the middle therefore shows the bar's
// background, which tells this icon apart from the circle.
std::shared_ptr<const Image> squareIcon() {
    return drawnImage({25, 25}, [](Canvas& c) {
        c.setStrokeColor(Color::black());
        c.setLineWidth(2.5);
        c.strokePath(Path::roundedRect(Rect{3, 3, 19, 19}, 4));
    });
}

std::shared_ptr<const Image> photo() {
    return drawnImage({160, 100}, [](Canvas& c) {
        c.setFillColor(*Color::fromHex("#87CEEB"));
        c.fillRect(Rect{0, 0, 160, 100});
        c.setFillColor(*Color::fromHex("#FFD54F"));
        c.fillPath(Path::ellipse(Rect{110, 14, 30, 30}));
        c.setFillColor(*Color::fromHex("#2E7D32"));
        c.fillPath(Path().moveTo({0, 100}).lineTo({55, 45}).lineTo({105, 100}).close());
        c.setFillColor(*Color::fromHex("#43A047"));
        c.fillPath(Path().moveTo({60, 100}).lineTo({115, 55}).lineTo({160, 90}).lineTo({160, 100}).close());
    });
}

class NotesSource : public TableViewDataSource {
public:
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return rows.size(); }
    std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, IndexPath p) override {
        // The identifier has to match the one registered in viewDidLoad, whose subtitle style
        // supplies the second label. Both texts and the accessory are set on every call, so a cell
        // that comes back from reuse keeps nothing of the row it showed before.
        auto cell = table.dequeueReusableCell("note", p);
        cell->textLabel()->setText(rows[p.row].first);
        cell->detailTextLabel()->setText(rows[p.row].second);
        cell->setAccessoryType(TableViewCellAccessoryType::disclosureIndicator);
        return cell;
    }
    // Three rows of 56 points fill the table's height of 168 exactly, so all of them can be
    // visible without scrolling. Adding a row means enlarging the table's frame too if the row
    // test is to cover it.
    std::vector<std::pair<std::string, std::string>> rows{
        {"x^2 - 5x + 6 = 0", "Algebra"}, {"\u222B sin(x) dx", "Integrals"}, {"lim x\u21920 sin(x)/x", "Limits"}};
};

class SampleScreen : public ViewController {
public:
    void viewDidLoad() override {
        View& root = *view();
        root.setBackgroundColor(Color::rgba(0.94, 0.94, 0.96));
        auto heading = std::make_shared<Label>(Rect{16, 76, 343, 28});
        heading->setText("Recent problems");
        heading->setFont(Font::boldSystemFont(22));
        root.addSubview(heading);
        auto hint = std::make_shared<Label>(Rect{16, 104, 220, 36});
        hint->setText("Type a problem or take a picture of it to see the steps.");
        hint->setFont(Font::systemFont(13));
        hint->setTextColor(Color::white(0.45));
        hint->setNumberOfLines(2);
        root.addSubview(hint);
        image = std::make_shared<ImageView>(Rect{255, 76, 104, 64});
        image->setImage(photo());
        // Aspect fill takes the larger of 104 / 160 = 0.65 and 64 / 100 = 0.64, so the picture is
        // drawn 104 x 65 and one point of its height overflows the view.
        image->setContentMode(ContentMode::scaleAspectFill);
        image->setCornerRadius(8);
        root.addSubview(image);
        field = std::make_shared<TextField>(Rect{16, 152, 343, 36});
        field->setBorderStyle(TextBorderStyle::roundedRect);
        field->setPlaceholder(std::string("Enter a problem"));
        root.addSubview(field);
        solve = Button::make(ButtonType::custom);
        solve->setFrame(Rect{16, 200, 165, 44});
        solve->setTitle(std::string("SOLVE"), ControlState::normal);
        solve->setBackgroundColor(*Color::fromHex("#DE2745"));
        solve->setCornerRadius(8);
        root.addSubview(solve);
        camera = Button::make(ButtonType::system);
        camera->setFrame(Rect{194, 200, 165, 44});
        camera->setTitle(std::string("Use the camera"), ControlState::normal);
        camera->setBorderWidth(1);
        camera->setBorderColor(systemTintColor());
        camera->setCornerRadius(8);
        root.addSubview(camera);
        table = std::make_shared<TableView>(Rect{0, 260, 375, 3 * 56});
        table->setRowHeight(56);
        table->setBackgroundColor(Color::white(1));
        table->registerCell("note", [](const std::string& id) {
            return std::make_shared<TableViewCell>(TableViewCellStyle::subtitle, id);
        });
        // The table gets the plain address of a member, so the source lives as long as the screen
        // and is not lost when viewDidLoad returns.
        table->setDataSource(&source);
        root.addSubview(table);
        auto toggleLabel = std::make_shared<Label>(Rect{16, 444, 250, 31});
        toggleLabel->setText("Show steps at once");
        root.addSubview(toggleLabel);
        toggle = std::make_shared<Switch>(Rect{308, 444, 51, 31});
        toggle->setOn(true);
        root.addSubview(toggle);
        auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Steps", "Graph", "Notes"});
        segments->setFrame(Rect{16, 490, 343, 29});
        segments->setSelectedSegmentIndex(0);
        root.addSubview(segments);
        auto pages = std::make_shared<PageControl>();
        pages->setFrame(Rect{0, 530, 375, 20});
        pages->setNumberOfPages(3);
        pages->setPageIndicatorTintColor(Color::white(0.75));
        pages->setCurrentPageIndicatorTintColor(Color::white(0.3));
        root.addSubview(pages);
        auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::gray);
        spinner->setFrame(Rect{177, 560, 20, 20});
        // An indicator that is not animating hides by default, so without this call none would be
        // in the picture.
        spinner->startAnimating();
        root.addSubview(spinner);
    }
    NotesSource source;
    std::shared_ptr<ImageView> image;
    std::shared_ptr<TextField> field;
    std::shared_ptr<Button> solve;
    std::shared_ptr<Button> camera;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Switch> toggle;
};

// Builds the whole screen anew for each test: a tab bar controller around a navigation controller
// whose root is SampleScreen, plus an empty second tab. Tests change the live objects through the
// members, call render and compare pixels of the picture with frames taken from inWindow.
class RendererScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The top inset leaves room for a status bar and is set before any controller is laid out;
        // it is why the navigation bar is expected at y = 20.
        Screen::main().setSafeAreaInsets(EdgeInsets{20, 0, 0, 0});
        screen = std::make_shared<SampleScreen>();
        screen->setTitle(std::string("Notebook"));
        screen->navigationItem().setLeftBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::edit, nullptr, ""));
        screen->navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::add, nullptr, ""));
        navigation = std::make_shared<NavigationController>(screen);
        navigation->tabBarItem().setTitle("Notebook");
        navigation->tabBarItem().setImage(circleIcon());
        auto settings = std::make_shared<ViewController>();
        settings->tabBarItem().setTitle("Settings");
        settings->tabBarItem().setImage(squareIcon());
        settings->tabBarItem().setBadgeValue(std::string("2"));
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({navigation, settings});
        ui.window().setBackgroundColor(Color::white(1));
        ui.show(tabs);
        ui.pump();
    }

    // Lays out the window first, so that a push or a changed item has its final frame when it is
    // drawn, then draws at 2 pixels a point. Steps of 0.5 in the tests are therefore one pixel.
    // The environment variable is read on each call, and every call writes to the same path.
    Image render() {
        ui.window().layoutIfNeeded();
        Image image = picture(ui.window(), 2);
        if (const char* path = std::getenv("NORVALIX_SAMPLE_SCREEN")) writePNG(image, path);
        return image;
    }

    Rect inWindow(const View& view) { return view.convertRectTo(view.bounds(), nullptr); }

    uitest::UITestEnvironment ui;
    std::shared_ptr<SampleScreen> screen;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<TabBarController> tabs;
};

TEST_F(RendererScreen, TheNavigationBarsTitleHasInkNearItsCentreAndItsItemsAtTheSides) {
    Image image = render();
    Rect bar = inWindow(navigation->navigationBar());
    ASSERT_EQ(bar, (Rect{0, 20, 375, 44}));
    Color background = at(image, bar.midX(), bar.minY() + 2);
    // The search covers x 100 to 275, centred on 187.5 and clear of both side items. Here and
    // below, the bar's last point of height is left out so that a line along its bottom cannot
    // count as ink.
    auto title = inkBox(image, background, Rect{bar.minX() + 100, bar.minY(), 175, bar.height() - 1});
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->midX(), bar.midX(), 2);
    EXPECT_NEAR(title->midY(), bar.midY(), 4);
    EXPECT_TRUE(contains(bar, *title));
    auto left = inkBox(image, background, Rect{bar.minX(), bar.minY(), 80, bar.height() - 1});
    auto right = inkBox(image, background, Rect{bar.maxX() - 60, bar.minY(), 60, bar.height() - 1});
    ASSERT_TRUE(left);
    ASSERT_TRUE(right);
    // The add item is a plus sign, whose strokes cross in the middle of its ink, so the centre is
    // a solid pixel in the item's colour.
    EXPECT_TRUE(near(at(image, right->midX(), right->midY()), systemTintColor(), 0.1)) << "the add item in the tint";
}

TEST_F(RendererScreen, APushedScreenShowsABackButtonWithTheTitleBelow) {
    auto details = std::make_shared<ViewController>();
    details->setTitle(std::string("Steps"));
    navigation->pushViewController(details, false);
    Image image = render();
    Rect bar = inWindow(navigation->navigationBar());
    Color background = at(image, bar.midX(), bar.minY() + 2);
    // The area ends at x = 120, short of the centred "Steps". A chevron alone would be far
    // narrower than the 60 points asked for below, so that width shows that the back title is
    // drawn too.
    auto back = inkBox(image, background, Rect{bar.minX(), bar.minY(), 120, bar.height() - 1});
    ASSERT_TRUE(back);
    EXPECT_LT(back->minX(), 16) << "the chevron at the leading edge";
    EXPECT_GT(back->width(), 60) << "followed by \"Notebook\"";
}

TEST_F(RendererScreen, ABackTitleGivesWayToALongCentredTitle) {
    auto details = std::make_shared<ViewController>();
    details->setTitle(std::string("Differentiating-polynomials"));  // one run of ink, no word gaps
    navigation->pushViewController(details, false);
    Image image = render();
    Rect bar = inWindow(navigation->navigationBar());
    Color background = at(image, bar.midX(), bar.minY() + 2);
    // The bar's ink, column by column, in runs split by gaps of at least 6 points.
    std::vector<std::pair<double, double>> runs;
    // The start value lies more than 6 below any column, so the first ink opens a run and
    // runs.back() is not reached while the vector is empty.
    double lastInk = -100;
    for (double x = bar.minX(); x < bar.maxX(); x += 1) {
        if (!inkBox(image, background, Rect{x, bar.minY(), 1, bar.height() - 1})) continue;
        // With ink last seen at column 12, ink at 18 is 6 away and extends the run, while ink at
        // 19 leaves the six empty columns 13 to 18 between and opens the run {19, 20}.
        if (x - lastInk > 6) runs.emplace_back(x, x + 1);
        else runs.back().second = x + 1;
        lastInk = x;
    }
    ASSERT_GE(runs.size(), 2u);
    // The pushed screen has no item on the right, so the last run is the title. The one before it
    // is whatever lies nearest on the left, be it the chevron or a shortened back title.
    const auto& title = runs.back();
    EXPECT_NEAR((title.first + title.second) / 2, bar.midX(), 3) << "the title stays centred";
    EXPECT_LT(runs.front().first, 16) << "the chevron at the leading edge";
    // Runs are split at 6 empty columns, and the strict comparison asks for one more: a run ending
    // at 13 needs a title that starts at 20 or later.
    EXPECT_LT(runs[runs.size() - 2].second + 6, title.first) << "the back title ends before the title begins";
}

TEST_F(RendererScreen, EveryRowShowsItsTextsAndADisclosureChevronOnTheTrailingSide) {
    Image image = render();
    for (TableViewCell* cell : screen->table->visibleCells()) {
        Rect row = inWindow(*cell);
        auto chevron = inkBox(image, white, Rect{row.maxX() - TableViewCell::accessoryWidth, row.minY() + 1, 38, row.height() - 2});
        ASSERT_TRUE(chevron) << row.minY();
        EXPECT_LT(chevron->width(), 12);
        EXPECT_GT(chevron->height(), 8);
        EXPECT_NEAR(chevron->midY(), row.midY(), 1.5);
        auto texts = inkBox(image, white, Rect{row.minX(), row.minY() + 1, row.width() - 40, row.height() - 2});
        ASSERT_TRUE(texts);
        EXPECT_TRUE(contains(inWindow(*cell->textLabel()), *inkBox(image, white, inWindow(*cell->textLabel()))));
    }
    // A separator runs along the bottom of the first row, from its inset on.
    Rect first = inWindow(*screen->table->visibleCells().front());
    // At 2 pixels a point, a quarter point above the bottom lies in the row's lowest line of
    // pixels. At x = 100 the separator has begun; at x = 5 it has not.
    EXPECT_FALSE(near(at(image, 100, first.maxY() - 0.25), white));
    EXPECT_TRUE(near(at(image, 5, first.maxY() - 0.25), white));
}

TEST_F(RendererScreen, TheTabBarShowsTheSelectedItemInTheTintAndTheOtherInGrey) {
    Image image = render();
    TabBar& bar = tabs->tabBar();
    Rect frame = inWindow(bar);
    Color background = at(image, frame.minX() + 2, frame.maxY() - 2);
    Rect first = bar.itemFrame(0).offsetBy(frame.minX(), frame.minY());
    Rect second = bar.itemFrame(1).offsetBy(frame.minX(), frame.minY());
    auto selected = inkBox(image, background, Rect{first.minX(), first.minY() + 1, first.width(), first.height() - 1});
    auto other = inkBox(image, background, Rect{second.minX(), second.minY() + 1, second.width(), second.height() - 1});
    ASSERT_TRUE(selected);
    ASSERT_TRUE(other);
    // 19 points below the item's top falls inside the icon: solid ink in the filled circle, empty
    // in the outlined square checked below.
    EXPECT_TRUE(near(at(image, first.midX(), first.minY() + 19), systemTintColor(), 0.05)) << "the circle, tinted";
    EXPECT_NEAR(selected->midX(), first.midX(), 2);
    EXPECT_TRUE(near(at(image, second.midX(), second.minY() + 19), background)) << "inside the square's outline";
}

// A bar with an unselected tint draws the other items' images and titles in it, none in the grey.
TEST_F(RendererScreen, TheUnselectedItemsAreDrawnInTheBarsUnselectedTint) {
    TabBar& bar = tabs->tabBar();
    const Color tint = *Color::fromHex("#07bdee");
    bar.setUnselectedItemTintColor(tint);
    Image image = render();
    Rect frame = inWindow(bar);
    Rect second = bar.itemFrame(1).offsetBy(frame.minX(), frame.minY());
    int inTint = 0, inGrey = 0;
    // Samples once per pixel, so the 100 asked for are 100 pixels, or 25 square points. The narrow
    // tolerance counts full-strength ink and leaves out edges blended with the background.
    for (double y = second.minY() + 1; y < second.maxY(); y += 0.5) {
        for (double x = second.minX(); x < second.maxX(); x += 0.5) {
            Color c = at(image, x, y);
            if (near(c, tint, 0.03)) ++inTint;
            if (near(c, Color::white(0.57), 0.03)) ++inGrey;
        }
    }
    EXPECT_GT(inTint, 100) << "the square's outline and \"Settings\"";
    EXPECT_EQ(inGrey, 0);
    // The selected item keeps the bar's tint.
    Rect first = bar.itemFrame(0).offsetBy(frame.minX(), frame.minY());
    EXPECT_TRUE(near(at(image, first.midX(), first.minY() + 19), systemTintColor(), 0.05));
}

TEST_F(RendererScreen, ATintedItemImageFollowsTheTintAndTheImageWhenEitherChanges) {
    TabBar& bar = tabs->tabBar();
    // The frames can be taken once, before any render, because SetUp has laid out the bar and
    // changing a tint or an image does not move the items.
    Rect frame = inWindow(bar);
    Rect first = bar.itemFrame(0).offsetBy(frame.minX(), frame.minY());
    const Color red = Color::rgba(1, 0, 0);
    const Color blue = Color::rgba(0, 0, 1);
    // This first picture is part of the test: it draws the circle in the default tint, so that
    // each later change has an earlier drawing to replace.
    ASSERT_TRUE(near(at(render(), first.midX(), first.minY() + 19), systemTintColor(), 0.05));
    bar.setTintColor(red);
    EXPECT_TRUE(near(at(render(), first.midX(), first.minY() + 19), red, 0.05)) << "drawn again in the new tint";
    bar.setTintColor(blue);
    EXPECT_TRUE(near(at(render(), first.midX(), first.minY() + 19), blue, 0.05));
    // Another image in place of the circle: the square's inside stays clear.
    bar.items().front()->setImage(squareIcon());
    Image image = render();
    Color background = at(image, frame.minX() + 2, frame.maxY() - 2);
    EXPECT_TRUE(near(at(image, first.midX(), first.minY() + 19), background)) << "the new image, not the cached one";
}

TEST_F(RendererScreen, TheFieldsPlaceholderAndTheButtonsTitlesLieInsideThem) {
    Image image = render();
    Rect field = inWindow(*screen->field);
    auto placeholder = inkBox(image, white, field.insetBy(2, 2));
    ASSERT_TRUE(placeholder);
    EXPECT_LT(placeholder->minX(), field.minX() + 12);
    Rect solve = inWindow(*screen->solve);
    Color red = at(image, solve.minX() + 4, solve.midY());
    // The inset corner at (6, 4) is about 4.5 points from the arc's centre at (8, 8), within the
    // radius of 8, so none of the screen behind the corners gets into the search.
    auto title = inkBox(image, red, solve.insetBy(6, 4));
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->midX(), solve.midX(), 2);
    // Half a point in from the corner is 7.5 x 1.41 = 10.6 points from the arc's centre, outside
    // the radius of 8.
    EXPECT_TRUE(near(at(image, solve.minX() + 0.5, solve.minY() + 0.5), at(image, solve.minX() - 2, solve.minY() - 2)))
        << "the rounded corner shows the screen behind";
}

TEST_F(RendererScreen, AnAlertIsDrawnOverTheDimmedScreen) {
    Image before = render();
    auto alert = AlertController::make(std::string("Sign in"), std::string("Sign in to save this problem."),
                                       AlertControllerStyle::alert);
    alert->addAction(AlertAction::make(std::string("Cancel"), AlertActionStyle::cancel));
    alert->addAction(AlertAction::make(std::string("Sign in"), AlertActionStyle::defaultStyle));
    tabs->present(alert, false);
    ui.pump();
    Image image = render();
    Point corner{5, 300};
    EXPECT_LT(at(image, corner.x, corner.y).red, at(before, corner.x, corner.y).red - 0.2) << "dimmed";
    // The box is found by its corner radius of 13; the controls that SampleScreen rounds are given
    // 8, so they do not match.
    View* box = uitest::findView(ui.window(), [](View& v) { return v.layer().cornerRadius() == 13; });
    Label* message = uitest::findLabel(ui.window(), "Sign in to save this problem.");
    ASSERT_TRUE(box && message);
    EXPECT_TRUE(near(at(image, inWindow(*box).midX(), inWindow(*box).minY() + 6), Color::white(0.97))) << "the box, undimmed";
    auto ink = inkBox(image, Color::white(0.97), inWindow(*message));
    ASSERT_TRUE(ink) << "the message on the alert's box";
    EXPECT_TRUE(contains(inWindow(*box), *ink));
}

}  // namespace
