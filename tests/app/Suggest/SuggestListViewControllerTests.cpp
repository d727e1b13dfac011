// The suggestion list and its rows on the scripted page engine and the test clock: the throttle,
// the normalised queries, what a reply shows, enabling, the text each row's page gets and the
// text a tapped row hands to its host.
#include "Classes/Suggest/SuggestListViewController.hpp"

#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "support/FakeApplication.hpp"
#include "support/RecordingNetworking.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using norvalix::Suggestion;
using norvalix::SuggestListViewController;
using norvalix::SuggestionTableCell;
using platform::web::ScriptedPageEngine;
using ::testing::ElementsAre;

// Drives the suggestion list without a network, a real web page or real time. A test types with
// suggest, moves the test clock, and finds the resulting query in the recording networking, whose
// stored completion it calls itself through answer, so a reply can come as late as the test likes.
// The rows are then read by label or through the scripted page behind each web view. The fixture
// waits until the rows' pages have loaded before a test begins, and the list starts disabled, so
// most tests call enable first.
class RecordingHost final : public norvalix::SuggestionDelegate {
public:
    void suggestionClickedWithQuery(const std::string& query) override { queries.push_back(query); }
    std::vector<std::string> queries;
};

// Starts from a blank suggestion, so the fields a test does not care about have defined values.
Suggestion suggestion(std::string display, std::string search) {
    Suggestion s = Suggestion::blank();
    s.display = std::move(display);
    s.search = std::move(search);
    return s;
}

// numbered(3) gives d0, d1 and d2. The list leaves out a reply's first suggestion, so "d0" is not
// expected in a row.
std::vector<Suggestion> numbered(int count) {
    std::vector<Suggestion> list;
    for (int i = 0; i < count; ++i) list.push_back(suggestion("d" + std::to_string(i), "s" + std::to_string(i)));
    return list;
}

class SuggestListTest : public ::testing::Test {
protected:
    // The page folder and the networking are set before the list is created, because the rows
    // start loading their pages when they are made. The list then goes into a host by the usual
    // containment order: add the child, add its view, report the move.
    SuggestListTest() {
        networking.localPageFolder = "/bundle";
        app.setNetworking(&networking);
        list = SuggestListViewController::fromStoryboard(&app);
        host = std::make_shared<platform::ViewController>();
        host->addChildViewController(list);
        host->view()->addSubview(list->viewShared());
        list->didMoveToParentViewController(host.get());
        list->setDelegate(&recordingHost);
        ui.show(host);
        // Each row's page loads once, when the row is made.
        EXPECT_TRUE(platform::uitest::pumpUntil([&] {
            return std::ranges::all_of(list->cells(), [](const auto& cell) { return cell->loaded(); });
        }));
    }
    // The list and its host go first, and the pump then runs what they left queued while the
    // environment, application and networking still exist.
    ~SuggestListTest() override {
        list.reset();
        host.reset();
        ui.pump();
    }

    std::vector<std::string> queries() const {
        std::vector<std::string> texts;
        for (const auto& q : networking.suggestionQueries) texts.push_back(q.query);
        return texts;
    }
    // Plays the server for one recorded query. nullopt is passed on as a failure without a list,
    // while an empty vector is a success with nothing in it. The pump lets the rows take the
    // result before the test looks.
    void answer(std::size_t index, std::optional<std::vector<Suggestion>> reply) {
        ASSERT_LT(index, networking.suggestionQueries.size());
        networking.suggestionQueries[index].completion(reply.has_value(), reply);
        ui.pump();
    }
    // Gives one text per row, with "" for a blank row, so the expected lists have four entries
    // even when fewer suggestions are shown.
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const auto& cell : list->cells()) texts.push_back(cell->accessibilityLabel());
        return texts;
    }
    ScriptedPageEngine& page(std::size_t row) { return *ScriptedPageEngine::of(*list->cells().at(row)->webView()); }
    void enable() { list->enable(true, constraint, 120.0); }

    // Declared first and so destroyed last, after the objects that use its queue and clock.
    platform::uitest::UITestEnvironment ui;
    testsupport::FakeApplication app;
    testsupport::RecordingNetworking networking;
    RecordingHost recordingHost;
    std::shared_ptr<platform::ViewController> host;
    std::shared_ptr<SuggestListViewController> list;
    // Stands alone with no items attached: the tests only read back the constant that enable
    // writes.
    std::shared_ptr<platform::LayoutConstraint> constraint = platform::LayoutConstraint::make(
        nullptr, platform::LayoutAttribute::height, platform::LayoutRelation::equal, 0);
};

