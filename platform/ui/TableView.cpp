/*
 * Shows the rows of a data source, grouped in sections, inside a scroll view, with cells just for
 * the rows that meet the visible bounds. The data source's counts go into `rowCounts_`,
 * computeLayout turns them into offsets in `sections_`, and layoutSubviews fills `visible_` from
 * those, taking cells back into the reuse queues as rows leave. Edits compare the new counts with
 * the announced change, drop the cells and lay out again. The data source must therefore already
 * hold the new rows when an edit call is made, or when the outermost endUpdates is reached.
 * `selected_` holds paths, not cells, so a selection outlives its cell.
 */
#include "platform/ui/TableView.hpp"

#include "platform/ui/Nib.hpp"
#include "platform/ui/UIFault.hpp"
#include "platform/ui/UIThread.hpp"

#include <algorithm>
#include <set>

namespace platform {

TableViewHeaderFooterView::TableViewHeaderFooterView() {
    label_ = std::make_shared<Label>();
    label_->setTextColor(Color::white(0.43));
    label_->setFont(Font::systemFont(13));
    addSubview(label_);
}

void TableViewHeaderFooterView::layoutSubviews() {
    Rect b = bounds();
    // A margin of 15 on each side: a view 320 wide gives a label 290 wide at x 15. Below a width
    // of 30 the label shrinks to nothing instead of going negative.
    label_->setFrame(Rect{15, 0, std::max(0.0, b.width() - 30), b.height()});
}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setAlwaysBounceVertical(true);
    if (style_ == TableViewStyle::grouped) {
        setBackgroundColor(Color::rgba(0.94, 0.94, 0.96));
        // These two heights apply to a section that has a title or a view and for which the
        // delegate names no height.
        sectionHeaderHeight_ = 35;
        sectionFooterHeight_ = 17;
    }
}

void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    // Marks the counts as unread; the next layoutSubviews reads them, so the new data source is
    // not called from inside this setter.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    tableDelegate_ = delegate;
    // The same object also serves as the scroll view's delegate; `tableDelegate_` keeps it under
    // its table type for the row and section calls.
    ScrollView::setDelegate(delegate);
    setNeedsLayout();
}

void TableView::setRowHeight(double height) {
    // Used for rows whose height the delegate leaves open. With tableViewAutomaticDimension the
    // rows start from an estimate and are measured when their cells are made.
    rowHeight_ = height;
    setNeedsLayout();
}

void TableView::setEstimatedRowHeight(double height) {
    estimatedRowHeight_ = height;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    // The old view must leave the table before its pointer is replaced. Passing null just removes
    // it. Layout keeps the view's own height and stretches its width to the table's.
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    setNeedsLayout();
}

void TableView::setEditing(bool editing, bool) {
    editing_ = editing;
    setNeedsLayout();
    changed();
}

// --- Cells

void TableView::registerCell(std::string reuseIdentifier, CellFactory factory) {
    factories_[std::move(reuseIdentifier)] = std::move(factory);
}

void TableView::registerNib(std::string nibName, std::string reuseIdentifier) {
    // The nib is loaded anew on each factory call, which happens when the reuse queue is empty.
    // The first table cell among its objects is used.
    factories_[std::move(reuseIdentifier)] = [nibName](const std::string& identifier) -> std::shared_ptr<TableViewCell> {
        auto objects = Nib::instantiate(nibName, nullptr);
        if (!objects) return nullptr;
        for (auto& object : *objects) {
            if (auto cell = std::dynamic_pointer_cast<TableViewCell>(object)) {
                // enqueue files a cell under the identifier it carries and drops one that has
                // none, so without this the cell could not be reused. An identifier set in the nib
                // is kept.
                if (cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
                return cell;
            }
        }
        reportUIFault("nib \"" + nibName + "\" has no table cell");
        return nullptr;
    };
}

// Takes the most recently queued cell first, then falls back to the registered factory.
// prepareForReuse is called on recycled cells but not on new ones. Gives null when the queue is
// empty and no factory is registered, or when the factory fails.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier) {
    auto& queue = reuseQueues_[reuseIdentifier];
    if (!queue.empty()) {
        auto cell = queue.back();
        queue.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(reuseIdentifier);
    if (factory == factories_.end()) return nullptr;
    auto cell = factory->second(reuseIdentifier);
    if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(reuseIdentifier);
    return cell;
}

// Unlike the overload without a path, this one does not give null: it reports the fault and hands
// back a plain cell carrying the identifier. A factory that returned null ends here too.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier, IndexPath) {
    if (auto cell = dequeueReusableCell(reuseIdentifier)) return cell;
    reportUIFault("no cell is registered for the reuse identifier \"" + reuseIdentifier + "\"");
    return std::make_shared<TableViewCell>(TableViewCellStyle::defaultStyle, reuseIdentifier);
}

