// The notebook filter editor: its table against the store's notes (type, favourites, topic and
// tag sections with their headers), the rows of the opening filter ticked, ticking and unticking
// rows, "APPLY" while the choice differs from the opening one, clear, apply and back; and the
// chosen filter applied to the notebook's rows.
#include "tests/library/UI/Notebook/NoteEditorsFixture.hpp"

#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/UI/Notebook/Filter/EditNotesFilterViewController.hpp"
#include "Classes/UI/Notebook/Filter/FilterHeader.hpp"
#include "Classes/UI/Notebook/Filter/FilterRow.hpp"
#include "platform/foundation/Bundle.hpp"

#include <gmock/gmock.h>

namespace {

using notebooktests::Note;
using notebooktests::text;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Path = platform::IndexPath;

// The tests address rows by section and row. The sections have fixed places: 0 for types, 1 for
// favourites, 2 for topics and 3 for tags. Rows within a section are sorted by their text.
class EditNotesFilterTest : public notebooktests::NoteEditorsFixture {
protected:
    // What the editor's callback last reported. The count shows whether leaving the screen reports
    // exactly once, and the filter pointer lets a test check for the very object it passed in.
    struct Outcome {
        int calls = 0;
        bool applied = false;
        std::shared_ptr<norvalix::Filter> filter;
    };

    // The usual notebook: two solutions (one a favourite), a practice note and a graph, over two
    // topics and three tags.
    void addUsualNotes() {
        // The first two notes name no savedFrom, and the tests expect them under Solutions. The
        // graph has neither topic nor tags, so it must add no row to those sections.
        addNote({.problem = "x^2=4", .tags = {"exam", "algebra"}, .topic = std::string("Quadratics"), .favorite = true});
        addNote({.problem = "2x+1=3", .tags = {"algebra"}, .topic = std::string("Linear")});
        addNote({.problem = "practice-1", .tags = {"h\u00e9"}, .savedFrom = "Practice", .topic = std::string("Linear")});
        addNote({.problem = "y=x", .savedFrom = "Graphing Calculator"});
    }
    // A null filter opens the editor with nothing ticked. The callback writes into the fixture, so
    // the editor must not report after the fixture is gone.
    std::shared_ptr<norvalix::EditNotesFilterViewController> openEditor(std::shared_ptr<norvalix::Filter> initial) {
        return open(std::make_shared<norvalix::EditNotesFilterViewController>(
            app, std::move(initial), [this](bool applied, std::shared_ptr<norvalix::Filter> filter) {
                ++outcome.calls;
                outcome.applied = applied;
                outcome.filter = std::move(filter);
            }));
    }
    static std::vector<std::string> rowTexts(platform::TableView& table, std::size_t section) {
        std::vector<std::string> texts;
        for (std::size_t row = 0; row < table.numberOfRowsInSection(section); ++row) {
            // A table has cells just for the rows on screen, so each row is scrolled into view and
            // laid out before its cell is asked for. A cell that is missing or of another class
            // gives "<no row>", which shows up in the comparison instead of crashing.
            table.scrollToRowAt({section, row}, platform::TableViewScrollPosition::none, false);
            table.layoutIfNeeded();
            auto* cell = dynamic_cast<norvalix::FilterRow*>(table.cellForRowAt({section, row}));
            texts.push_back(cell && cell->filterText ? cell->filterText->text() : "<no row>");
        }
        return texts;
    }
    // Compares with the screen's own button object, and a bar without a right button counts as not
    // showing it.
    static bool showsApply(norvalix::EditNotesFilterViewController& screen) {
        auto right = screen.navigationItem().rightBarButtonItem();
        return right && right == screen.applyButton;
    }
    // The problems the notebook lists for the filter, sorted.
    std::vector<std::string> listed(const norvalix::Filter& filter) {
        std::vector<std::string> problems;
        for (const auto& note : repository().entries(filter)) problems.push_back(note->problem().value_or("<nil>"));
        return sorted(problems);
    }
    // Ticks a type by its key in the dict, which is separate from the localised text that the row
    // shows.
    std::shared_ptr<norvalix::Filter> solutionsFilter() {
        auto filter = repository().blankFilter();
        filter->typeFilter().dict[norvalix::NotebookEntryRepository::Solutions] = true;
        return filter;
    }

