/*
 * Draws label and field text into off-screen canvases and reads the pixels back to see where the
 * ink landed, then checks when a text view builds a new layout. The drawing tests call the draw
 * methods directly with a rectangle, so they need no window. inkColumns reduces an image to its
 * first and last inked columns, and the tests compare these pairs with positions or with each
 * other. The layout test uses no pixels and compares the identity of the layouts instead.
 */
#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace platform;

namespace {

// The first and last columns that hold ink, or -1 when none does.
std::pair<int, int> inkColumns(const Image& image) {
    int first = -1, last = -1;
    for (int x = 0; x < image.pixelWidth(); ++x) {
        for (int y = 0; y < image.pixelHeight(); ++y) {
            // Alpha of 0.1 or less counts as blank, so the faint edge of a smoothed letter does
            // not widen the range.
            if (image.pixel(x, y).alpha > 0.1) {
                if (first < 0) first = x;
                last = x;
                // One inked pixel settles a column. The break leaves just the inner loop, so later
                // columns still move last to the right.
                break;
            }
        }
    }
    return {first, last};
}

class InsetLabel : public Label {
public:
    void drawTextInRect(Canvas& canvas, Rect rect) const override {
        // Takes 60 off the left side, so a rectangle from 0 to 200 becomes one from 60 to 200
        // before the base class draws in it.
        Label::drawTextInRect(canvas, rect.insetBy(EdgeInsets{0, 60, 0, 0}));
    }
};

TEST(TextDrawing, ALabelsTextInkLiesInsideTheRectangleItIsDrawnIn) {
    InsetLabel label;
    label.setText("Solve");
    label.setFrame(Rect{0, 0, 200, 30});
    auto canvas = Canvas::begin(label.bounds().size);
    ASSERT_TRUE(canvas);
    label.drawTextInRect(*canvas, label.bounds());
    auto [first, last] = inkColumns(canvas->makeImage());
    EXPECT_GE(first, 60) << "the subclass's inset moved the text";
    // Pixel columns are compared with view units as they are, which needs a canvas with one pixel
    // to the unit.
    EXPECT_LE(last, 60 + label.intrinsicContentSize().width);

    Label plain;
    plain.setText("Solve");
    plain.setFrame(Rect{0, 0, 200, 30});
    auto plainCanvas = Canvas::begin(plain.bounds().size);
    plain.drawTextInRect(*plainCanvas, plain.bounds());
    // The same text without the override starts near the left edge, which shows that the 60 came
    // from the subclass. The limit of 5 leaves room for the blank space before the first letter.
    EXPECT_LT(inkColumns(plainCanvas->makeImage()).first, 5);
}

TEST(TextDrawing, AFieldDrawsBulletsForSecureTextAndNothingWhenEmpty) {
    TextField field(Rect{0, 0, 200, 30});
    // Every state below gets a canvas of its own, since ink left from an earlier drawing would be
    // counted too.
    auto empty = Canvas::begin(field.bounds().size);
    field.drawTextInRect(*empty, field.textRectForBounds(field.bounds()));
    EXPECT_EQ(inkColumns(empty->makeImage()).first, -1);

    field.setPlaceholder(std::string("PASSWORD"));
    auto placeholder = Canvas::begin(field.bounds().size);
    // The placeholder has its own draw method and rectangle; drawing the text of an empty field,
    // as above, leaves no ink.
    field.drawPlaceholderInRect(*placeholder, field.placeholderRectForBounds(field.bounds()));
    EXPECT_GE(inkColumns(placeholder->makeImage()).first, 0);

    field.setText("abc");
    // The same three letters are drawn twice and just this flag changes, so a different extent can
    // come from the bullets alone.
    field.setSecureTextEntry(true);
    auto secure = Canvas::begin(field.bounds().size);
    field.drawTextInRect(*secure, field.textRectForBounds(field.bounds()));
    field.setSecureTextEntry(false);
    auto clear = Canvas::begin(field.bounds().size);
    field.drawTextInRect(*clear, field.textRectForBounds(field.bounds()));
    EXPECT_NE(inkColumns(secure->makeImage()), inkColumns(clear->makeImage())) << "bullets are not the letters";
}

TEST(TextDrawing, ATextViewKeepsItsLayoutUntilTheTextFontAlignmentOrWidthChanges) {
    TextView view(Rect{0, 0, 200, 100});
    view.setText("one two three four five six seven");
    const TextLayout first = view.textLayout(180);
    // Copies of a layout share one impl, so equal addresses mean the view handed back the layout
    // it already had.
    EXPECT_EQ(&view.textLayout(180).impl(), &first.impl()) << "an unchanged view lays nothing out again";

    struct Change {
        const char* what;
        std::function<void()> apply;
        double width;
    };
    // The changes add up, since one view goes through them all: the font is changed on "one two
    // three", and the alignment on that text at size 20.
    const std::vector<Change> changes = {
        {"text", [&] { view.setText("one two three"); }, 180},
        {"font", [&] { view.setFont(Font::systemFont(20)); }, 180},
        {"alignment", [&] { view.setTextAlignment(TextAlignment::center); }, 180},
        {"width", [] {}, 90},
    };
    for (const Change& change : changes) {
        // Taken again at 180 in each round, so a new layout can be blamed on this round's change
        // alone. In the width row nothing is applied and the step from 180 to 90 is the change.
        // Holding the copy keeps its impl alive, so a new one cannot reuse the address.
        const TextLayout before = view.textLayout(180);
        change.apply();
        const TextLayout after = view.textLayout(change.width);
        EXPECT_NE(&after.impl(), &before.impl()) << change.what;
        // A new layout is not enough: it must also carry the view's present text, font and
        // alignment and the width asked for.
        EXPECT_EQ(after.text(), view.text()) << change.what;
        EXPECT_EQ(after.font(), view.font()) << change.what;
        EXPECT_EQ(after.options().width, change.width) << change.what;
        EXPECT_EQ(after.options().alignment, view.textAlignment()) << change.what;
    }
}

}  // namespace
