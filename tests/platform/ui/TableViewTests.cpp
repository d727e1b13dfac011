/*
 * Runs a table view through its data source and delegate: which rows get cells, how cells are
 * reused, where rows and headers land, and how selection and row updates behave. The fixture puts
 * a 320 by 440 table on screen, fed by one object that serves a hundred rows and logs the calls it
 * gets. A test changes that object's public fields first and then tells the table, by a reload, an
 * insert or a delete, since the table compares or rereads the counts at that moment. After the
 * content offset is set, layoutIfNeeded runs before cells are examined.
 */
#include "platform/ui/TableView.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using namespace platform;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Data source and delegate in one, steered by its public fields. By default it has one section of
// 100 rows, no titles and no refused row.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::size_t numberOfSections(TableView&) override { return counts.size(); }
    std::size_t numberOfRowsInSection(TableView&, std::size_t section) override { return counts[section]; }
    std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, IndexPath p) override {
        // Counts requests, not cells: a reused cell raises this again, while the set of pointers
        // below grows only for a cell object not seen before.
        ++cellRequests;
        auto cell = table.dequeueReusableCell(identifier, p);
        made.insert(cell.get());
        cell->textLabel()->setText("row " + std::to_string(p.section) + "." + std::to_string(p.row));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, std::size_t section) override {
        // Titles may be fewer than sections; a section past the end gets no header, so with the
        // default empty list the first row starts at 0.
        if (section < titles.size()) return titles[section];
        return std::nullopt;
    }
    std::optional<IndexPath> willSelectRowAt(TableView&, IndexPath p) override {
        events.push_back("willSelect " + std::to_string(p.row));
        // The event is logged before the refusal, so a refused row still leaves a willSelect
        // entry. Only the row number is compared, so the row is refused in every section.
        if (refuseRow && p.row == *refuseRow) return std::nullopt;
        return p;
    }
    void didSelectRowAt(TableView&, IndexPath p) override { events.push_back("didSelect " + std::to_string(p.row)); }
    void didDeselectRowAt(TableView&, IndexPath p) override { events.push_back("didDeselect " + std::to_string(p.row)); }

    std::string identifier = "row";
    std::vector<std::size_t> counts{100};
    std::vector<std::string> titles;
    std::optional<std::size_t> refuseRow;
    int cellRequests = 0;
    // Held only for identity, to count distinct cells; the pointers own nothing and are not
    // followed.
    std::set<TableViewCell*> made;
    std::vector<std::string> events;
};

class TableViews : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        ui.show(screen);
        table = std::make_shared<TableView>(Rect{0, 0, 320, 440});
        // Registered before the first reload, because the data source dequeues by this identifier.
        // The factory runs only when no queued cell can serve, which makes cellsMade the measure
        // of reuse.
        table->registerCell("row", [this](const std::string& id) {
            ++cellsMade;
            return std::make_shared<TableViewCell>(TableViewCellStyle::defaultStyle, id);
        });
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        screen->view()->addSubview(table);
        table->reloadData();
    }

    uitest::UITestEnvironment ui;
    Rows rows;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<TableView> table;
    int cellsMade = 0;
};

TEST_F(TableViews, OnlyTheRowsInViewGetCells) {
    // 440 points of 44-point rows: ten rows.
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(rows.cellRequests, 10);
    EXPECT_EQ(table->contentSize().height, 4400);
    EXPECT_EQ(table->cellForRowAt({0, 9})->frame(), (Rect{0, 396, 320, 44}));
    // Row 10 starts at 10 * 44 = 440, exactly the bottom edge of the view, and touching the edge
    // does not count as being in view.
    EXPECT_EQ(table->cellForRowAt({0, 10}), nullptr);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), Contains("row 0.9"));
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ::testing::Not(Contains("row 0.10")));
}

TEST_F(TableViews, ScrollingReusesTheCellsThatLeftTheView) {
    table->setContentOffset({0, 440});
    table->layoutIfNeeded();
    auto paths = table->indexPathsForVisibleRows();
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths.front(), (IndexPath{0, 10}));
    // The ten rows now shown use the ten cells that left: none was made anew.
    EXPECT_EQ(cellsMade, 10);
    EXPECT_EQ(rows.made.size(), 10u);
    // Empty because all ten cells went back into use; the half-row scroll below therefore has to
    // make an eleventh.
    EXPECT_EQ(table->reuseQueueSize("row"), 0u);
    EXPECT_EQ(table->cellForRowAt({0, 10})->textLabel()->text(), "row 0.10");

    // Halfway between rows, eleven rows meet the view.
    table->setContentOffset({0, 462});
    // The view now spans 462 to 902: row 10 (440 to 484) and row 20 (880 to 924) are both partly
    // in it.
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 11u);
    EXPECT_EQ(cellsMade, 11);
}