TEST_F(SuggestListTest, ABurstOfKeysGivesOneQueryWithTheLastText) {
    enable();
    // After quiet, a query runs on the next turn of the main queue, without the clock moving.
    list->suggest("x");
    ui.pump();
    EXPECT_THAT(queries(), ElementsAre("x"));

    // 0.05 s after that query: two changes 0.05 s apart wait for one run 0.15 s after the first.
    ui.advance(50ms);
    // With the first query at 0 ms, this change comes at 50 ms and the next at 100 ms. Nothing may
    // run at 199 ms, and one query runs at 200 ms. A wait restarted by the second change would end
    // at 250 ms instead.
    list->suggest("x^2");
    ui.advance(50ms);
    list->suggest("x^2+");
    ui.advance(99ms);
    EXPECT_THAT(queries(), ElementsAre("x"));
    ui.advance(1ms);
    EXPECT_THAT(queries(), ElementsAre("x", "x^2+"));

    // More quiet than the interval: at once again.
    ui.advance(151ms);
    list->suggest("x^2+1");
    ui.pump();
    EXPECT_THAT(queries(), ElementsAre("x", "x^2+", "x^2+1"));
    // A long wait shows that the immediate query left no second, delayed run behind.
    ui.advance(1s);
    EXPECT_EQ(queries().size(), 3u);
}

TEST_F(SuggestListTest, QueriesAreNormalisedAndAnEmptyOneClearsWithoutAQuery) {
    // "\:" turns into a space, the empty "\left(,\right)" pair is dropped, and so is a "dx" at the
    // end. "dx+dx" therefore becomes "dx+": the leading "dx" stays.
    struct Case {
        std::string typed;
        std::string normalized;
    };
    const std::vector<Case> cases = {
        {"\\int\\:x\\:dx", "\\int x "},
        {"\\left(,\\right)", ""},
        {"\\left(,\\right)+1", "+1"},
        {"dx+dx", "dx+"},
        {"a\\:\\:b", "a  b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestListViewController::normalizedQuery(c.typed), c.normalized) << c.typed;
    }

    enable();
    list->suggest("x");
    ui.pump();
    answer(0, numbered(3));
    EXPECT_THAT(shownTexts(), ElementsAre("d1", "d2", "", ""));
    ui.advance(1s);
    // This normalises to "", so the rows are blanked and the cached query becomes "", with the
    // query count still at 1.
    list->suggest("\\left(,\\right)");
    ui.advance(1s);
    EXPECT_EQ(queries().size(), 1u);
    EXPECT_EQ(list->cachedQuery(), "");
    EXPECT_THAT(shownTexts(), ElementsAre("", "", "", ""));
}

TEST_F(SuggestListTest, AReplyShowsItsSecondToFifthSuggestionsAtMost) {
    enable();
    struct Case {
        std::optional<std::vector<Suggestion>> reply;
        std::vector<std::string> shown;
    };
    // Each reply comes after rows "d1".."d4" were on show.
    const std::vector<Case> cases = {
        {numbered(6), {"d1", "d2", "d3", "d4"}},
        {numbered(1), {"", "", "", ""}},
        {std::vector<Suggestion>{}, {"", "", "", ""}},
        {numbered(3), {"d1", "d2", "", ""}},
        {std::nullopt, {"d1", "d2", "d3", "d4"}},  // no list: the rows stay
    };
    // Each case uses two queries. The even one fills all four rows, the odd one brings the reply
    // under test: case 3 uses queries 6 and 7. Without the refill, rows left by the case before
    // could make a wrong result pass.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A second of quiet takes the list past its throttle, so the next text is asked for on a
        // single pump and the query index stays in step.
        ui.advance(1s);
        list->suggest("q" + std::to_string(2 * i));
        ui.pump();
        answer(2 * i, numbered(5));
        ASSERT_THAT(shownTexts(), ElementsAre("d1", "d2", "d3", "d4"));
        ui.advance(1s);
        list->suggest("q" + std::to_string(2 * i + 1));
        ui.pump();
        answer(2 * i + 1, cases[i].reply);
        EXPECT_EQ(shownTexts(), cases[i].shown) << "case " << i;
        EXPECT_LE(list->currentSuggestions().size(), SuggestListViewController::rowCount);
    }
    // Replies of different lengths fill the same four rows; none are added or removed.
    EXPECT_EQ(list->cells().size(), 4u);
    EXPECT_EQ(list->cellStackView()->arrangedSubviews().size(), 4u);
}