    // Not reset by openEditor, so calls adds up over the editors opened in one test.
    Outcome outcome;
};

// The check marks are images of the app's main bundle: the app's resource folder stands in for it.
class EditNotesFilterPicturesTest : public EditNotesFilterTest {
protected:
    // Without the variable the bundle path stays untouched, and the test that needs the images
    // skips itself.
    EditNotesFilterPicturesTest() {
        if (const char* source = std::getenv("NORVALIX_TEST_SOURCE_DIR")) {
            platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(source) / "app" / "Resources");
        }
    }
    // The path is set for the whole process, so it must be put back or later tests would read
    // their resources from this folder.
    ~EditNotesFilterPicturesTest() override { platform::Bundle::setMainBundlePathForTesting(std::nullopt); }
};

TEST_F(EditNotesFilterTest, TheTableListsEveryKnownTypeTopicAndTagUnderItsHeader) {
    addUsualNotes();
    auto screen = openEditor(nullptr);
    EXPECT_EQ(screen->nibName(), "EditNotesFilter");
    platform::TableView& table = *screen->tableView;
    ASSERT_EQ(table.numberOfSections(), 4u);
    EXPECT_TRUE(table.allowsMultipleSelection());
    // The expected rows are sorted by localised text here as well, so the check holds in whatever
    // language the texts come in.
    std::vector<std::string> types = {text("Graphing Calculator"), text("Practice"), text("Solutions")};
    std::sort(types.begin(), types.end());
    EXPECT_EQ(rowTexts(table, 0), types) << "type rows follow their localised texts";
    EXPECT_THAT(rowTexts(table, 1), ElementsAre(text("FAVORITE_STARRED")));
    // Two notes have the topic Linear, yet it gets one row. In the tags the accented one comes
    // last, as its second letter sorts after the ASCII letters.
    EXPECT_THAT(rowTexts(table, 2), ElementsAre("Linear", "Quadratics"));
    EXPECT_THAT(rowTexts(table, 3), ElementsAre("algebra", "exam", "h\u00e9"));
    const char* titles[] = {"FILTER_BY_TYPE", "FILTER_BY_FAVORITE", "FILTER_BY_TOPIC", "FILTER_BY_TAG"};
    for (std::size_t section = 0; section < 4; ++section) {
        SCOPED_TRACE(section);
        // Header views, like cells, exist just for what is on screen, so the section is scrolled
        // to the top before its header is asked for.
        table.setContentOffset({0, table.rectForHeaderInSection(section).minY()});
        table.layoutIfNeeded();
        auto* header = dynamic_cast<norvalix::FilterHeader*>(table.headerViewForSection(section));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->headerTextLabel->text(), text(titles[section]));
        // The separator divides a section from the one above it, so the first header hides it.
        EXPECT_EQ(header->topSeparator->isHidden(), section == 0);
        EXPECT_EQ(table.rectForHeaderInSection(section).height(), 60);
        EXPECT_TRUE(header->headerTextLabel->font().isBold());
    }
    table.setContentOffset({0, 0});
    EXPECT_FALSE(showsApply(*screen));
    EXPECT_THAT(platform::uitest::visibleTexts(ui.window()), ::testing::Contains(text("FILTER_TITLE")));
}

TEST_F(EditNotesFilterTest, EmptyTopicAndTagSectionsHaveNoRowsNoTitleAndNoHeight) {
    addNote({.problem = "x", .savedFrom = "Solutions"});
    auto screen = openEditor(nullptr);
    platform::TableView& table = *screen->tableView;
    EXPECT_EQ(table.numberOfRowsInSection(2), 0u);
    EXPECT_EQ(table.numberOfRowsInSection(3), 0u);
    // Empty sections shrink to nothing but keep their place, so the tags remain section 3 even
    // when there are no topics.
    EXPECT_EQ(table.rectForHeaderInSection(2).height(), 0);
    EXPECT_EQ(table.rectForHeaderInSection(3).height(), 0);
    EXPECT_EQ(table.rectForHeaderInSection(1).height(), 60) << "favourites always has its row";
    EXPECT_EQ(screen->blankFilter->text(2), std::nullopt);
    EXPECT_EQ(screen->blankFilter->text(3), std::nullopt);
}