void TableView::registerHeaderFooter(std::string reuseIdentifier, HeaderFooterFactory factory) {
    headerFooterFactories_[std::move(reuseIdentifier)] = std::move(factory);
}

void TableView::registerHeaderFooterNib(std::string nibName, std::string reuseIdentifier) {
    headerFooterFactories_[std::move(reuseIdentifier)] =
        [nibName](const std::string&) -> std::shared_ptr<TableViewHeaderFooterView> {
        auto objects = Nib::instantiate(nibName, nullptr);
        if (!objects) return nullptr;
        for (auto& object : *objects) {
            if (auto view = std::dynamic_pointer_cast<TableViewHeaderFooterView>(object)) return view;
        }
        reportUIFault("nib \"" + nibName + "\" has no header-footer view");
        return nullptr;
    };
}

// Header and footer views have no reuse queue: each call builds a new one through the factory, or
// gives null when none is registered.
std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterView(const std::string& reuseIdentifier) {
    auto factory = headerFooterFactories_.find(reuseIdentifier);
    if (factory == headerFooterFactories_.end()) return nullptr;
    return factory->second(reuseIdentifier);
}

std::size_t TableView::reuseQueueSize(const std::string& reuseIdentifier) const {
    // A lookup with find, since indexing the map would add an empty queue for an unknown
    // identifier.
    auto found = reuseQueues_.find(reuseIdentifier);
    return found == reuseQueues_.end() ? 0 : found->second.size();
}

// Retires a cell that has left the screen. The caller takes it out of `visible_` first, so
// cellForRowAt no longer finds it when the delegate is told. Clearing the cell's selected state
// leaves `selected_` alone, and layoutSubviews restores the look when the row comes back.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell, IndexPath indexPath) {
    cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    if (tableDelegate_) tableDelegate_->didEndDisplayingCell(*this, *cell, indexPath);
    if (!cell->reuseIdentifier().empty()) reuseQueues_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::dropAllCells() {
    // The map is emptied before the delegate hears about any cell, so a call back into the table
    // finds no half-removed rows. The clear gives the moved-from map a definite state.
    auto shown = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : shown) enqueue(cell, path);
    for (auto& [key, view] : sectionViews_) view->removeFromSuperview();
    sectionViews_.clear();
}

// --- Data

void TableView::readCounts() {
    // With no data source the counts stay empty and the table has no sections.
    rowCounts_.clear();
    if (!dataSource_) return;
    std::size_t count = dataSource_->numberOfSections(*this);
    for (std::size_t s = 0; s < count; ++s) rowCounts_.push_back(dataSource_->numberOfRowsInSection(*this, s));
}

std::size_t TableView::numberOfRowsInSection(std::size_t section) const {
    return section < rowCounts_.size() ? rowCounts_[section] : 0;
}

void TableView::reloadData() {
    requireMainThread("TableView::reloadData");
    dropAllCells();
    readCounts();
    // Forgets the measured heights as well, so rows of automatic height go back to their estimates
    // and are measured again.
    sections_.clear();
    // The counts were read just above; this keeps layoutSubviews from reading them a second time.
    loaded_ = true;
    pruneSelection();
    setNeedsLayout();
    layoutIfNeeded();
}

