// A grouped table drawn in both layout directions: a subtitle cell, a value1 cell and a plain
// cell, under a section header and over a section footer, with texts of either direction. The
// checks read on which side of each label its ink lies: natural alignment is the leading edge of
// the layout direction whatever the text (a row of stars, a Latin name, a version number), and
// the value1 detail sits at the trailing edge. With NORVALIX_SAMPLE_RTL_TABLE set to a file path,
// the right-to-left picture is also saved there as a PNG, to look at.
#include "RendererPixels.hpp"

#include "platform/ui/Label.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace platform;
using namespace renderertest;

namespace {

class SettingsSource : public TableViewDataSource {
public:
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, IndexPath p) override {
        static const char* const ids[] = {"subtitle", "value1", "plain"};
        auto cell = table.dequeueReusableCell(ids[p.row], p);
        switch (p.row) {
        case 0:
            cell->textLabel()->setText("\u05D3\u05E8\u05D2\u05D5 \u05D0\u05D5\u05EA\u05E0\u05D5");  // "rate us"
            cell->detailTextLabel()->setText("\u2605\u2605\u2605\u2605\u2605");
            break;
        case 1:
            cell->textLabel()->setText("\u05E9\u05E4\u05D4");  // "language"
            cell->detailTextLabel()->setText("English");
            break;
        default: cell->textLabel()->setText("Norvalix"); break;
        }
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, std::size_t) override { return "Account"; }
    std::optional<std::string> titleForFooterInSection(TableView&, std::size_t) override {
        return "Norvalix 8.3 (1042)";
    }
};

class SettingsScreen : public ViewController {
public:
    void viewDidLoad() override {
        table = std::make_shared<TableView>(view()->bounds(), TableViewStyle::grouped);
        table->setRowHeight(60);
        table->registerCell("subtitle", [](const std::string& id) {
            return std::make_shared<TableViewCell>(TableViewCellStyle::subtitle, id);
        });
        table->registerCell("value1", [](const std::string& id) {
            return std::make_shared<TableViewCell>(TableViewCellStyle::value1, id);
        });
        table->registerCell("plain", [](const std::string& id) {
            return std::make_shared<TableViewCell>(TableViewCellStyle::defaultStyle, id);
        });
        table->setDataSource(&source);
        view()->addSubview(table);
    }
    Label* label(std::size_t row, bool detail) {
        TableViewCell* cell = table->cellForRowAt(IndexPath{0, row});
        if (!cell) return nullptr;
        return detail ? cell->detailTextLabel() : cell->textLabel();
    }
    Label* sectionLabel(bool header) {
        auto* view = dynamic_cast<TableViewHeaderFooterView*>(header ? table->headerViewForSection(0)
                                                                      : table->footerViewForSection(0));
        return view ? view->textLabel() : nullptr;
    }

    SettingsSource source;
    std::shared_ptr<TableView> table;
};

enum class Edge { leading, trailing };

struct LabelCase {
    const char* name;
    std::function<Label*(SettingsScreen&)> label;
    Edge edge;
};

TEST(RendererRightToLeft, NaturalTextLinesUpOnTheLeadingSideAndTheValue1DetailOnTheTrailingSide) {
    const LabelCase cases[] = {
        {"subtitle title (Hebrew)", [](SettingsScreen& s) { return s.label(0, false); }, Edge::leading},
        {"subtitle detail (stars)", [](SettingsScreen& s) { return s.label(0, true); }, Edge::leading},
        {"value1 title (Hebrew)", [](SettingsScreen& s) { return s.label(1, false); }, Edge::leading},
        {"value1 detail (Latin)", [](SettingsScreen& s) { return s.label(1, true); }, Edge::trailing},
        {"plain title (Latin)", [](SettingsScreen& s) { return s.label(2, false); }, Edge::leading},
        {"section header (Latin)", [](SettingsScreen& s) { return s.sectionLabel(true); }, Edge::leading},
        {"section footer (version)", [](SettingsScreen& s) { return s.sectionLabel(false); }, Edge::leading},
    };
    for (bool rightToLeft : {true, false}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        uitest::UITestEnvironment ui;
        Application::shared().setLayoutDirectionForLanguage(rightToLeft ? "he" : "en");
        auto screen = std::make_shared<SettingsScreen>();
        ui.show(screen);
        ui.pump();
        ui.window().layoutIfNeeded();
        Image image = picture(ui.window(), 2);
        if (const char* path = std::getenv("NORVALIX_SAMPLE_RTL_TABLE"); path && rightToLeft) writePNG(image, path);
        for (const LabelCase& c : cases) {
            SCOPED_TRACE(c.name);
            Label* label = c.label(*screen);
            ASSERT_NE(label, nullptr);
            Rect frame = label->convertRectTo(label->bounds(), nullptr);
            // Labels begin 15 points in from either side: what is at 2 points is the background.
            // A full-height label reaches the row's separator, which the area leaves out.
            auto ink = inkBox(image, at(image, 2, frame.midY()), frame.insetBy(0, 1));
            ASSERT_TRUE(ink);
            ASSERT_LT(ink->width(), frame.width() - 40) << "room to tell the sides apart";
            // The leading edge is the right one in a right-to-left layout.
            bool right = (c.edge == Edge::leading) == rightToLeft;
            if (right) {
                EXPECT_NEAR(ink->maxX(), frame.maxX(), 3) << "on the right of " << frame.minX() << "..." << frame.maxX();
            } else {
                EXPECT_NEAR(ink->minX(), frame.minX(), 3) << "on the left of " << frame.minX() << "..." << frame.maxX();
            }
        }
        Application::shared().setLayoutDirectionForLanguage("en");
    }
}

// An alignment set on a label is kept in either direction: only natural follows the layout.
TEST(RendererRightToLeft, AnExplicitAlignmentIsKeptInARightToLeftLayout) {
    uitest::UITestEnvironment ui;
    Application::shared().setLayoutDirectionForLanguage("he");
    auto screen = std::make_shared<SettingsScreen>();
    ui.show(screen);
    ui.pump();
    Label* detail = screen->label(1, true);
    Label* footer = screen->sectionLabel(false);
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(footer, nullptr);
    detail->setTextAlignment(TextAlignment::right);
    footer->setTextAlignment(TextAlignment::center);
    ui.window().layoutIfNeeded();
    Image image = picture(ui.window(), 2);
    Rect detailFrame = detail->convertRectTo(detail->bounds(), nullptr);
    Rect footerFrame = footer->convertRectTo(footer->bounds(), nullptr);
    auto detailInk = inkBox(image, at(image, 2, detailFrame.midY()), detailFrame.insetBy(0, 1));
    auto footerInk = inkBox(image, at(image, 2, footerFrame.midY()), footerFrame);
    ASSERT_TRUE(detailInk);
    ASSERT_TRUE(footerInk);
    EXPECT_NEAR(detailInk->maxX(), detailFrame.maxX(), 3);
    EXPECT_NEAR(footerInk->midX(), footerFrame.midX(), 3);
    Application::shared().setLayoutDirectionForLanguage("en");
}

}  // namespace
