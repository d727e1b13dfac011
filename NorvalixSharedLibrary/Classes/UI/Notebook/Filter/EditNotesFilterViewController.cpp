/*
 * Treats the table's selected rows as the filter being edited. Row numbers and texts come from one
 * blank filter kept for the life of the screen, while the first ticks come from the opening
 * filter. A tick or untick leads to syncFilters, which rebuilds the current filter from the whole
 * selection and then lets refreshApplyButton compare it with the opening one. Clearing puts in a
 * blank copy directly, and both ways out end in finish. Row positions are the only link between
 * table and filter, so the blank filter's row order must not change while the screen is in use.
 */
#include "Classes/UI/Notebook/Filter/EditNotesFilterViewController.hpp"

#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/UI/Notebook/Filter/FilterHeader.hpp"
#include "Classes/UI/Notebook/Filter/FilterRow.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/NavigationController.hpp"

namespace norvalix {
namespace {

constexpr std::size_t sectionCount = 4;
// These numbers must agree with the section numbers the filter itself uses, since toFilter passes
// them on unchanged. Sections 2 and 3 are written out in selectInitialRows.
constexpr std::size_t typeSection = 0;
constexpr std::size_t favoritesSection = 1;
constexpr double headerHeight = 60;

// The two path types hold their parts in opposite order: the table's {section 2, row 5} becomes
// the filter's {5, 2}. Both parts are plain integers, so a swap would compile and address the
// wrong row.
norvalix::IndexPath toFilter(platform::IndexPath path) {
    return {static_cast<int>(path.row), static_cast<int>(path.section)};
}

}  // namespace

// Members are initialised in the order the class declares them, so initialFilter is ready when
// currentFilter copies its pointer. That copy needs "this->", because the parameter of the same
// name has been moved from by then. Both pointers start on one object, which is why later edits
// replace currentFilter instead of changing what it points to.
EditNotesFilterViewController::EditNotesFilterViewController(IApplication& application, std::shared_ptr<Filter> initialFilter,
                                                             Completion completion)
    : platform::ViewController("EditNotesFilter"),
      initialFilter(initialFilter ? std::move(initialFilter)
                                  : application.dataController().notebookEntryRepository().blankFilter()->copyFilter()),
      currentFilter(this->initialFilter),
      completion(std::move(completion)),
      application(application),
      repository(application.dataController().notebookEntryRepository()),
      blankFilter(repository.blankFilter()) {
    defineOutlet("tableView", tableView);
    defineAction("userApplied", &EditNotesFilterViewController::userApplied);
    defineAction("userCanceled", &EditNotesFilterViewController::userCanceled);
    defineAction("clearFilterPressed", &EditNotesFilterViewController::clearFilterPressed);
}

std::shared_ptr<EditNotesFilterViewController> EditNotesFilterViewController::fromArchive() {
    platform::fatalError("No coder initialized created.");
}

void EditNotesFilterViewController::viewDidLoad() {
    setupNavigationControllerHeaderPopup(*this);
    setHeaderPopup(*this, localized("FILTER_TITLE"));
    // The action is found by the name defined in the constructor, so leaving by the back button
    // also reports through finish.
    replaceBackButtonAction(*this, this, "userCanceled");
    // The button is only made here; refreshApplyButton puts it in the bar once the filter differs
    // from the opening one.
    applyButton = std::make_shared<platform::BarButtonItem>(localized("APPLY"), platform::BarButtonItemStyle::plain, this,
                                                            "userApplied");
    applyButton->setTintColor(colorFrom("#dc3f59"));
    if (!tableView) return;
    tableView->registerNib("FilterRow", FilterRow::reuseIdentifier);
    tableView->registerHeaderFooterNib("FilterHeader", FilterHeader::reuseIdentifier);
    // This comes after both registrations because it reloads the table, which may then ask for
    // rows and headers by their reuse identifiers.
    selectInitialRows();
}

void EditNotesFilterViewController::viewWillAppear(bool) {
    if (!tableView) return;
    // No background view and a clear colour (the platform's views have no separate opaque flag).
    tableView->setBackgroundColor(platform::Color::clear());
}

// Ticks are looked up by key, not by position, because the opening filter may hold fewer keys than
// the blank one. A key that is absent or false there leaves its row unticked.
void EditNotesFilterViewController::selectInitialRows() {
    // The rows exist once the table has read its counts.
    tableView->reloadData();
    auto select = [this](std::size_t section, std::size_t row) {
        tableView->selectRowAt(platform::IndexPath{section, row}, false, platform::TableViewScrollPosition::none);
    };
    // The type rows follow the localised texts of their keys; the topic and tag rows show their keys.
    const std::vector<std::string> typeKeys = localizedOrderedKeys(blankFilter->typeFilter().dict);
    // The position in typeKeys serves as the row number, so this ordering must match the one
    // behind blankFilter->text for section 0.
    for (std::size_t row = 0; row < typeKeys.size(); ++row) {
        auto found = initialFilter->typeFilter().dict.find(typeKeys[row]);
        if (found != initialFilter->typeFilter().dict.end() && found->second) select(typeSection, row);
    }
    if (initialFilter->filterFavorites()) select(favoritesSection, 0);
    for (std::size_t section : {std::size_t{2}, std::size_t{3}}) {
        const FilterSection& chosen = section == 2 ? initialFilter->topicFilter() : initialFilter->tagFilter();
        int rows = blankFilter->numberOfRows(static_cast<int>(section));
        for (int row = 0; row < rows; ++row) {
            std::optional<std::string> key = blankFilter->text(norvalix::IndexPath{row, static_cast<int>(section)});
            if (!key) continue;
            auto found = chosen.dict.find(*key);
            if (found != chosen.dict.end() && found->second) select(section, static_cast<std::size_t>(row));
        }
    }
}

std::size_t EditNotesFilterViewController::numberOfSections(platform::TableView&) { return sectionCount; }

std::size_t EditNotesFilterViewController::numberOfRowsInSection(platform::TableView&, std::size_t section) {
    // A negative count is raised to 0 before the cast; otherwise -1 would wrap to a huge unsigned
    // row count.
    return static_cast<std::size_t>(std::max(0, blankFilter->numberOfRows(static_cast<int>(section))));
}

std::shared_ptr<platform::TableViewCell> EditNotesFilterViewController::cellForRowAt(platform::TableView& table,
                                                                                   platform::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(FilterRow::reuseIdentifier, indexPath);
    if (auto* row = dynamic_cast<FilterRow*>(cell.get()); row && row->filterText) {
        // Cells are reused, so a missing text is written as an empty one to keep an earlier row's
        // text from staying.
        row->filterText->setText(blankFilter->text(toFilter(indexPath)).value_or(""));
    }
    cell->setBackgroundColor(platform::Color::clear());
    return cell;
}

// Repeats the text and background set in cellForRowAt, so a change to either must be made in both
// places.
void EditNotesFilterViewController::willDisplayCell(platform::TableView&, platform::TableViewCell& cell,
                                                    platform::IndexPath indexPath) {
    if (auto* row = dynamic_cast<FilterRow*>(&cell); row && row->filterText) {
        row->filterText->setText(blankFilter->text(toFilter(indexPath)).value_or(""));
    }
    cell.setBackgroundColor(platform::Color::clear());
}

std::optional<double> EditNotesFilterViewController::heightForHeaderInSection(platform::TableView&, std::size_t section) {
    bool hasRows = blankFilter->numberOfRows(static_cast<int>(section)) > 0;
    // The condition groups as (favourites or hasRows): the favourites header keeps its 60 points
    // even without rows, while another empty section collapses to 0.
    return section == favoritesSection || hasRows ? headerHeight : 0;
}

std::optional<double> EditNotesFilterViewController::heightForFooterInSection(platform::TableView&, std::size_t) { return 0; }

std::shared_ptr<platform::View> EditNotesFilterViewController::viewForHeaderInSection(platform::TableView& table,
                                                                                    std::size_t section) {
    auto header = std::dynamic_pointer_cast<FilterHeader>(table.dequeueReusableHeaderFooterView(FilterHeader::reuseIdentifier));
    if (!header) return nullptr;
    bool hasRows = blankFilter->numberOfRows(static_cast<int>(section)) > 0;
    if (header->headerTextLabel) header->headerTextLabel->setText(blankFilter->text(static_cast<int>(section)).value_or(""));
    // The first section has nothing above it to be divided from, and a section without rows shows
    // no hairline even where its title remains.
    if (header->topSeparator) header->topSeparator->setHidden(section == typeSection || !hasRows);
    return header;
}

std::shared_ptr<platform::View> EditNotesFilterViewController::viewForFooterInSection(platform::TableView&, std::size_t) {
    return std::make_shared<platform::View>();
}

std::optional<platform::IndexPath> EditNotesFilterViewController::willSelectRowAt(platform::TableView& table,
                                                                                 platform::IndexPath indexPath) {
    // A touch on a ticked row unticks it and does not tick it again.
    std::vector<platform::IndexPath> selected = table.indexPathsForSelectedRows();
    if (std::find(selected.begin(), selected.end(), indexPath) != selected.end()) {
        table.deselectRowAt(indexPath, true);
        // Returning no path stops the selection, so didSelectRowAt cannot be relied on to update
        // the filter after this untick; it is done here.
        syncFilters();
        return std::nullopt;
    }
    return indexPath;
}

void EditNotesFilterViewController::didSelectRowAt(platform::TableView&, platform::IndexPath) { syncFilters(); }

void EditNotesFilterViewController::didDeselectRowAt(platform::TableView&, platform::IndexPath) { syncFilters(); }

// Starting from a fresh blank copy means an unticked row needs no undoing: it is simply not
// applied. With three rows ticked and one then unticked, the new filter receives the two that are
// left.
void EditNotesFilterViewController::syncFilters() {
    std::shared_ptr<Filter> rebuilt = blankFilter->copyFilter();
    if (tableView) {
        for (const platform::IndexPath& path : tableView->indexPathsForSelectedRows()) {
            if (path.section < sectionCount) rebuilt->updateSelected(toFilter(path));
        }
    }
    currentFilter = rebuilt;
    refreshApplyButton();
}

void EditNotesFilterViewController::refreshApplyButton() {
    // The comparison is by description, not by object, so ticking a row and unticking it again
    // hides the button although currentFilter is a new object.
    bool unchanged = currentFilter->description() == initialFilter->description();
    navigationItem().setRightBarButtonItem(unchanged ? nullptr : applyButton);
}

void EditNotesFilterViewController::clearFilterPressed() {
    // The opening filter stays as it was, so clearing still has to be applied, and the button
    // appears unless the opening filter already had a blank description.
    currentFilter = blankFilter->copyFilter();
    if (tableView) {
        // The platform's reload keeps the ticks of rows that still exist; a cleared filter ticks none.
        for (const platform::IndexPath& path : tableView->indexPathsForSelectedRows()) tableView->deselectRowAt(path, false);
        tableView->reloadData();
    }
    refreshApplyButton();
}

void EditNotesFilterViewController::userApplied() { finish(true, currentFilter); }

void EditNotesFilterViewController::userCanceled() { finish(false, initialFilter); }

// An empty completion is skipped, and the screen still pops. The pop stays last because the
// navigation controller owns this screen and may release it; no member is used afterwards.
void EditNotesFilterViewController::finish(bool applied, std::shared_ptr<Filter> filter) {
    if (completion) completion(applied, std::move(filter));
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace norvalix