// Drops selected paths that no longer exist under the current counts. With 4 rows in a section the
// valid rows are 0 to 3, so a selected row 4 goes. Paths still in range stay selected by position,
// whatever the row now shows.
void TableView::pruneSelection() {
    std::erase_if(selected_, [this](const IndexPath& p) {
        return p.section >= rowCounts_.size() || p.row >= rowCounts_[p.section];
    });
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    for (const IndexPath& p : rows) {
        auto found = visible_.find(p);
        // A row without a cell on screen is skipped, and so is a path listed twice, whose cell is
        // already gone the second time.
        if (found == visible_.end()) continue;
        auto cell = found->second;
        // The cell was copied out beforehand because erasing the entry drops the map's own
        // reference to it.
        visible_.erase(found);
        enqueue(cell, p);
        if (p.section < sections_.size() && p.row < sections_[p.section].measured.size()) {
            // Makes computeLayout fall back to the estimate for a row of automatic height, so that
            // the new cell is measured instead of inheriting the old cell's height.
            sections_[p.section].measured[p.row] = false;
        }
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void TableView::reloadSections(const std::vector<std::size_t>& sections, TableViewRowAnimation) {
    auto before = rowCounts_;
    readCounts();
    std::vector<long> delta(rowCounts_.size(), 0);
    for (std::size_t s : sections) {
        // A named section may change its row count freely, since the difference found becomes the
        // expected one: 3 rows growing to 5 gives 2 and passes. A changed count in an unnamed
        // section is reported.
        if (s < before.size() && s < rowCounts_.size()) delta[s] = long(rowCounts_[s]) - long(before[s]);
    }
    checkUpdate(before, delta, 0, "reloading sections");
    dropAllCells();
    sections_.clear();
    pruneSelection();
    setNeedsLayout();
    layoutIfNeeded();
}

// Compares the counts just read with the old counts plus the announced change, so readCounts must
// run first. With 3 rows before and 2 inserted, 5 are expected and 4 would be reported. It only
// reports: callers carry on with the new counts. The sums are signed because deletions make the
// change negative.
void TableView::checkUpdate(const std::vector<std::size_t>& oldCounts, const std::vector<long>& rowDelta,
                            long sectionDelta, const char* what) {
    if (long(rowCounts_.size()) != long(oldCounts.size()) + sectionDelta) {
        reportUIFault(std::string("invalid table update after ") + what + ": " + std::to_string(rowCounts_.size()) +
                      " sections, expected " + std::to_string(long(oldCounts.size()) + sectionDelta));
        return;
    }
    // Once the number of sections differs, old and new section indexes no longer line up, so the
    // row counts are not compared.
    if (sectionDelta != 0) return;
    for (std::size_t s = 0; s < rowCounts_.size() && s < oldCounts.size(); ++s) {
        long expected = long(oldCounts[s]) + (s < rowDelta.size() ? rowDelta[s] : 0);
        if (long(rowCounts_[s]) != expected) {
            reportUIFault(std::string("invalid table update after ") + what + ": section " + std::to_string(s) + " has " +
                          std::to_string(rowCounts_[s]) + " rows, expected " + std::to_string(expected));
            return;
        }
    }
}

void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    requireMainThread("TableView::insertRows");
    std::vector<IndexPath> sorted = rows;
    // The paths give positions after the insertion, so they must be applied in ascending order.
    // With row 1 selected and rows 1 and 2 inserted, the selection moves to 2 and then to 3; the
    // other way round it would stop at 2.
    std::sort(sorted.begin(), sorted.end());
    for (const IndexPath& p : sorted) {
        for (auto& s : selected_) {
            if (s.section == p.section && s.row >= p.row) ++s.row;
        }
    }
    // Inside a batch just the change per section is noted. The counts are read and checked once,
    // in endUpdates, though the selection has already moved.
    if (updateDepth_ > 0) {
        for (const IndexPath& p : rows) {
            if (p.section >= pendingRowDelta_.size()) pendingRowDelta_.resize(p.section + 1, 0);
            ++pendingRowDelta_[p.section];
        }
        return;
    }
    auto before = rowCounts_;
    readCounts();
    // Sized for the larger of the old and new section counts, so a section known to either has a
    // slot.
    std::vector<long> delta(std::max(rowCounts_.size(), before.size()), 0);
    for (const IndexPath& p : rows) {
        if (p.section < delta.size()) ++delta[p.section];
    }
    checkUpdate(before, delta, 0, "inserting rows");
    dropAllCells();
    sections_.clear();
    setNeedsLayout();
    layoutIfNeeded();
}

void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    requireMainThread("TableView::deleteRows");
    std::set<IndexPath> gone(rows.begin(), rows.end());
    std::erase_if(selected_, [&](const IndexPath& p) { return gone.count(p) > 0; });
    for (auto& s : selected_) {
        // Deleted paths use the numbering before the deletion, so all of them are compared with
        // the unshifted row before it moves. With row 5 selected and rows 1, 3 and 7 deleted, the
        // shift is 2 and the selection ends at row 3.
        std::size_t shift = 0;
        for (const IndexPath& g : gone) {
            if (g.section == s.section && g.row < s.row) ++shift;
        }
        s.row -= shift;
    }
    if (updateDepth_ > 0) {
        for (const IndexPath& p : rows) {
            if (p.section >= pendingRowDelta_.size()) pendingRowDelta_.resize(p.section + 1, 0);
            --pendingRowDelta_[p.section];
        }
        return;
    }
    auto before = rowCounts_;
    readCounts();
    std::vector<long> delta(std::max(rowCounts_.size(), before.size()), 0);
    for (const IndexPath& p : rows) {
        if (p.section < delta.size()) --delta[p.section];
    }
    checkUpdate(before, delta, 0, "deleting rows");
    dropAllCells();
    sections_.clear();
    pruneSelection();
    setNeedsLayout();
    layoutIfNeeded();
}