TEST_F(SuggestListTest, AReplyAfterTheInputWasClearedChangesNothing) {
    enable();
    list->suggest("x");
    ui.pump();
    // The query for "x" is already out when the input is cleared, so its reply must be dropped, or
    // suggestions would appear under an empty input.
    list->clear();
    ui.pump();
    answer(0, numbered(5));
    EXPECT_THAT(shownTexts(), ElementsAre("", "", "", ""));
    // The list still holds four entries although the rows show no text.
    EXPECT_EQ(list->currentSuggestions().size(), 4u);
}

TEST_F(SuggestListTest, DisabledItOnlyRemembersAndEnablingAsksForTheTextTypedMeanwhile) {
    // Nothing has enabled the list yet, so the text is remembered and not sent, however long the
    // clock runs.
    list->suggest("x");
    ui.advance(1s);
    EXPECT_TRUE(queries().empty());
    list->suggest("x+1");
    ui.advance(1s);
    EXPECT_TRUE(queries().empty());
    EXPECT_EQ(list->cachedQuery(), "x+1");

    // Enabling writes the given height to the constraint and asks once, for the latest text; "x"
    // was overwritten and is not asked for.
    list->enable(true, constraint, 120.0);
    EXPECT_DOUBLE_EQ(constraint->constant(), 120.0);
    ui.pump();
    EXPECT_THAT(queries(), ElementsAre("x+1"));
    answer(0, numbered(3));

    // Disabling keeps the rows on show and stops new queries; enabling again while on asks
    // for nothing more.
    list->enable(false, constraint, 0.0);
    ui.advance(1s);
    list->suggest("x+12");
    ui.advance(1s);
    EXPECT_THAT(shownTexts(), ElementsAre("d1", "d2", "", ""));
    EXPECT_EQ(queries().size(), 1u);
    // The first call asks for "x+12", typed while the list was off; the second finds it on already
    // and must add no query.
    list->enable(true, constraint, 80.0);
    list->enable(true, constraint, 80.0);
    ui.advance(1s);
    EXPECT_THAT(queries(), ElementsAre("x+1", "x+12"));
}

TEST_F(SuggestListTest, SwitchedOffTheAreaTakesTheHeightOfTheLayout) {
    using SizeClass = platform::UserInterfaceSizeClass;
    // With a regular width the height is 90 whatever the vertical class. With a compact width it
    // is 20 for a regular height and 5 for a compact one.
    struct Case {
        SizeClass horizontal;
        SizeClass vertical;
        double height;
    };
    const std::vector<Case> cases = {
        {SizeClass::regular, SizeClass::regular, 90.0},  {SizeClass::regular, SizeClass::compact, 90.0},
        {SizeClass::compact, SizeClass::regular, 20.0},  {SizeClass::compact, SizeClass::compact, 5.0},
    };
    for (const auto& c : cases) {
        platform::TraitCollection traits;
        traits.horizontalSizeClass = c.horizontal;
        traits.verticalSizeClass = c.vertical;
        host->setOverrideTraitCollection(traits, list.get());
        // The 200 passed here must not reach the constraint: when switching off, the height comes
        // from the size classes.
        list->enable(false, constraint, 200.0);
        EXPECT_DOUBLE_EQ(constraint->constant(), c.height)
            << static_cast<int>(c.horizontal) << "/" << static_cast<int>(c.vertical);
        EXPECT_FALSE(list->currentlyEnabled());
    }
}