TEST_F(EditNotesFilterTest, TheOpeningFiltersRowsAreTickedAndTickingThenUntickingHidesApplyAgain) {
    addUsualNotes();
    auto opening = solutionsFilter();
    opening->setFilterFavorites(true);
    opening->tagFilter().dict["exam"] = true;
    // The description serves as a snapshot: the editor is handed the filter object itself, and
    // comparing the text at the end shows whether its content changed.
    const std::string before = opening->description();
    auto screen = openEditor(opening);
    platform::TableView& table = *screen->tableView;
    std::vector<std::string> types = rowTexts(table, 0);
    // The row of Solutions depends on the language, so it is looked up by its text and not written
    // as a number.
    std::size_t solutionsRow = std::find(types.begin(), types.end(), text("Solutions")) - types.begin();
    // Path{3, 1} is exam, as the tags sort to algebra, exam and the accented one.
    EXPECT_THAT(table.indexPathsForSelectedRows(),
                ::testing::UnorderedElementsAre(Path{0, solutionsRow}, Path{1, 0}, Path{3, 1}));
    // cellForRowAt gives no cell for a row outside the screen, and the check below uses the cell
    // without testing it for null.
    table.scrollToRowAt({0, solutionsRow}, platform::TableViewScrollPosition::none, false);
    table.layoutIfNeeded();
    EXPECT_TRUE(table.cellForRowAt({0, solutionsRow})->isSelected());
    EXPECT_FALSE(showsApply(*screen));
    // The editor works on the opening object until the first tick and then switches to another
    // one, which is how the caller's filter stays as it was.
    EXPECT_EQ(screen->currentFilter, screen->initialFilter) << "the very object until a change";

    ASSERT_TRUE(platform::uitest::pickRow(table, {2, 0}));
    EXPECT_TRUE(showsApply(*screen));
    EXPECT_NE(screen->currentFilter, screen->initialFilter);
    // Picking a ticked row unticks it. APPLY goes although the current filter is now a different
    // object, so the comparison is by content and not by identity.
    ASSERT_TRUE(platform::uitest::pickRow(table, {2, 0}));
    EXPECT_FALSE(showsApply(*screen));
    EXPECT_THAT(table.indexPathsForSelectedRows(), ::testing::Not(::testing::Contains(Path{2, 0})));
    EXPECT_EQ(opening->description(), before) << "the opening filter is never changed";
}

TEST_F(EditNotesFilterTest, ATagAddedAfterTheNotebooksFilterWasMadeGetsItsRowAndTheTicksStillMatch) {
    addUsualNotes();
    auto opening = repository().blankFilter();
    opening->tagFilter().dict["exam"] = true;
    // The tag arrives after the filter was made, so the filter has no entry for it. The editor has
    // to bring the two together from the store when it opens.
    addNote({.problem = "new", .tags = {"aaa-first"}});
    auto screen = openEditor(opening);
    platform::TableView& table = *screen->tableView;
    EXPECT_THAT(rowTexts(table, 3), ElementsAre("aaa-first", "algebra", "exam", "h\u00e9"));
    // exam moves from row 1 to row 2 because aaa-first sorts before it. Ticks follow the tag's
    // key, and one kept by row number would now sit on algebra.
    EXPECT_THAT(table.indexPathsForSelectedRows(), ElementsAre(Path{3, 2}));
}

TEST_F(EditNotesFilterTest, AKeyTheStoreNoLongerHasGetsNoRow) {
    addUsualNotes();
    auto opening = repository().blankFilter();
    // A filter can outlive a tag that it names. Such a key must neither produce a tick on some
    // other row nor make the filter look changed as soon as the screen opens.
    opening->tagFilter().dict["gone"] = true;
    auto screen = openEditor(opening);
    EXPECT_THAT(screen->tableView->indexPathsForSelectedRows(), IsEmpty());
    EXPECT_FALSE(showsApply(*screen)) << "the descriptions still match";
}