void TableView::insertSections(const std::vector<std::size_t>& sections, TableViewRowAnimation) {
    if (updateDepth_ > 0) {
        pendingSectionDelta_ += long(sections.size());
        return;
    }
    auto before = rowCounts_;
    readCounts();
    // No row changes are passed. With an empty list the section change is 0, and every row count
    // must then be as before.
    checkUpdate(before, {}, long(sections.size()), "inserting sections");
    dropAllCells();
    sections_.clear();
    pruneSelection();
    setNeedsLayout();
    layoutIfNeeded();
}

void TableView::deleteSections(const std::vector<std::size_t>& sections, TableViewRowAnimation) {
    std::set<std::size_t> gone(sections.begin(), sections.end());
    std::erase_if(selected_, [&](const IndexPath& p) { return gone.count(p.section) > 0; });
    if (updateDepth_ > 0) {
        pendingSectionDelta_ -= long(sections.size());
        return;
    }
    auto before = rowCounts_;
    readCounts();
    checkUpdate(before, {}, -long(sections.size()), "deleting sections");
    dropAllCells();
    sections_.clear();
    pruneSelection();
    setNeedsLayout();
    layoutIfNeeded();
}

void TableView::beginUpdates() {
    // Batches nest, and the outermost one takes the snapshot. It copies the counts the table last
    // read rather than asking the data source, so the data may already have changed by now.
    if (updateDepth_++ == 0) {
        countsBeforeUpdates_ = rowCounts_;
        pendingRowDelta_.assign(rowCounts_.size(), 0);
        pendingSectionDelta_ = 0;
    }
}

void TableView::endUpdates() {
    // An unmatched call does nothing and leaves the depth at 0, because zero is tested before the
    // decrement. Inner calls only lower the depth; the outermost one does the work.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    readCounts();
    checkUpdate(countsBeforeUpdates_, pendingRowDelta_, pendingSectionDelta_, "a batch of updates");
    dropAllCells();
    sections_.clear();
    pruneSelection();
    setNeedsLayout();
    layoutIfNeeded();
}

// --- Geometry

double TableView::headerHeightFor(std::size_t section) {
    if (tableDelegate_) {
        // The delegate's height wins even for a section with no title or view, and a negative one
        // counts as 0.
        if (auto h = tableDelegate_->heightForHeaderInSection(*this, section)) return std::max(0.0, *h);
    }
    // The view is requested here just to learn whether there is one, and the result is discarded.
    // The delegate's method can thus run several times in one layout.
    bool has = (dataSource_ && dataSource_->titleForHeaderInSection(*this, section)) ||
               (tableDelegate_ && tableDelegate_->viewForHeaderInSection(*this, section));
    return has ? sectionHeaderHeight_ : 0;
}

