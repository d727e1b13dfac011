#pragma once
// The screen that edits the tags of one or several saved problems at once. It shows two tag
// lists, the selected tags (those every edited entry has, plus the ones added here) and the
// available tags (every other tag of the notebook), and a one-line input for a new tag. A tap on
// a tag moves it to the other list; typing filters the available tags and offers an add button
// in place of the apply button. Applying sends each entry's new tag set to the service, one entry
// after the other; after each reply the entry's tags are replaced in memory (on the store
// context's queue, not saved). The first failure stops the chain: the entries before it keep
// their new tags, the rest keep their old ones, and a toast says so. When the chain succeeds,
// "UserUpdatedNote" is posted, a toast confirms and the screen pops. With two entries or more the
// user confirms first.
//
// Tag texts compare as exact strings. The input refuses a comma (the service receives the tags
// joined by commas) and any text of 21 UTF-16 units or more. Built from the nib "EditNoteTags";
// there is no way to make it from an archive.
//
// Thread: main queue only. Ownership: its navigation controller; it holds the entries strongly.
//
//   auto editor = std::make_shared<norvalix::EditNoteTagsViewController>(app, selectedNotes);
//   notebook->showViewController(editor, nullptr);
#include "platform/graphics/Color.hpp"
#include "platform/tasks/Task.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/TagListView.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace norvalix {

class IApplication;
class NotebookEntry;
class NotebookEntryRepositoryType;

class EditNoteTagsViewController : public platform::ViewController,
                                   public platform::TextViewDelegate,
                                   public platform::TagListViewDelegate {
public:
    EditNoteTagsViewController(IApplication& application, std::vector<std::shared_ptr<NotebookEntry>> notes);
    // The screen cannot come from an archive: stops the process with "No coder initalizer".
    [[noreturn]] static std::shared_ptr<EditNoteTagsViewController> fromArchive();

    const platform::Color tagBackgroundColor;
    IApplication& application;
    NotebookEntryRepositoryType& repository;
    // Every tag text of the notebook, read once when the screen is made.
    const std::vector<std::string> allTags;
    // Outlets of the nib (required).
    std::shared_ptr<platform::View> selectedTagsContainer;
    std::shared_ptr<platform::View> availableTagsContainer;
    std::shared_ptr<platform::TextView> tagInput;
    // Made when the view loads.
    std::shared_ptr<platform::TagListView> selectedTags;
    std::shared_ptr<platform::TagListView> availableTags;
    const std::vector<std::shared_ptr<NotebookEntry>> notes;
    // Fixed at construction.
    std::set<std::string> originalSelectedTagSet;
    std::set<std::string> originalAvailableTagSet;
    std::set<std::string> tagsToAdd;
    std::set<std::string> tagsToRemove;
    std::shared_ptr<platform::BarButtonItem> applyButton;
    std::shared_ptr<platform::BarButtonItem> addTagFromInputButton;

    // Actions.
    void applyPressed();
    void addTagFromInputPressed();
    void clearClicked();
    // Sends the entries' new tags one after the other; the task ends when the screen has shown the
    // outcome (it faults with the first failure).
    platform::Task<void> saveTags();
    // The two lists and the right bar button from the sets and the input.
    void refreshTagLists();

    void tagPressed(const std::string& title, platform::TagView& tagView, platform::TagListView& sender) override;
    void tagRemoveButtonPressed(const std::string& title, platform::TagView& tagView,
                                platform::TagListView& sender) override;
    bool textViewShouldChangeText(platform::TextView& textView, platform::TextRange range,
                                  const std::string& replacement) override;
    void textViewDidChange(platform::TextView& textView) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void buildTagSets();
    void setupTags();
    void setupTagList(const std::shared_ptr<platform::TagListView>& list, platform::View& container);
    void moveTag(const std::string& title, const platform::TagListView& from);
};

}  // namespace norvalix
