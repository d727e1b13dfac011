/*
 * Checks text measurement and layout through relations between results instead of fixed pixel
 * numbers: wider, taller, a multiple of the line height, inside the width. Most tests lay out one
 * sentence with options from wrapped(), then compare the size, line count and truncation flag with
 * a second layout or with the font's own metrics. Alignment has no direct getter here, so it is
 * judged from where the ink rectangle lies. Several expectations depend on the installed fonts,
 * above all the five lines the sentence takes at 150 points.
 */
#include "platform/graphics/TextLayout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Font;
using platform::FontTraits;
using platform::measureText;
using platform::Size;
using platform::TextAlignment;
using platform::TextLayout;
using platform::TextLayoutOptions;
using platform::TextTruncation;
using platform::WritingDirection;

// Changing this text changes its line count, on which the LineLimit table and the line spacing
// test depend.
const std::string kSentence = "The quick brown fox jumps over the lazy dog and keeps on running far away";

// Zero lines means no limit. Options not set here keep their defaults, so a test changes just what
// it is about.
TextLayoutOptions wrapped(double width, int lines = 0) {
    TextLayoutOptions options;
    options.width = width;
    options.numberOfLines = lines;
    return options;
}

TEST(MeasureText, LongerTextIsWiderOnOneLine) {
    Font font = Font::systemFont(17);
    Size short_ = measureText("Sign in", font);
    Size long_ = measureText("Sign in with your e-mail", font);
    EXPECT_GT(short_.width, 0);
    EXPECT_GT(long_.width, short_.width);
    // One line is as high as the font's line height, whatever its text.
    EXPECT_DOUBLE_EQ(long_.height, short_.height);
    EXPECT_DOUBLE_EQ(short_.height, font.lineHeight());
}

TEST(MeasureText, BiggerFontIsTallerAndWider) {
    Size small = measureText("Settings", Font::systemFont(12));
    Size big = measureText("Settings", Font::systemFont(24));
    EXPECT_GT(big.height, small.height);
    // Size 24 is twice 12, so the width must double as well; hinting would round glyph widths at
    // each size and break the proportion.
    EXPECT_NEAR(big.width, 2 * small.width, 0.5) << "unhinted text scales with its size";
}

TEST(MeasureText, BoldIsWiderAndMonoGivesEveryLetterOneWidth) {
    EXPECT_GT(measureText("Account", Font::boldSystemFont(17)).width, measureText("Account", Font::systemFont(17)).width);
    // Needs this family to be installed. An unknown family falls back to the system one, where the
    // check below shows that i and M differ in width.
    Font mono("DejaVu Sans Mono", 17);
    EXPECT_DOUBLE_EQ(measureText("iiii", mono).width, measureText("MMMM", mono).width);
    Font sans = Font::systemFont(17);
    EXPECT_LT(measureText("iiii", sans).width, measureText("MMMM", sans).width);
}

TEST(MeasureText, AnUnknownFamilyMeasuresAsTheSystemFamily) {
    EXPECT_EQ(measureText(kSentence, Font("HelveticaNeue-Light", 20)), measureText(kSentence, Font::systemFont(20)));
    // A known family must measure differently, or the equality above would also hold if family
    // names were ignored altogether.
    EXPECT_NE(measureText(kSentence, Font("DejaVu Serif", 20)), measureText(kSentence, Font::systemFont(20)));
}

TEST(MeasureText, WrappingToAWidthAddsLines) {
    Font font = Font::systemFont(17);
    Size oneLine = measureText(kSentence, font);
    TextLayout layout(kSentence, font, wrapped(150));
    EXPECT_GT(layout.lineCount(), 2);
    EXPECT_LE(layout.size().width, 150);
    // The tolerance absorbs rounding summed over the lines.
    EXPECT_NEAR(layout.size().height, layout.lineCount() * font.lineHeight(), 0.01);
    EXPECT_FALSE(layout.isTruncated());
    // A width that holds the text changes nothing.
    EXPECT_EQ(measureText(kSentence, font, wrapped(oneLine.width + 10)), oneLine);
}