double TableView::footerHeightFor(std::size_t section) {
    if (tableDelegate_) {
        if (auto h = tableDelegate_->heightForFooterInSection(*this, section)) return std::max(0.0, *h);
    }
    bool has = (dataSource_ && dataSource_->titleForFooterInSection(*this, section)) ||
               (tableDelegate_ && tableDelegate_->viewForFooterInSection(*this, section));
    return has ? sectionFooterHeight_ : 0;
}

// Builds the new layout beside the old one, because heights already measured are looked up in
// `sections_` until it is replaced at the end. Offsets run from the table header down through each
// section's header, rows and footer.
void TableView::computeLayout() {
    std::vector<SectionLayout> next(rowCounts_.size());
    double y = tableHeaderView_ ? tableHeaderView_->frame().size.height : 0;
    for (std::size_t s = 0; s < rowCounts_.size(); ++s) {
        SectionLayout& layout = next[s];
        layout.top = y;
        layout.headerHeight = headerHeightFor(s);
        layout.footerHeight = footerHeightFor(s);
        layout.rowHeights.resize(rowCounts_[s]);
        layout.measured.resize(rowCounts_[s], false);
        for (std::size_t r = 0; r < rowCounts_[s]; ++r) {
            IndexPath p{s, r};
            std::optional<double> h = tableDelegate_ ? tableDelegate_->heightForRowAt(*this, p) : std::nullopt;
            double height = h.value_or(rowHeight_);
            if (height == tableViewAutomaticDimension) {
                // The bounds checks cover a `sections_` that was cleared or is shorter than the
                // new counts; such rows count as unmeasured.
                bool known = s < sections_.size() && r < sections_[s].measured.size() && sections_[s].measured[r];
                if (known) {
                    height = sections_[s].rowHeights[r];
                    layout.measured[r] = true;
                } else {
                    std::optional<double> estimate = tableDelegate_ ? tableDelegate_->estimatedHeightForRowAt(*this, p) : std::nullopt;
                    // The delegate's estimate comes first, then the table's own if positive, then
                    // 44. The row stays marked unmeasured, which tells layoutSubviews to measure
                    // its cell.
                    layout.rowHeights[r] = estimate.value_or(estimatedRowHeight_ > 0 ? estimatedRowHeight_ : 44);
                    continue;
                }
            } else {
                // A height given outright needs no measuring, so layoutSubviews leaves it as it
                // is.
                layout.measured[r] = true;
            }
            layout.rowHeights[r] = std::max(0.0, height);
        }
        sumRowTops(layout);
        // The last entry of `rowTops` is the sum of the section's row heights.
        y += layout.headerHeight + layout.rowTops.back() + layout.footerHeight;
    }
    sections_ = std::move(next);
    double footer = tableFooterView_ ? tableFooterView_->frame().size.height : 0;
    Size content{bounds().size.width, y + footer};
    // computeLayout can run up to four times in one layout, so the content size is set only when
    // it differs.
    if (contentSize() != content) setContentSize(content);
}

// Turns heights into tops counted from the section's first row, with one extra entry for the
// total. Heights 44, 60 and 44 give 0, 44, 104 and 148. An empty section gets a single 0, so
// reading the last entry is valid there too.
void TableView::sumRowTops(SectionLayout& layout) {
    layout.rowTops.resize(layout.rowHeights.size() + 1);
    double top = 0;
    for (std::size_t r = 0; r < layout.rowHeights.size(); ++r) {
        layout.rowTops[r] = top;
        top += layout.rowHeights[r];
    }
    layout.rowTops.back() = top;
}

// Does no range check; the path must lie within `sections_`. For a section at 100 with a header of
// 35, a row whose own top is 104 starts at 239.
double TableView::rowTop(IndexPath p) const {
    const SectionLayout& s = sections_[p.section];
    return s.top + s.headerHeight + s.rowTops[p.row];
}