TEST_F(TableViews, APanScrollsTheTableAndBringsNewRows) {
    // The offsets are measured from the starting touch, not added up: the table ends at 220, not
    // 320, and 220 / 44 puts row 5 on top.
    EXPECT_TRUE(uitest::pan(*table, {160, 400}, {{0, -100}, {0, -220}}));
    table->layoutIfNeeded();
    EXPECT_EQ(table->contentOffset().y, 220);
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 5}));
}

TEST_F(TableViews, ReloadingShowsTheNewDataInTheSameCells) {
    rows.counts = {3};
    table->reloadData();
    EXPECT_EQ(table->visibleCells().size(), 3u);
    // Three of the ten cells are taken again and the other seven wait in the queue; the content
    // shrinks to 3 * 44 = 132.
    EXPECT_EQ(table->reuseQueueSize("row"), 7u);
    EXPECT_EQ(cellsMade, 10);
    EXPECT_EQ(table->contentSize().height, 132);
}

TEST_F(TableViews, AUserTapSelectsOneRowAndTellsTheDelegate) {
    // The tap is aimed in window coordinates, so frames must be settled first. A y of 50 falls in
    // row 1, which spans 44 to 88.
    ui.window().layoutIfNeeded();
    EXPECT_TRUE(uitest::tapAt(ui.window(), {100, 50}));  // row 1
    EXPECT_TRUE(uitest::pickRow(*table, {0, 3}));
    // The old row is deselected only after the delegate has agreed to the new one, and before
    // didSelect reports it.
    EXPECT_THAT(rows.events, ElementsAre("willSelect 1", "didSelect 1", "willSelect 3", "didDeselect 1", "didSelect 3"));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_TRUE(table->cellForRowAt({0, 3})->isSelected());
    EXPECT_FALSE(table->cellForRowAt({0, 1})->isSelected());

    // Deselecting in code tells nobody.
    rows.events.clear();
    table->deselectRowAt({0, 3}, true);
    EXPECT_TRUE(rows.events.empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViews, ARefusedOrDisallowedSelectionSelectsNothing) {
    rows.refuseRow = 2;
    EXPECT_FALSE(uitest::pickRow(*table, {0, 2}));
    EXPECT_THAT(rows.events, ElementsAre("willSelect 2"));
    table->setAllowsSelection(false);
    EXPECT_FALSE(uitest::pickRow(*table, {0, 4}));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

// The selection belongs to the index path, not the cell: row 0's cell goes off to serve other
// rows, and whichever cell later shows row 0 is selected again.
TEST_F(TableViews, ASelectedRowKeepsItsSelectionWhenScrolledBackIntoView) {
    EXPECT_TRUE(uitest::pickRow(*table, {0, 0}));
    table->setContentOffset({0, 1000});
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAt({0, 0}), nullptr);
    for (TableViewCell* cell : table->visibleCells()) EXPECT_FALSE(cell->isSelected()) << "a reused cell comes back unselected";
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();
    EXPECT_TRUE(table->cellForRowAt({0, 0})->isSelected());
}

TEST_F(TableViews, SectionTitlesAreHeadersOnScreenAndMoveTheRows) {
    rows.counts = {2, 2};
    rows.titles = {"FIRST", "SECOND"};
    table->reloadData();
    EXPECT_EQ(table->rectForRowAt({0, 0}), (Rect{0, 28, 320, 44}));
    // Header 28 plus two rows of 44 is 116. The second section's rows then start at 144, so a
    // point at y 150 lies in its first row.
    EXPECT_EQ(table->rectForHeaderInSection(1), (Rect{0, 116, 320, 28}));
    EXPECT_EQ(table->rectForRowAt({1, 1}), (Rect{0, 188, 320, 44}));
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 150}), (IndexPath{1, 0}));
    // The order matters here: the header texts are listed after those of the rows.
    EXPECT_THAT(uitest::visibleTexts(*table), ElementsAre("row 0.0", "row 0.1", "row 1.0", "row 1.1", "FIRST", "SECOND"));
}