TEST_F(EditNotesFilterTest, ClearUnticksEverythingAndApplyingItGivesABlankFilter) {
    addUsualNotes();
    auto screen = openEditor(solutionsFilter());
    screen->clearFilterPressed();
    EXPECT_THAT(screen->tableView->indexPathsForSelectedRows(), IsEmpty());
    // The opening filter had Solutions ticked, so a blank choice is a change and can be applied.
    EXPECT_TRUE(showsApply(*screen));
    screen->userApplied();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.applied);
    ASSERT_TRUE(outcome.filter);
    EXPECT_TRUE(outcome.filter->isBlank());
    EXPECT_FALSE(isShown(screen.get()));
}

TEST_F(EditNotesFilterTest, ClearOnABlankOpeningFilterShowsNoApply) {
    addUsualNotes();
    auto screen = openEditor(nullptr);
    // Ticks a row first so that clear has something to undo. The result is blank like the opening
    // filter, and a null opening filter counts as blank, so nothing is left to apply.
    ASSERT_TRUE(platform::uitest::pickRow(*screen->tableView, {1, 0}));
    screen->clearFilterPressed();
    EXPECT_FALSE(showsApply(*screen));
}

TEST_F(EditNotesFilterTest, BackReportsTheOpeningFilterUnchangedAndPops) {
    addUsualNotes();
    auto opening = solutionsFilter();
    auto screen = openEditor(opening);
    // Makes a pending change that going back has to throw away; without it the checks below would
    // pass even if the editor handed over its current filter.
    ASSERT_TRUE(platform::uitest::pickRow(*screen->tableView, {1, 0}));
    auto back = screen->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(back);
    ASSERT_TRUE(platform::uitest::tap(*back));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.applied);
    // Compares pointers: the caller gets back the object it passed in, not a copy.
    EXPECT_EQ(outcome.filter, opening);
    EXPECT_FALSE(opening->filterFavorites());
    EXPECT_FALSE(isShown(screen.get()));
}