Rect TableView::rectForRowAt(IndexPath p) const {
    // A path outside the current layout gives an empty rectangle. Answers come from the last
    // computeLayout, so they can lag behind changes until the next layout.
    if (p.section >= sections_.size() || p.row >= sections_[p.section].rowHeights.size()) return {};
    return {0, rowTop(p), bounds().size.width, sections_[p.section].rowHeights[p.row]};
}

Rect TableView::rectForHeaderInSection(std::size_t section) const {
    if (section >= sections_.size()) return {};
    return {0, sections_[section].top, bounds().size.width, sections_[section].headerHeight};
}

Rect TableView::rectForFooterInSection(std::size_t section) const {
    if (section >= sections_.size()) return {};
    const SectionLayout& s = sections_[section];
    return {0, s.top + s.headerHeight + s.rowTops.back(), bounds().size.width, s.footerHeight};
}

// Tries the rows in order. A point on a section header or footer, or beyond the rows, gives
// nothing.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        for (std::size_t r = 0; r < sections_[s].rowHeights.size(); ++r) {
            if (rectForRowAt({s, r}).contains(point)) return IndexPath{s, r};
        }
    }
    return std::nullopt;
}

// Finds cells on screen only; a cell waiting in a reuse queue has no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [path, shown] : visible_) {
        if (shown.get() == cell) return path;
    }
    return std::nullopt;
}

TableViewCell* TableView::cellForRowAt(IndexPath p) const {
    auto found = visible_.find(p);
    return found == visible_.end() ? nullptr : found->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> cells;
    for (auto& [path, cell] : visible_) cells.push_back(cell.get());
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (auto& [path, cell] : visible_) paths.push_back(path);
    return paths;
}

View* TableView::headerViewForSection(std::size_t section) const {
    // The flag in the key tells a section's header, true, from its footer, false.
    auto found = sectionViews_.find({section, true});
    return found == sectionViews_.end() ? nullptr : found->second.get();
}

View* TableView::footerViewForSection(std::size_t section) const {
    auto found = sectionViews_.find({section, false});
    return found == sectionViews_.end() ? nullptr : found->second.get();
}

void TableView::scrollToRowAt(IndexPath p, TableViewScrollPosition position, bool animated) {
    // Row positions must be current before the target is worked out.
    layoutIfNeeded();
    Rect row = rectForRowAt(p);
    // An empty rectangle at y 0 is also what rectForRowAt gives for a path outside the layout, so
    // nothing scrolls then. The first row is exempt since it can really lie there.
    if (row.isEmpty() && row.origin.y == 0 && p != IndexPath{0, 0}) return;
    double h = bounds().size.height;
    Point offset = contentOffset();
    switch (position) {
    case TableViewScrollPosition::top: offset.y = row.minY(); break;
    // For a row from 440 to 484 in a view 400 high, top gives 440, middle 262 and bottom 84.
    case TableViewScrollPosition::middle: offset.y = row.midY() - h / 2; break;
    case TableViewScrollPosition::bottom: offset.y = row.maxY() - h; break;
    case TableViewScrollPosition::none:
        scrollRectToVisible(row, animated);
        return;
    }
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    // Near either end of the content the row cannot reach the requested place, so the offset stops
    // at the limit.
    offset.y = std::clamp(offset.y, min.y, max.y);
    setContentOffset(offset, animated);
    layoutIfNeeded();
}

// --- Selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // The lowest path in order, not the one selected first.
    return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    auto paths = selected_;
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Selection from code: the delegate's will and did methods for selection are not called. With
// single selection the old selection goes first, so an empty path clears it; with multiple
// selection an empty path changes nothing.
void TableView::selectRowAt(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position) {
    if (!allowsMultipleSelection_) {
        for (auto& p : selected_) {
            if (auto* cell = cellForRowAt(p)) cell->setSelected(false, animated);
        }
        selected_.clear();
    }
    if (!indexPath) return;
    // The check uses the counts last read, so no row can be selected until they have been read
    // once.
    if (indexPath->section >= rowCounts_.size() || indexPath->row >= rowCounts_[indexPath->section]) return;
    if (std::find(selected_.begin(), selected_.end(), *indexPath) == selected_.end()) selected_.push_back(*indexPath);
    if (auto* cell = cellForRowAt(*indexPath)) cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::none) scrollToRowAt(*indexPath, position, animated);
}