TEST_F(TableViews, AutomaticHeightsAreMeasuredFromTheCellWhenShown) {
    class TallCell : public TableViewCell {
    public:
        using TableViewCell::TableViewCell;
        // Takes the width offered and always answers 80, unlike the estimate of 50, so a measured
        // row can be told from an estimated one.
        Size sizeThatFits(Size size) const override { return {size.width, 80}; }
    };
    table->registerCell("tall", [](const std::string& id) { return std::make_shared<TallCell>(TableViewCellStyle::subtitle, id); });
    rows.identifier = "tall";
    table->setRowHeight(tableViewAutomaticDimension);
    table->setEstimatedRowHeight(50);
    rows.counts = {20};
    table->reloadData();
    // Rows on show are measured (80 each: six fit in 440). The first pass let nine rows in on
    // their 50-point estimates, so nine are measured; the rest still count their estimate.
    EXPECT_EQ(table->rectForRowAt({0, 5}), (Rect{0, 400, 320, 80}));
    EXPECT_EQ(table->visibleCells().size(), 6u);
    EXPECT_EQ(table->contentSize().height, 9 * 80 + 11 * 50);
    table->setContentOffset({0, 1000});
    table->layoutIfNeeded();
    // This row began on its estimate, at 720 + 10 * 50 = 1220, inside the view that spans 1000 to
    // 1440.
    EXPECT_EQ(table->rectForRowAt({0, 19}).size.height, 80) << "scrolled into view, the last row is measured too";
}

// Rows are placed by the running offsets of their section: in a list of 100,000 examples the
// last rows, their headers and a point far down still land exactly (what placing them costs is
// measured by bench/render_bench).
TEST_F(TableViews, AVeryLongListPlacesItsRowsByRunningOffsets) {
    rows.counts = {60000, 40000};
    rows.titles = {"FIRST", "SECOND"};
    table->reloadData();
    table->layoutIfNeeded();
    // Header 28, 60,000 rows, footer 0; header 28, 40,000 rows.
    EXPECT_EQ(table->contentSize().height, 28 + 60000 * 44 + 28 + 40000 * 44);
    EXPECT_EQ(table->rectForRowAt({1, 39999}), (Rect{0, 28 + 60000 * 44 + 28 + 39999 * 44, 320, 44}));
    table->setContentOffset({0, 28 + 60000 * 44 + 28 + 20000 * 44});
    table->layoutIfNeeded();
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{1, 20000}));
    // One point below the top of the first section's last row, so an offset wrong by a single row
    // would give another path.
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 28 + 59999 * 44 + 1}), (IndexPath{0, 59999}));
    table->scrollToRowAt({1, 39999}, TableViewScrollPosition::bottom, false);
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAt({1, 39999})->textLabel()->text(), "row 1.39999");
}

TEST_F(TableViews, UpdatesThatDisagreeWithTheDataSourceAreReported) {
    // The count is raised before the insert is announced: 100 known rows plus one inserted must
    // equal the 101 the data source now gives.
    rows.counts = {101};
    table->insertRows({{0, 0}}, TableViewRowAnimation::automatic);
    EXPECT_TRUE(ui.faults().empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 101u);

    // A mismatch on purpose: 101 rows less one deleted is 100, but the data source says 103. The
    // table reports it and then goes on with 103, as the batch below relies on.
    rows.counts = {103};
    table->deleteRows({{0, 5}}, TableViewRowAnimation::fade);
    ASSERT_EQ(ui.faults().size(), 1u);
    EXPECT_THAT(ui.faults()[0], HasSubstr("section 0 has 103 rows, expected 100"));

    table->beginUpdates();
    rows.counts = {104};
    table->insertRows({{0, 0}}, TableViewRowAnimation::none);
    EXPECT_EQ(table->numberOfRowsInSection(0), 103u) << "a batch is read at its end";
    table->endUpdates();
    // Still the one earlier fault: at the end of the batch 103 plus one inserted agrees with 104.
    EXPECT_EQ(ui.faults().size(), 1u);
}

TEST_F(TableViews, ASelectionFollowsInsertedAndDeletedRows) {
    table->selectRowAt(IndexPath{0, 5}, false, TableViewScrollPosition::none);
    rows.counts = {102};
    table->insertRows({{0, 0}, {0, 1}}, TableViewRowAnimation::automatic);
    // Two rows inserted above move the selection from 5 to 7. Deleting row 7 itself then clears it
    // rather than passing it to a neighbour.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 7}));
    rows.counts = {101};
    table->deleteRows({{0, 7}}, TableViewRowAnimation::automatic);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViews, AnUnregisteredIdentifierIsReportedAndStillGivesACell) {
    auto cell = table->dequeueReusableCell("unknown", IndexPath{0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "unknown");
    // Without an index path the call may come back empty-handed, and it does so without adding a
    // second fault.
    EXPECT_EQ(table->dequeueReusableCell("unknown"), nullptr);
    ASSERT_EQ(ui.faults().size(), 1u);
    EXPECT_THAT(ui.faults()[0], HasSubstr("\"unknown\""));
}

}  // namespace