TEST(MeasureText, AWordWiderThanTheWidthBreaksInside) {
    Font font = Font::systemFont(17);
    // There is no space to break at, so the layout has to split the word itself to stay within 60
    // points.
    TextLayout layout("Supercalifragilisticexpialidocious", font, wrapped(60));
    EXPECT_GT(layout.lineCount(), 1);
    EXPECT_LE(layout.size().width, 60);
}

// One row of the limit table. A limit equal to the natural line count truncates nothing: 5 lines
// with a limit of 5 is complete, with a limit of 4 it is cut.
struct LimitCase {
    int numberOfLines;
    int expectedLines;
    bool truncated;
};

class LineLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LineLimit, CapsTheHeight) {
    const LimitCase& c = GetParam();
    Font font = Font::systemFont(17);
    TextLayout layout(kSentence, font, wrapped(150, c.numberOfLines));
    EXPECT_EQ(layout.lineCount(), c.expectedLines);
    // The height follows the lines kept, not those the text would need, so a limit of 9 still
    // gives the height of 5.
    EXPECT_NEAR(layout.size().height, c.expectedLines * font.lineHeight(), 0.01);
    EXPECT_EQ(layout.isTruncated(), c.truncated);
    EXPECT_LE(layout.size().width, 150);
}

// The sentence takes 5 lines at 150 points.
INSTANTIATE_TEST_SUITE_P(Limits, LineLimit,
                         ::testing::Values(LimitCase{0, 5, false}, LimitCase{1, 1, true}, LimitCase{2, 2, true},
                                           LimitCase{4, 4, true}, LimitCase{5, 5, false}, LimitCase{9, 5, false}));

TEST(MeasureText, TheSentenceTakesFiveLinesAt150) {
    // The premise of the table above.
    EXPECT_EQ(TextLayout(kSentence, Font::systemFont(17), wrapped(150)).lineCount(), 5);
}

TEST(MeasureText, ASingleLineIsCutAtTheWidthWithAMark) {
    Font font = Font::systemFont(17);
    TextLayout cut(kSentence, font, wrapped(120, 1));
    EXPECT_EQ(cut.lineCount(), 1);
    EXPECT_TRUE(cut.isTruncated());
    EXPECT_LE(cut.size().width, 120);
    // The lower bound matters as much as the upper one: a cut back to the last whole word could
    // leave a wide gap before the edge.
    EXPECT_GT(cut.size().width, 100) << "the tail is cut inside the line, not at the last word that fits";
    TextLayoutOptions clip = wrapped(120, 1);
    // Without a mark the text still counts as truncated, because part of it is left out.
    clip.truncation = TextTruncation::none;
    TextLayout clipped(kSentence, font, clip);
    EXPECT_EQ(clipped.lineCount(), 1);
    EXPECT_TRUE(clipped.isTruncated());
}

TEST(MeasureText, LineFeedsStartParagraphsAndCountAgainstTheLimit) {
    Font font = Font::systemFont(15);
    // The carriage return and line feed pair counts as one break, and a lone carriage return is a
    // break too, which makes four lines.
    EXPECT_EQ(TextLayout("one\ntwo\r\nthree\rfour", font).lineCount(), 4);
    EXPECT_EQ(TextLayout("one\n\nthree", font).lineCount(), 3) << "an empty paragraph is a line";
    // No width is set, so here the limit alone drops a whole paragraph; the case with a width
    // follows below.
    TextLayoutOptions two;
    two.numberOfLines = 2;
    TextLayout limited("one\ntwo\nthree", font, two);
    EXPECT_EQ(limited.lineCount(), 2);
    EXPECT_TRUE(limited.isTruncated());
    EXPECT_NEAR(limited.size().height, 2 * font.lineHeight(), 0.01);
    // The second line carries the mark, so it is wider than "two" alone.
    EXPECT_GT(limited.size().width, measureText("two", font).width);
    TextLayout wrappedLimit("one\ntwo\nthree", font, wrapped(200, 2));
    EXPECT_EQ(wrappedLimit.lineCount(), 2);
    EXPECT_TRUE(wrappedLimit.isTruncated());
}