TEST_F(SuggestListTest, EachRowsPageGetsItsTextAndGivesItsHeight) {
    // Every row has loaded its page by now: a text reaches it at once.
    ASSERT_EQ(list->cells().size(), 4u);
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(list->cells()[row]->row(), static_cast<int>(row));
        EXPECT_TRUE(list->cells()[row]->loaded());
        EXPECT_EQ(page(row).loads().size(), 1u);
        EXPECT_EQ(page(row).loads()[0].url, "file:///bundle/SuggestResult.html");
    }
    // The answers are scripted before any text is sent, because a row takes its height from what
    // setLatex returns. Row 0 gets a number, row 1 a text that cannot be used as a height.
    page(0).answerPrefix("setLatex(", nlohmann::json(32.5));
    page(1).answerPrefix("setLatex(", nlohmann::json("tall"));
    enable();
    // Sets the second argument of the setLatex calls expected below.
    list->setIsBig(true);
    list->suggest("f");
    ui.pump();
    // The first suggestion is skipped, so "a b" goes to row 0, "f'(x)" to row 1 and the text with
    // the line break to row 2. Row 3 stays blank.
    answer(0, std::vector<Suggestion>{suggestion("f", "f"), suggestion("a b", "a b"), suggestion("f'(x)", "f'(x)"),
                                      suggestion("x\n\\'y", "x")});
    ui.pump();
    // The space becomes "\:", and its backslash is doubled because the text sits inside a script
    // literal; the page's script reads "a\:b".
    EXPECT_EQ(page(0).calls().back(), "setLatex('a\\\\:b', true);");
    EXPECT_EQ(page(1).calls().back(), "setLatex('f\\'(x)', true);");
    EXPECT_EQ(page(2).calls().back(), "setLatex('x\\u000a\\\\\\'y', true);");
    EXPECT_DOUBLE_EQ(list->cells()[0]->webViewHeight()->constant(), 32.5);
    // No number: the height stays.
    EXPECT_DOUBLE_EQ(list->cells()[1]->webViewHeight()->constant(), SuggestionTableCell::initialHeight);
    EXPECT_FALSE(list->cells()[0]->bottomBorder()->isHidden());
    // The last row has no line under it, even though it is blank here.
    EXPECT_TRUE(list->cells()[3]->bottomBorder()->isHidden());

    // The same text and big flag again: the page is not called again.
    const auto callsBefore = page(0).calls().size();
    list->cells()[0]->update("a b", true);
    ui.pump();
    EXPECT_EQ(page(0).calls().size(), callsBefore);
}

TEST_F(SuggestListTest, ARowUpdatedBeforeItsPageLoadedShowsTheTextWhenLoadingEnds) {
    // This row stands outside the list and the queue has not been pumped since it was made, so its
    // page is still loading when update is called.
    auto row = std::make_shared<SuggestionTableCell>(&app);
    auto& rowPage = *ScriptedPageEngine::of(*row->webView());
    row->update("x y", false);
    EXPECT_FALSE(row->loaded());
    EXPECT_TRUE(rowPage.calls().empty());
    EXPECT_EQ(row->displayedText(), "x\\\\:y");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return row->loaded(); }));
    // Exactly one call, made when loading ends: the early update was held back, neither lost nor
    // sent twice.
    EXPECT_THAT(rowPage.calls(), ElementsAre("setLatex('x\\\\:y', false);"));
}

TEST_F(SuggestListTest, ATappedRowHandsItsSearchTextWholeToTheHost) {
    enable();
    list->suggest("f");
    ui.pump();
    answer(0, std::vector<Suggestion>{suggestion("f", "f"), suggestion("a b", "a\\:b"),
                                      suggestion("f'(x)", "f'(x)\\cdot\\frac{1}{2}"), suggestion("empty", ""),
                                      suggestion("50%", "50\\%25 x")});
    // The first row goes through a real tap at its centre; the calls after it hand row numbers
    // straight to the handler.
    ASSERT_TRUE(platform::uitest::tapCenter(*list->cells()[0]));
    list->suggestionCellClicked(1);
    list->suggestionCellClicked(2);  // an empty search text
    list->suggestionCellClicked(3);  // "%" as the page's escape of itself
    list->suggestionCellClicked(4);  // no such row
    // Of the six clicks only three reach the host. The empty search text and the rows 4 and -1,
    // just outside the valid 0 to 3, are ignored without a call.
    list->suggestionCellClicked(-1);
    // The search text is escaped for the page, and "%" also becomes "%25", so the "%25" in the
    // last text turns into "%2525" and survives one round of percent-decoding.
    EXPECT_THAT(recordingHost.queries,
                ElementsAre("a\\\\:b", "f\\'(x)\\\\cdot\\\\frac{1}{2}", "50\\\\%2525\\\\:x"));
}

TEST(SuggestionTextForPage, EscapesEveryCharacterThatWouldEndOrChangeTheLiteral) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"x^2", "x^2"},
        {"a b", "a\\\\:b"},
        {"\\frac{1}{2}", "\\\\frac{1}{2}"},
        {"f'(x)", "f\\'(x)"},
        {"\\'", "\\\\\\'"},
        {"a\tb\r", "a\\u0009b\\u000d"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9", "x\\u2028y\\u2029"},
        {"\xCF\x80r^2", "\xCF\x80r^2"},
        {"%27", "%27"},
    };
    for (const auto& c : cases) EXPECT_EQ(SuggestionTableCell::escapedForPage(c.text), c.escaped) << c.text;
}

}  // namespace
