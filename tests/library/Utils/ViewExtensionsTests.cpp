/*
 * Checks the small drawing, font and view helpers: solid and padded images, tinted templates, font
 * traits, layer properties and the embedding of a child controller. Image tests read pixels back
 * and compare them within the rounding that 8-bit storage brings, while sizes and scales are
 * compared as exact values. Many tests are tables of cases run through one body, with the edge
 * cases beside the ordinary ones. The view tests look at both the helper's answer and the state
 * behind it, so a getter and setter that merely agree with each other are not enough.
 */
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Pixels keep 8 bits a channel, premultiplied: a colour comes back within one step.
void expectNear(const platform::Color& actual, const platform::Color& expected) {
    // One step is 1/255, about 0.0039. Alpha 0.5 can only be kept as 127/255 or 128/255, about
    // 0.498 or 0.502, and both pass. The tiny addition keeps a difference of exactly one step from
    // failing on floating-point error.
    const double step = 1.0 / 255 + 1e-9;
    EXPECT_NEAR(actual.red, expected.red, step);
    EXPECT_NEAR(actual.green, expected.green, step);
    EXPECT_NEAR(actual.blue, expected.blue, step);
    EXPECT_NEAR(actual.alpha, expected.alpha, step);
}

// Opaque, so premultiplying leaves its channels as they are.
const platform::Color accent = platform::Color::rgba(222 / 255.0, 39 / 255.0, 69 / 255.0, 1);
// Half transparent, to show whether a helper keeps or drops alpha.
const platform::Color halfBlue = platform::Color::rgba(0, 0, 1, 0.5);

TEST(ButtonBackgroundColorTest, GivesTheStateAOnePixelImageOfTheColour) {
    struct Case {
        platform::ControlState state;
        platform::Color color;
    };
    // The clear colour still has to produce an image, a single transparent pixel; null would mean
    // that no background was set.
    const Case cases[] = {
        {platform::ControlState::normal, accent},
        {platform::ControlState::highlighted, halfBlue},
        {platform::ControlState::disabled, platform::Color::clear()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.state));
        platform::Button button(platform::Rect{0, 0, 120, 44});
        norvalix::setBackgroundColor(button, c.color, c.state);
        auto image = button.backgroundImageForState(c.state);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelWidth(), 1);
        EXPECT_EQ(image->pixelHeight(), 1);
        EXPECT_DOUBLE_EQ(image->scale(), 1);
        expectNear(image->pixel(0, 0), c.color);
    }
}

// Two states are set on one button, so a helper that wrote to every state would let the second
// colour overwrite the first.
TEST(ButtonBackgroundColorTest, LeavesTheOtherStatesAlone) {
    platform::Button button;
    norvalix::setBackgroundColor(button, accent, platform::ControlState::normal);
    norvalix::setBackgroundColor(button, halfBlue, platform::ControlState::highlighted);
    auto normal = button.backgroundImageForState(platform::ControlState::normal);
    auto highlighted = button.backgroundImageForState(platform::ControlState::highlighted);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(highlighted, nullptr);
    expectNear(normal->pixel(0, 0), accent);
    expectNear(highlighted->pixel(0, 0), halfBlue);
    // Changing the button's state alone must switch the image, without another call to the helper.
    button.setHighlighted(true);
    EXPECT_EQ(button.currentBackgroundImage(), highlighted);
}

TEST(ImageFromColorTest, FillsTheWholeSizeAtScaleOne) {
    struct Case {
        platform::Size size;
        platform::Color color;
    };
    const Case cases[] = {
        {{1, 1}, accent},
        {{3, 2}, halfBlue},        // not opaque: the alpha is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width);
        auto image = norvalix::imageFrom(c.color, c.size);
        ASSERT_TRUE(image.has_value());
        EXPECT_DOUBLE_EQ(image->scale(), 1);
        // Fractions of a point would round up to a whole pixel. The sizes used here are whole, so
        // 3 by 2 gives exactly 3 by 2 pixels.
        EXPECT_EQ(image->pixelWidth(), static_cast<int>(std::ceil(c.size.width)));
        EXPECT_EQ(image->pixelHeight(), static_cast<int>(std::ceil(c.size.height)));
        // Every pixel is read, so an image filled only in part would fail.
        for (int y = 0; y < image->pixelHeight(); ++y) {
            for (int x = 0; x < image->pixelWidth(); ++x) expectNear(image->pixel(x, y), c.color);
        }
    }
}

