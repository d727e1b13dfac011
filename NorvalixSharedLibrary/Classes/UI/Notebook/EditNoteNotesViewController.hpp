#pragma once
// The screen on which the user writes or changes the free-text notes of one saved problem. The
// notebook pushes it; it is built from the nib "EditNoteNotes". A save button shows on the
// navigation bar while the text differs from the stored notes (no stored notes count as the empty
// text). Saving sends the text to the service; on success the entry takes the text that was sent
// in memory (on the store context's queue, not saved), also when the screen has gone meanwhile,
// and "UserUpdatedNote" is posted so that the notebook is synchronised. A screen still there
// confirms with a toast on the navigation controller's view and pops, unless the user typed on
// while the request was out: then it stays with the newer text unsaved. On failure a toast says
// so and the screen stays with its text. Nothing blocks a second save while a request is under
// way.
//
// There is no way to make it from an archive: the entry and the application are required.
//
// Thread: main queue only. Ownership: its navigation controller; it holds the entry strongly.
//
//   auto editor = std::make_shared<norvalix::EditNoteNotesViewController>(app, note);
//   notebook->showViewController(editor, nullptr);
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace norvalix {

class IApplication;
class NotebookEntry;

class EditNoteNotesViewController : public platform::ViewController, public platform::TextViewDelegate {
public:
    EditNoteNotesViewController(IApplication& application, std::shared_ptr<NotebookEntry> note);
    // The screen cannot come from an archive: stops the process with "No coder initializer".
    [[noreturn]] static std::shared_ptr<EditNoteNotesViewController> fromArchive();

    // The nib's text view of the notes (required).
    std::shared_ptr<platform::TextView> editText;
    std::shared_ptr<NotebookEntry> note;
    // Made when the view loads.
    std::shared_ptr<platform::BarButtonItem> saveButtonItem;

    // The save button's action.
    void saveWasClicked();
    // The save button as the right item exactly while the text differs from the stored notes.
    void refreshRightBarItem();

    void textViewDidChange(platform::TextView& textView) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    IApplication& application_;
};

}  // namespace norvalix