void TableView::deselectRowAt(IndexPath indexPath, bool animated) {
    std::erase(selected_, indexPath);
    if (auto* cell = cellForRowAt(indexPath)) cell->setSelected(false, animated);
}

// Selection by a person's tap, which asks the delegate at each step. False means that the tap was
// refused or the row does not exist. With multiple selection a tap on a selected row deselects it.
bool TableView::userSelectRow(IndexPath indexPath) {
    requireMainThread("TableView::userSelectRow");
    layoutIfNeeded();
    // While editing with multiple selection allowed, rows can be tapped even though ordinary
    // selection is off.
    if (!allowsSelection_ && !(editing_ && allowsMultipleSelection_)) return false;
    if (indexPath.section >= rowCounts_.size() || indexPath.row >= rowCounts_[indexPath.section]) return false;
    if (tableDelegate_ && !tableDelegate_->shouldHighlightRowAt(*this, indexPath)) return false;
    bool isSelected = std::find(selected_.begin(), selected_.end(), indexPath) != selected_.end();
    if (allowsMultipleSelection_ && isSelected) {
        std::optional<IndexPath> target = tableDelegate_ ? tableDelegate_->willDeselectRowAt(*this, indexPath) : indexPath;
        if (!target) return false;
        deselectRowAt(*target, false);
        if (tableDelegate_) tableDelegate_->didDeselectRowAt(*this, *target);
        return true;
    }
    // The delegate may name another row to select instead, or refuse with an empty path. This is
    // asked before the old selection is touched, so a refusal leaves it whole.
    std::optional<IndexPath> target = tableDelegate_ ? tableDelegate_->willSelectRowAt(*this, indexPath) : indexPath;
    if (!target) return false;
    if (!allowsMultipleSelection_) {
        // A copy, because deselectRowAt removes entries from `selected_` during the loop.
        auto previous = selected_;
        for (const IndexPath& p : previous) {
            if (p == *target) continue;
            std::optional<IndexPath> gone = tableDelegate_ ? tableDelegate_->willDeselectRowAt(*this, p) : p;
            // The delegate may refuse to let a row go; it then stays selected beside the new one.
            if (!gone) continue;
            deselectRowAt(*gone, false);
            if (tableDelegate_) tableDelegate_->didDeselectRowAt(*this, *gone);
        }
    }
    if (std::find(selected_.begin(), selected_.end(), *target) == selected_.end()) selected_.push_back(*target);
    if (auto* cell = cellForRowAt(*target)) cell->setSelected(true, false);
    // Sent even when the row was already selected, as a repeated tap under single selection passes
    // through here too.
    if (tableDelegate_) tableDelegate_->didSelectRowAt(*this, *target);
    return true;
}

// --- Layout