TEST(ImageFromColorTest, GivesNothingForAnEmptySize) {
    // One zero or negative side is enough for no image. The last size has an area but is ten
    // million pixels wide, and must be turned down as well.
    for (platform::Size size : {platform::Size{0, 0}, platform::Size{0, 10}, platform::Size{10, 0},
                                platform::Size{-4, 4}, platform::Size{1e7, 1}}) {
        SCOPED_TRACE(size.width);
        EXPECT_FALSE(norvalix::imageFrom(accent, size).has_value());
    }
}

TEST(ImageWithInsetsTest, PadsTheImageAtItsOwnScale) {
    struct Case {
        const char* name;
        double scale;
        platform::EdgeInsets insets;
    };
    // Insets are written top, left, bottom, right. For "all sides" the 2 by 3 image becomes 2 + 2
    // + 4 = 8 points wide and 3 + 1 + 3 = 7 high.
    const Case cases[] = {
        {"none", 1, {0, 0, 0, 0}},
        {"all sides", 1, {1, 2, 3, 4}},
        {"left only", 2, {0, 5, 0, 0}},
        {"top and bottom", 3, {2, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 2 x 3 point image in the accent colour.
        auto source = platform::Image::withColor(accent, {2, 3}, c.scale);
        ASSERT_TRUE(source.has_value());
        auto padded = norvalix::imageWithInsets(*source, c.insets);
        ASSERT_TRUE(padded.has_value());
        EXPECT_DOUBLE_EQ(padded->scale(), c.scale);
        EXPECT_DOUBLE_EQ(padded->size().width, 2 + c.insets.left + c.insets.right);
        EXPECT_DOUBLE_EQ(padded->size().height, 3 + c.insets.top + c.insets.bottom);
        for (int y = 0; y < padded->pixelHeight(); ++y) {
            for (int x = 0; x < padded->pixelWidth(); ++x) {
                // Insets are in points, so pixel positions are divided by the scale first. With 5
                // points on the left at scale 2, pixels 0 to 9 are padding and 10 to 13 hold the
                // image.
                const double px = x / c.scale;
                const double py = y / c.scale;
                // The start edge belongs to the image and the end edge does not, so it covers
                // exactly 2 by 3 points and the padding begins right after it.
                const bool inside = px >= c.insets.left && px < c.insets.left + 2 && py >= c.insets.top &&
                                    py < c.insets.top + 3;
                expectNear(padded->pixel(x, y), inside ? accent : platform::Color::clear());
            }
        }
    }
}

TEST(ImageWithInsetsTest, GivesNothingWhenTheInsetsLeaveNoCanvas) {
    auto source = platform::Image::withColor(accent, {2, 2});
    ASSERT_TRUE(source.has_value());
    // Negative insets cut away: 2 - 1 - 1 leaves a width of 0.
    EXPECT_FALSE(norvalix::imageWithInsets(*source, {0, -1, 0, -1}).has_value());
    // Here the height would be 2 - 3 = -1.
    EXPECT_FALSE(norvalix::imageWithInsets(*source, {-3, 0, 0, 0}).has_value());
}

TEST(TemplateImageTest, PaintsTheTintWithEachPixelsCoverageAndKeepsScaleAndOrientation) {
    // Opaque black, half-covered white, and nothing: only the coverage counts, not the colour.
    const std::vector<std::uint32_t> pixels = {0xff000000, platform::premultipliedARGB(platform::Color::rgba(1, 1, 1, 0.5)),
                                               0x00000000};
    // Scale 2 and a mirrored orientation are both unlike the usual 1 and up, so losing either on
    // the way would show.
    auto source = platform::Image::fromPixels(3, 1, pixels, 2, platform::ImageOrientation::upMirrored);
    ASSERT_TRUE(source.has_value());

    const platform::Image tinted = norvalix::templateImage(*source, halfBlue);

    EXPECT_EQ(tinted.pixelWidth(), 3);
    EXPECT_EQ(tinted.pixelHeight(), 1);
    EXPECT_DOUBLE_EQ(tinted.scale(), 2);
    EXPECT_EQ(tinted.orientation(), platform::ImageOrientation::upMirrored);
    expectNear(tinted.pixel(0, 0), halfBlue);
    // Coverage multiplies the tint's own alpha: 0.5 times 0.5 gives 0.25. The source pixel was
    // white, yet only the tint's blue remains.
    expectNear(tinted.pixel(1, 0), platform::Color::rgba(0, 0, 1, 0.25));
    EXPECT_DOUBLE_EQ(tinted.pixel(2, 0).alpha, 0);
}

TEST(FontTraitsTest, GivesExactlyTheTraitsAsked) {
    using platform::FontTraits;
    struct Case {
        const char* name;
        FontTraits start;
        std::vector<FontTraits> traits;
        FontTraits expected;
    };
    // The list replaces the font's traits and does not add to them, so bold is lost when only
    // italic is asked and an empty list clears everything. Repeating a trait has no further
    // effect.
    const Case cases[] = {
        {"bold", FontTraits::none, {FontTraits::bold}, FontTraits::bold},
        {"bold and italic", FontTraits::none, {FontTraits::bold, FontTraits::italic}, FontTraits::bold | FontTraits::italic},
        {"the same twice", FontTraits::none, {FontTraits::italic, FontTraits::italic}, FontTraits::italic},
        {"italic replaces bold", FontTraits::bold, {FontTraits::italic}, FontTraits::italic},
        {"none drops them all", FontTraits::bold | FontTraits::italic, {}, FontTraits::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Font font("DejaVu Sans", 15, c.start);
        platform::Font result = norvalix::withTraits(font, c.traits);
        EXPECT_EQ(result.traits(), c.expected);
        // Only the traits may change; family and size carry over.
        EXPECT_EQ(result.familyName(), font.familyName());
        EXPECT_DOUBLE_EQ(result.pointSize(), 15);
    }
}

TEST(FontTraitsTest, BoldItalicAndBoldItalicVariants) {
    using platform::FontTraits;
    const platform::Font body = platform::Font::preferredFont(platform::TextStyle::body);
    EXPECT_EQ(norvalix::bold(body).traits(), FontTraits::bold);
    EXPECT_EQ(norvalix::italic(body).traits(), FontTraits::italic);
    // Both traits have to be asked for together, because a later request for one alone would drop
    // the other.
    EXPECT_EQ(norvalix::boldItalic(body).traits(), FontTraits::bold | FontTraits::italic);
    EXPECT_DOUBLE_EQ(norvalix::bold(body).pointSize(), body.pointSize());
}

TEST(FontTraitsTest, AFamilyThatANibNamesKeepsItsNameAndSize) {
    // The build draws it with its default family, whose bold and italic faces it takes.
    const platform::Font named("Nib Sans", 13);
    // Each variant must go on reporting the name it was asked for, whichever faces are used for
    // drawing.
    for (const platform::Font& variant : {norvalix::bold(named), norvalix::italic(named), norvalix::boldItalic(named)}) {
        EXPECT_EQ(variant.familyName(), "Nib Sans");
        EXPECT_DOUBLE_EQ(variant.pointSize(), 13);
    }
    EXPECT_EQ(norvalix::boldItalic(named).traits(), platform::FontTraits::bold | platform::FontTraits::italic);
}

TEST(ViewLayerPropertiesTest, CornerRadiusClipsExactlyWhenAboveZero) {
    struct Case {
        double radius;
        bool clips;
    };
    // Any radius above zero clips, even 0.5. The negative one is stored and read back as given but
    // counts as no rounding.
    const Case cases[] = {{6, true}, {0, false}, {0.5, true}, {-2, false}};
    platform::View view(platform::Rect{0, 0, 40, 40});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        // From a clipping start and from a non-clipping one alike.
        for (bool clipsBefore : {true, false}) {
            // Both starting values are tried because the setter has to write the flag each way: a
            // radius of 0 must also turn off clipping that was on before.
            view.setClipsToBounds(clipsBefore);
            norvalix::setCornerRadius(view, c.radius);
            EXPECT_DOUBLE_EQ(norvalix::cornerRadius(view), c.radius);
            EXPECT_EQ(view.clipsToBounds(), c.clips);
        }
    }
}

TEST(ViewLayerPropertiesTest, BorderWidthAndColourReadAndWriteTheLayer) {
    platform::View view;
    EXPECT_EQ(norvalix::borderColor(view), std::nullopt) << "a layer without a border colour reads none";
    EXPECT_DOUBLE_EQ(norvalix::borderWidth(view), 0);

    norvalix::setBorderWidth(view, 1.5);
    norvalix::setBorderColor(view, accent);
    // Read from the layer directly first, then through the helpers, so the values are known to
    // live in the layer.
    EXPECT_DOUBLE_EQ(view.layer().borderWidth(), 1.5);
    EXPECT_EQ(view.layer().borderColor(), std::optional<platform::Color>(accent));
    EXPECT_DOUBLE_EQ(norvalix::borderWidth(view), 1.5);
    EXPECT_EQ(norvalix::borderColor(view), std::optional<platform::Color>(accent));

    // Passing no colour removes the border colour, back to what a new view reports, and does not
    // store a clear one.
    norvalix::setBorderColor(view, std::nullopt);
    EXPECT_EQ(view.layer().borderColor(), std::nullopt);
    EXPECT_EQ(norvalix::borderColor(view), std::nullopt);
}

// Records the parent it was told it moved to.
class MovingChild : public platform::ViewController {
public:
    // Appends instead of overwriting, so a second notification would show as an extra entry.
    void didMoveToParentViewController(platform::ViewController* parent) override { movedTo.push_back(parent); }
    std::vector<platform::ViewController*> movedTo;
};

TEST(EmbedChildViewControllerTest, TheChildsViewFillsTheAreaAndFollowsItsSize) {
    platform::ViewController parent;
    // The origin is away from zero, so using the area's frame instead of its bounds would put the
    // child's view visibly in the wrong place.
    auto area = std::make_shared<platform::View>(platform::Rect{10, 300, 320, 216});
    parent.view()->addSubview(area);
    auto child = std::make_shared<MovingChild>();

    norvalix::embedChildViewController(parent, child, area.get());

    EXPECT_EQ(child->parentViewController(), &parent);
    ASSERT_EQ(parent.childViewControllers().size(), 1u);
    EXPECT_EQ(child->movedTo, std::vector<platform::ViewController*>{&parent}) << "told once, after its view is placed";
    ASSERT_EQ(child->view()->superview(), area.get());
    EXPECT_EQ(child->view()->frame(), (platform::Rect{0, 0, 320, 216})) << "the area's bounds, not its frame";
    // The child must follow at once: no layout call is made between the resize and the check. The
    // area's new origin again must not reach the child's frame.
    area->setFrame({10, 250, 480, 266});
    EXPECT_EQ(child->view()->frame(), (platform::Rect{0, 0, 480, 266}));
}

TEST(EmbedChildViewControllerTest, WithoutAnAreaTheChildIsAddedButItsViewIsNotPlaced) {
    platform::ViewController parent;
    auto child = std::make_shared<MovingChild>();

    // Without an area the parent and child are still linked and the child is still told, but the
    // placing step is skipped.
    norvalix::embedChildViewController(parent, child, nullptr);

    EXPECT_EQ(child->parentViewController(), &parent);
    EXPECT_EQ(child->movedTo, std::vector<platform::ViewController*>{&parent});
    // Asking with view() here could itself create the view and spoil the check.
    EXPECT_EQ(child->viewIfLoaded(), nullptr) << "nothing asked for the child's view";
}

}  // namespace
