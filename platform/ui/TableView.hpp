#pragma once
// A table: sections of rows that a data source describes and a delegate reacts to. The table
// asks for cells only for the rows it shows (those that meet its bounds at the current offset),
// puts the cells of rows that leave the view into a reuse queue by identifier, and hands them
// out again through `dequeueReusableCell` after `prepareForReuse`. Row heights come from the
// delegate, else `rowHeight`; an automatic height is the cell's own fitting height, measured
// when the row is first shown (until then the estimate stands in). Section titles become header
// views with a label, so they are on screen like any other text.
//
// Selection by code (`selectRow`, `deselectRow`) tells nobody; a user's tap (`userSelectRow`,
// what drivers and the window call) goes through should-highlight, will-select and did-select
// (and will/did-deselect for the row it replaces). Updates (`insertRows`, `deleteRows` ...)
// check the data source's new counts against the old ones plus the change and report a
// mismatch as a fault instead of stopping.
//
// Thread: main queue only. The data source and the delegate are not owned.
#include "platform/ui/Label.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TableViewCell.hpp"

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TableView;

struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

inline constexpr double tableViewAutomaticDimension = -1;

enum class TableViewStyle { plain = 0, grouped = 1 };
enum class TableViewRowAnimation { fade = 0, right = 1, left = 2, top = 3, bottom = 4, none = 5, middle = 6, automatic = 100 };
enum class TableViewScrollPosition { none = 0, top = 1, middle = 2, bottom = 3 };
enum class TableViewCellSeparatorStyle { none = 0, singleLine = 1 };
enum class TableViewCellEditingStyle { none = 0, deleteStyle = 1, insert = 2 };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual std::size_t numberOfSections(TableView&) { return 1; }
    virtual std::size_t numberOfRowsInSection(TableView&, std::size_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAt(TableView&, IndexPath indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, std::size_t) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, std::size_t) { return std::nullopt; }
    virtual bool canEditRowAt(TableView&, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Nothing: the table's own value.
    virtual std::optional<double> heightForRowAt(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> estimatedHeightForRowAt(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, std::size_t) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, std::size_t) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, std::size_t) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, std::size_t) { return nullptr; }
    virtual bool shouldHighlightRowAt(TableView&, IndexPath) { return true; }
    // The row to select instead, or nothing to select none.
    virtual std::optional<IndexPath> willSelectRowAt(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didSelectRowAt(TableView&, IndexPath) {}
    virtual std::optional<IndexPath> willDeselectRowAt(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didDeselectRowAt(TableView&, IndexPath) {}
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) {}
};

// The header or footer of a section made from its title.
class TableViewHeaderFooterView : public View {
public:
    TableViewHeaderFooterView();
    Label* textLabel() const { return label_.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<Label> label_;
};

class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;

    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::plain);

    TableViewStyle style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* tableDelegate() const { return tableDelegate_; }
    // Also the scroll view's delegate.
    void setDelegate(TableViewDelegate* delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; setNeedsLayout(); }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; setNeedsLayout(); }
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style) { separatorStyle_ = style; changed(); }
    std::optional<Color> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> color) { separatorColor_ = color; changed(); }
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    // --- Cells
    void registerCell(std::string reuseIdentifier, CellFactory factory);
    // Cells of `reuseIdentifier` come from the nib `nibName` (its first top-level cell).
    void registerNib(std::string nibName, std::string reuseIdentifier);
    // A queued cell (prepared for reuse), else a new one from the registration, else null.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    // Never null: an unregistered identifier is reported and a plain cell is made.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath indexPath);
    std::size_t reuseQueueSize(const std::string& reuseIdentifier) const;

    // --- Section header and footer views
    using HeaderFooterFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string& reuseIdentifier)>;
    void registerHeaderFooter(std::string reuseIdentifier, HeaderFooterFactory factory);
    // Header and footer views of `reuseIdentifier` come from the nib `nibName` (its first
    // top-level header-footer view).
    void registerHeaderFooterNib(std::string nibName, std::string reuseIdentifier);
    // A new view from the registration (the table keeps the views of the sections on show, so a
    // delegate asks again only for a section that comes into view); null when none is registered.
    std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& reuseIdentifier);

    // --- Data
    void reloadData();
    void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void reloadSections(const std::vector<std::size_t>& sections, TableViewRowAnimation animation);
    void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void insertSections(const std::vector<std::size_t>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<std::size_t>& sections, TableViewRowAnimation animation);
    void beginUpdates();
    void endUpdates();
    std::size_t numberOfSections() const { return rowCounts_.size(); }
    std::size_t numberOfRowsInSection(std::size_t section) const;

    // --- Geometry
    Rect rectForRowAt(IndexPath indexPath) const;
    Rect rectForHeaderInSection(std::size_t section) const;
    Rect rectForFooterInSection(std::size_t section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The cell on show for the row, or null.
    TableViewCell* cellForRowAt(IndexPath indexPath) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    View* headerViewForSection(std::size_t section) const;
    View* footerViewForSection(std::size_t section) const;
    void scrollToRowAt(IndexPath indexPath, TableViewScrollPosition position, bool animated);

    // --- Selection
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAt(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAt(IndexPath indexPath, bool animated);
    // A user's tap on the row; false when nothing was selected or deselected.
    bool userSelectRow(IndexPath indexPath);

    void layoutSubviews() override;

protected:
    void didChangeContentOffset() override { setNeedsLayout(); }

private:
    struct SectionLayout {
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowHeights;
        std::vector<bool> measured;
        // Each row's top below the header, and the height of all rows last: kept with the
        // heights, so that placing every row is linear in the rows.
        std::vector<double> rowTops{0};
        double top = 0;  // of the header
    };
    struct Shown {
        std::shared_ptr<View> view;
        bool header = true;
    };

    void readCounts();
    void computeLayout();
    static void sumRowTops(SectionLayout& layout);
    double rowTop(IndexPath indexPath) const;
    double headerHeightFor(std::size_t section);
    double footerHeightFor(std::size_t section);
    void enqueue(const std::shared_ptr<TableViewCell>& cell, IndexPath indexPath);
    void dropAllCells();
    void checkUpdate(const std::vector<std::size_t>& oldCounts, const std::vector<long>& rowDelta, long sectionDelta,
                     const char* what);
    void pruneSelection();

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    double rowHeight_ = 44;
    double estimatedRowHeight_ = 0;
    double sectionHeaderHeight_ = 28;
    double sectionFooterHeight_ = 28;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::singleLine;
    std::optional<Color> separatorColor_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool editing_ = false;

    std::map<std::string, CellFactory> factories_;
    std::map<std::string, HeaderFooterFactory> headerFooterFactories_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuseQueues_;
    std::vector<std::size_t> rowCounts_;
    std::vector<SectionLayout> sections_;
    bool loaded_ = false;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::pair<std::size_t, bool>, std::shared_ptr<View>> sectionViews_;
    std::vector<IndexPath> selected_;
    int updateDepth_ = 0;
    std::vector<std::size_t> countsBeforeUpdates_;
    std::vector<long> pendingRowDelta_;
    long pendingSectionDelta_ = 0;
};

}  // namespace platform