TEST_F(EditNotesFilterTest, TheChosenRowsFilterTheNotebooksRows) {
    addUsualNotes();
    struct Case {
        const char* name;
        std::vector<Path> rows;  // in table order: types sorted by text, topics, tags
        std::vector<std::string> listed;
    };
    // Pairs of shown text and key, sorted by the text, give the order of the type rows in the
    // current language. typeRow can then turn a key into a row.
    auto types = [&] {
        std::vector<std::pair<std::string, std::string>> shown = {{text("Graphing Calculator"), "Graphing Calculator"},
                                                                  {text("Practice"), "Practice"},
                                                                  {text("Solutions"), "Solutions"}};
        std::sort(shown.begin(), shown.end());
        return shown;
    }();
    auto typeRow = [&](const std::string& key) {
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (types[i].second == key) return Path{0, i};
        }
        // Lies outside the four sections, so a mistyped key cannot pass for a real row.
        return Path{9, 9};
    };
    // Rows ticked in one section widen the choice, and different sections narrow it. Two types
    // give both solutions plus the graph, while Practice with Linear leaves practice-1 alone. In
    // the last case Quadratics has just x^2=4 and the accented tag just practice-1, so no note
    // meets both.
    const Case cases[] = {
        {"nothing", {}, {"2x+1=3", "practice-1", "x^2=4", "y=x"}},
        {"type solutions", {typeRow("Solutions")}, {"2x+1=3", "x^2=4"}},
        {"two types", {typeRow("Solutions"), typeRow("Graphing Calculator")}, {"2x+1=3", "x^2=4", "y=x"}},
        {"favourites", {{1, 0}}, {"x^2=4"}},
        {"topic linear", {{2, 0}}, {"2x+1=3", "practice-1"}},
        {"tag algebra", {{3, 0}}, {"2x+1=3", "x^2=4"}},
        {"non-ASCII tag", {{3, 2}}, {"practice-1"}},
        {"type and topic", {typeRow("Practice"), {2, 0}}, {"practice-1"}},
        {"favourites and tag", {{1, 0}, {3, 0}}, {"x^2=4"}},
        {"topic and tag with no note in common", {{2, 1}, {3, 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = openEditor(nullptr);
        for (const Path& row : c.rows) ASSERT_TRUE(platform::uitest::pickRow(*screen->tableView, row));
        EXPECT_EQ(showsApply(*screen), !c.rows.empty());
        // With nothing ticked there is no APPLY to press, so this case leaves by cancelling. The
        // callback still gets a filter although the editor was opened with null, and that filter
        // lists the whole notebook.
        if (c.rows.empty()) {
            screen->userCanceled();
        } else {
            screen->userApplied();
        }
        ASSERT_TRUE(outcome.filter);
        EXPECT_EQ(listed(*outcome.filter), c.listed);
        // Makes sure that the next case starts from the root screen, whichever way this editor was
        // left.
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(EditNotesFilterTest, TheSameChoiceReachedInAnotherOrderIsNoChange) {
    addUsualNotes();
    auto opening = repository().blankFilter();
    opening->tagFilter().dict["algebra"] = true;
    opening->tagFilter().dict["exam"] = true;
    auto screen = openEditor(opening);
    platform::TableView& table = *screen->tableView;
    // Unticks algebra, then exam, and ticks them again as exam, then algebra. The choice ends
    // equal to the opening one, so the comparison must not depend on the order in which the keys
    // were last changed.
    ASSERT_TRUE(platform::uitest::pickRow(table, {3, 0}));
    ASSERT_TRUE(platform::uitest::pickRow(table, {3, 1}));
    ASSERT_TRUE(platform::uitest::pickRow(table, {3, 1}));
    ASSERT_TRUE(platform::uitest::pickRow(table, {3, 0}));
    EXPECT_FALSE(showsApply(*screen));
}

TEST_F(EditNotesFilterPicturesTest, TickedRowsShowTheCheckedMarkAndAPictureOfTheEditor) {
    if (!std::getenv("NORVALIX_TEST_SOURCE_DIR")) GTEST_SKIP() << "run through CTest to find the app's images";
    addUsualNotes();
    auto screen = openEditor(solutionsFilter());
    platform::TableView& table = *screen->tableView;
    ASSERT_TRUE(platform::uitest::pickRow(table, {1, 0}));
    EXPECT_TRUE(showsApply(*screen));
    auto* ticked = dynamic_cast<norvalix::FilterRow*>(table.cellForRowAt({1, 0}));
    // Row 0 of the types serves as the unticked one, which relies on another type's text sorting
    // before that of Solutions, the type ticked by the opening filter.
    auto* unticked = dynamic_cast<norvalix::FilterRow*>(table.cellForRowAt({0, 0}));
    ASSERT_TRUE(ticked && unticked);
    ASSERT_TRUE(ticked->checkmark->image());
    ASSERT_TRUE(unticked->checkmark->image());
    // Compares the pixels and not the image objects, since two separate objects could still show
    // the same mark.
    EXPECT_NE(ticked->checkmark->image()->argb(), unticked->checkmark->image()->argb());
    std::string path = picture("edit-notes-filter");
    SCOPED_TRACE(path);
}

TEST(FilterRowTest, PlainRowsAndHeadersHaveNoOutletsAndTickingThemIsSafe) {
    // A row made in code has no nib to connect its outlets, so filterText is null and selecting
    // the row has to work without them. The selection style is none because the check mark shows
    // the state instead of a highlight.
    norvalix::FilterRow row(platform::TableViewCellStyle::defaultStyle, "FilterRow");
    row.setSelected(true);
    EXPECT_TRUE(row.isSelected());
    EXPECT_EQ(row.filterText, nullptr);
    EXPECT_EQ(row.selectionStyle(), platform::TableViewCellSelectionStyle::none);
    norvalix::FilterHeader header;
    // Called by hand on a header without a nib, so the setup in it must cope with a null label.
    header.awakeFromNib();
    EXPECT_EQ(header.headerTextLabel, nullptr);
}

}  // namespace
