#pragma once
// The screen on which the user chooses which notes the notebook lists: a table of check rows in
// the four sections of the notebook filter (0 type, 1 favourites, 2 topic, 3 tag). Its rows come
// from the store's blank filter taken when the screen is made (every known key, in the filter's
// row order); the rows of the opening filter's selected keys start ticked. Any number of rows may
// be ticked; every change makes a new current filter from a copy of the blank one. "APPLY" shows
// while the current filter's description differs from the opening filter's. Apply reports
// (true, the current filter), the back button (false, the opening filter), each just before the
// screen pops itself; the opening filter object is never changed.
//
// Built from the nib "EditNotesFilter" (the table, connected as its data source and delegate with
// several rows selectable, and a clear button); its rows and headers come from the nibs
// "FilterRow" and "FilterHeader". There is no way to make it from an archive.
//
// Thread: main queue only. Ownership: its navigation controller.
//
//   auto editor = std::make_shared<norvalix::EditNotesFilterViewController>(app, filter,
//       [this](bool applied, std::shared_ptr<norvalix::Filter> chosen) { if (applied) use(chosen); });
//   notebook->showViewController(editor, nullptr);
#include "Classes/Model/Filter.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"

#include <functional>
#include <memory>

namespace norvalix {

class IApplication;
class NotebookEntryRepositoryType;

class EditNotesFilterViewController : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
public:
    using Completion = std::function<void(bool applied, std::shared_ptr<Filter> filter)>;

    // No opening filter: a copy of the store's blank filter.
    EditNotesFilterViewController(IApplication& application, std::shared_ptr<Filter> initialFilter, Completion completion);
    // The screen cannot come from an archive: stops the process with "No coder initialized created.".
    [[noreturn]] static std::shared_ptr<EditNotesFilterViewController> fromArchive();

    const std::shared_ptr<Filter> initialFilter;
    std::shared_ptr<Filter> currentFilter;
    const Completion completion;
    std::shared_ptr<platform::BarButtonItem> applyButton;
    // The nib's table (required).
    std::shared_ptr<platform::TableView> tableView;
    IApplication& application;
    NotebookEntryRepositoryType& repository;
    // The rows of the table.
    const std::shared_ptr<Filter> blankFilter;

    // Actions.
    void userApplied();
    void userCanceled();
    void clearFilterPressed();

    // --- Table data and reactions
    std::size_t numberOfSections(platform::TableView& table) override;
    std::size_t numberOfRowsInSection(platform::TableView& table, std::size_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView& table, platform::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(platform::TableView& table, std::size_t section) override;
    std::optional<double> heightForFooterInSection(platform::TableView& table, std::size_t section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& table, std::size_t section) override;
    std::shared_ptr<platform::View> viewForFooterInSection(platform::TableView& table, std::size_t section) override;
    std::optional<platform::IndexPath> willSelectRowAt(platform::TableView& table, platform::IndexPath indexPath) override;
    void didSelectRowAt(platform::TableView& table, platform::IndexPath indexPath) override;
    void didDeselectRowAt(platform::TableView& table, platform::IndexPath indexPath) override;
    void willDisplayCell(platform::TableView& table, platform::TableViewCell& cell, platform::IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // The current filter from the table's ticked rows, then the apply button.
    void syncFilters();
    void refreshApplyButton();
    void selectInitialRows();
    void finish(bool applied, std::shared_ptr<Filter> filter);
};

}  // namespace norvalix