TEST(MeasureText, EmptyTextIsOneLineHighAndNothingWide) {
    Font font = Font::systemFont(17);
    TextLayout layout("", font);
    // Empty text keeps the height of one line, so a view sized from it does not collapse.
    EXPECT_EQ(layout.size(), (Size{0, font.lineHeight()}));
    EXPECT_EQ(layout.lineCount(), 1);
    EXPECT_TRUE(layout.inkRect().isEmpty());
}

TEST(MeasureText, AZeroSizeFontMeasuresNothing) {
    // Unlike empty text, a font of size zero gives no line at all.
    TextLayout layout("text", Font::systemFont(0));
    EXPECT_EQ(layout.size(), (Size{0, 0}));
    EXPECT_EQ(layout.lineCount(), 0);
}

TEST(MeasureText, InvalidUtf8IsMeasuredWithReplacements) {
    Font font = Font::systemFont(17);
    // The literal is split in two because a hex escape takes in all hex digits that follow it, and
    // c and d are hex digits. The length covers two letters, two invalid bytes and two letters.
    Size bad = measureText(std::string("ab\xff\xfe" "cd", 6), font);
    EXPECT_GT(bad.width, measureText("abcd", font).width);
    EXPECT_DOUBLE_EQ(bad.height, font.lineHeight());
}

TEST(MeasureText, WidthsThatAreNoLimitAndTextsWithNulsAreMeasured) {
    Font font = Font::systemFont(17);
    Size oneLine = measureText(kSentence, font);
    // A width that is zero, negative, infinite, not a number or enormous means the text does not
    // wrap, so the result must equal the plain one-line size.
    for (double width : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                         1e12}) {
        EXPECT_EQ(measureText(kSentence, font, wrapped(width)), oneLine) << width;
    }
    // The length is passed because building the string from the literal alone would stop at the
    // NUL after "ab".
    Size withNul = measureText(std::string("ab\0cd", 5), font);
    EXPECT_GT(withNul.width, measureText("abcd", font).width) << "the NUL shows, the rest is kept";
    EXPECT_GT(measureText("wide", Font::systemFont(1e9)).width, 0) << "an absurd size is capped, not overflowed";
}

TEST(MeasureText, SameResultTwiceAndOnManyThreads) {
    Font font = Font::systemFont(17);
    TextLayoutOptions options = wrapped(180, 3);
    Size first = measureText(kSentence, font, options);
    // Repeating the call must give an equal size, whether or not anything is remembered from the
    // first one.
    EXPECT_EQ(measureText(kSentence, font, options), first);
    std::vector<Size> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element and the vector is not resized, so no lock is needed.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) results[i] = measureText(kSentence, font, options);
        });
    }
    // The threads use locals by reference, so they must finish before the results are read and
    // before the function returns.
    for (auto& thread : threads) thread.join();
    for (const Size& size : results) EXPECT_EQ(size, first);
}

TEST(MeasureText, LineHeightMultipleSpacesTheLines) {
    Font font = Font::systemFont(17);
    TextLayoutOptions single = wrapped(150);
    TextLayoutOptions doubled = single;
    doubled.lineHeightMultiple = 2;
    Size a = measureText(kSentence, font, single);
    Size b = measureText(kSentence, font, doubled);
    // Extra line spacing must not change where the text wraps.
    EXPECT_EQ(a.width, b.width);
    // Five lines: the first keeps its height, the four after it are twice as far apart.
    EXPECT_NEAR(a.height, 5 * font.lineHeight(), 0.01);
    // One line at normal height and four at double distance make 1 + 4 * 2 = 9 line heights,
    // against 5 above.
    EXPECT_NEAR(b.height, font.lineHeight() + 4 * 2 * font.lineHeight(), 0.05);
}

struct AlignmentCase {
    TextAlignment alignment;
    WritingDirection direction;
    const char* side;  // where the ink of a short text lies in a wide box: "left", "center", "right"
};

class Alignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(Alignment, PlacesTheLineInsideTheWidth) {
    const AlignmentCase& c = GetParam();
    TextLayoutOptions options = wrapped(300);
    options.alignment = c.alignment;
    options.direction = c.direction;
    TextLayout layout("Short", Font::systemFont(17), options);
    platform::Rect ink = layout.inkRect();
    ASSERT_FALSE(ink.isEmpty());
    // The 300 point box is judged in thirds: ink ending before 100 is left, ink starting after 200
    // is right, and anything else is center. The text must therefore stay narrower than 100
    // points.
    std::string side = ink.maxX() < 100 ? "left" : ink.minX() > 200 ? "right" : "center";
    // The middle third is a loose test, so centred ink must also have its midpoint near 150.
    if (side == "center") {
        EXPECT_NEAR(ink.midX(), 150, 3);
    }
    EXPECT_EQ(side, c.side);
}

// Natural and justified follow the writing direction, so right-to-left puts them on the right.
// Left and right keep their side whatever the direction.
INSTANTIATE_TEST_SUITE_P(
    Cases, Alignment,
    ::testing::Values(AlignmentCase{TextAlignment::left, WritingDirection::natural, "left"},
                      AlignmentCase{TextAlignment::center, WritingDirection::natural, "center"},
                      AlignmentCase{TextAlignment::right, WritingDirection::natural, "right"},
                      AlignmentCase{TextAlignment::natural, WritingDirection::natural, "left"},
                      AlignmentCase{TextAlignment::justified, WritingDirection::natural, "left"},
                      AlignmentCase{TextAlignment::natural, WritingDirection::rightToLeft, "right"},
                      AlignmentCase{TextAlignment::justified, WritingDirection::rightToLeft, "right"},
                      AlignmentCase{TextAlignment::left, WritingDirection::rightToLeft, "left"},
                      AlignmentCase{TextAlignment::right, WritingDirection::leftToRight, "right"}));

TEST(TextLayout, HebrewTextIsARightToLeftParagraph) {
    TextLayoutOptions options = wrapped(300);
    // The bytes are the UTF-8 form of four Hebrew letters. The direction is left natural, so it
    // must come from the text.
    TextLayout hebrew("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", Font::systemFont(17), options);  // "שלום"
    EXPECT_TRUE(hebrew.isRightToLeft());
    EXPECT_GT(hebrew.inkRect().minX(), 200) << "natural alignment of a right-to-left paragraph is the right";
    EXPECT_FALSE(TextLayout("Hello", Font::systemFont(17), options).isRightToLeft());
    // Digits have no strong direction of their own, so the paragraph stays left-to-right.
    EXPECT_FALSE(TextLayout("123", Font::systemFont(17), options).isRightToLeft());
    // A direction set in the options wins over what the letters suggest.
    options.direction = WritingDirection::leftToRight;
    EXPECT_FALSE(TextLayout("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", Font::systemFont(17), options).isRightToLeft());
}

TEST(TextLayout, JustifiedLinesReachBothEdgesButTheLastDoesNot) {
    TextLayoutOptions options = wrapped(150);
    options.alignment = TextAlignment::justified;
    Font font = Font::systemFont(17);
    // Both layouts use the same text and width, and the equal line count shows that justifying
    // stretches lines without moving the breaks.
    TextLayout justified(kSentence, font, options);
    options.alignment = TextAlignment::left;
    TextLayout left(kSentence, font, options);
    EXPECT_EQ(justified.lineCount(), left.lineCount());
    // The widest justified line fills the width; left-aligned lines stop at their last word.
    EXPECT_GT(justified.size().width, left.size().width);
    EXPECT_NEAR(justified.size().width, 150, 1);
}

TEST(TextLayout, InkLiesInsideTheLayoutAndTheBaselineInsideTheFirstLine) {
    Font font = Font::systemFont(17);
    TextLayout layout("Hello, world", font);
    platform::Rect ink = layout.inkRect();
    EXPECT_GE(ink.minX(), 0);
    EXPECT_GE(ink.minY(), 0);
    // Glyph shapes may reach slightly past their advance width, hence half a point of slack.
    EXPECT_LE(ink.maxX(), layout.size().width + 0.5);
    EXPECT_LE(ink.maxY(), layout.size().height);
    // The baseline is measured from the top of the layout, which puts it one ascender down.
    EXPECT_NEAR(layout.firstBaseline(), font.ascender(), 1e-9);
    EXPECT_EQ(layout.text(), "Hello, world");
    EXPECT_EQ(layout.font(), font);
}

}  // namespace