void TableView::layoutSubviews() {
    if (!loaded_) {
        readCounts();
        loaded_ = true;
        pruneSelection();
    }
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame(Rect{0, 0, bounds().size.width, f.size.height});
    }
    // Measuring automatic rows may move the rows below; a few passes settle it.
    bool remeasured = true;
    // Each pass lays out, retires cells and makes the missing ones, and ends the loop if nothing
    // was measured. In a view 390 high with rows estimated at 44, rows 0 to 8 are wanted; if each
    // measures 100, the next pass wants 0 to 3 and retires the others.
    for (int pass = 0; pass < 3 && remeasured; ++pass) {
        computeLayout();
        Rect visible = bounds();
        std::set<IndexPath> wanted;
        for (std::size_t s = 0; s < sections_.size(); ++s) {
            for (std::size_t r = 0; r < sections_[s].rowHeights.size(); ++r) {
                Rect row = rectForRowAt({s, r});
                // A row of no height gets no cell.
                if (row.size.height > 0 && row.intersects(visible)) wanted.insert({s, r});
            }
        }
        // Cells are retired before new ones are requested, so the data source can dequeue them in
        // the same pass.
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (wanted.count(it->first) == 0) {
                auto cell = it->second;
                IndexPath p = it->first;
                it = visible_.erase(it);
                enqueue(cell, p);
            } else {
                ++it;
            }
        }
        remeasured = false;
        for (const IndexPath& p : wanted) {
            // A row that already has a cell keeps it, and the data source is not asked again;
            // reloadRows and dropAllCells force a new one by emptying the entry.
            if (visible_.count(p)) continue;
            std::shared_ptr<TableViewCell> cell = dataSource_ ? dataSource_->cellForRowAt(*this, p) : nullptr;
            if (!cell) {
                reportUIFault("the table's data source gave no cell for section " + std::to_string(p.section) + " row " +
                              std::to_string(p.row));
                cell = std::make_shared<TableViewCell>();
            }
            SectionLayout& layout = sections_[p.section];
            if (!layout.measured[p.row]) {
                // The cell takes the table's full width first, so that its content is laid out for
                // the width at which its height is then measured.
                cell->setFrame(Rect{0, 0, bounds().size.width, cell->frame().size.height});
                cell->layoutIfNeeded();
                double h = cell->sizeThatFits(Size{bounds().size.width, 0}).height;
                // A cell that reports no height gets 44; at 0 the row would not be wanted in the
                // next pass.
                layout.rowHeights[p.row] = h > 0 ? h : 44;
                layout.measured[p.row] = true;
                remeasured = true;
            }
            visible_[p] = cell;
            bool isSelected = std::find(selected_.begin(), selected_.end(), p) != selected_.end();
            // A recycled cell had its selected state cleared in enqueue, so it is set here from
            // `selected_`, before the delegate sees the cell.
            cell->setSelected(isSelected, false);
            if (tableDelegate_) tableDelegate_->willDisplayCell(*this, *cell, p);
            if (cell->superview() != this) addSubview(cell);
        }
    }
    // Rows measured in the last pass move the rows below them.
    if (remeasured) computeLayout();
    // Frames are set once the heights have settled. This covers kept cells too, as rows measured
    // above them may have moved them.
    for (auto& [p, cell] : visible_) cell->setFrame(rectForRowAt(p));
    // Section headers and footers on show.
    Rect visible = bounds();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        for (bool header : {true, false}) {
            Rect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
            auto key = std::make_pair(s, header);
            auto found = sectionViews_.find(key);
            bool show = r.size.height > 0 && r.intersects(visible);
            if (!show) {
                if (found != sectionViews_.end()) {
                    found->second->removeFromSuperview();
                    // The view is let go, not queued; when the section scrolls back a new one is
                    // requested.
                    sectionViews_.erase(found);
                }
                continue;
            }
            if (found == sectionViews_.end()) {
                std::shared_ptr<View> v;
                if (tableDelegate_) {
                    // The delegate's view takes precedence; the data source's title is the
                    // fallback, shown in a plain titled view.
                    v = header ? tableDelegate_->viewForHeaderInSection(*this, s) : tableDelegate_->viewForFooterInSection(*this, s);
                }
                if (!v && dataSource_) {
                    auto title = header ? dataSource_->titleForHeaderInSection(*this, s) : dataSource_->titleForFooterInSection(*this, s);
                    if (title) {
                        auto titled = std::make_shared<TableViewHeaderFooterView>();
                        titled->textLabel()->setText(*title);
                        v = titled;
                    }
                }
                // A height without a view or title leaves an empty band in the table.
                if (!v) continue;
                found = sectionViews_.emplace(key, v).first;
                addSubview(v);
            }
            found->second->setFrame(r);
        }
    }
    if (tableFooterView_) {
        Rect f = tableFooterView_->frame();
        // Directly below the last section, or below the table header when there are no sections. A
        // last section footer of no height still gives the right position.
        double y = sections_.empty() ? (tableHeaderView_ ? tableHeaderView_->frame().size.height : 0)
                                     : rectForFooterInSection(sections_.size() - 1).maxY();
        tableFooterView_->setFrame(Rect{0, y, bounds().size.width, f.size.height});
    }
}

}  // namespace platform
