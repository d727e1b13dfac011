#include "Classes/UI/Notebook/EditNoteNotesViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/NavigationController.hpp"

namespace norvalix {
namespace {

// Toasts of this screen go on its navigation controller's view, so that the confirmation stays on
// show over the notebook once the editor has popped; without one there is no toast.
void toastOnNavigation(platform::ViewController& screen, const char* key) {
    if (auto* navigation = screen.navigationController()) showMessage(*navigation, localized(key), true, false);
}

}  // namespace

EditNoteNotesViewController::EditNoteNotesViewController(IApplication& application, std::shared_ptr<NotebookEntry> note)
    : platform::ViewController("EditNoteNotes"), note(std::move(note)), application_(application) {
    defineOutlet("editText", editText);
    defineAction("saveWasClicked", &EditNoteNotesViewController::saveWasClicked);
}

std::shared_ptr<EditNoteNotesViewController> EditNoteNotesViewController::fromArchive() {
    platform::fatalError("No coder initializer");
}

void EditNoteNotesViewController::viewDidLoad() {
    if (editText) editText->setPlaceholder(localized("ADD_NOTES"));
    setHeaderPopup(*this, localized("EDIT_NOTES_TITLE"));
    setupNavigationControllerHeaderPopup(*this);
    if (editText) {
        editText->setText(note ? note->notes().value_or("") : "");
        editText->setDelegate(this);
    }
    saveButtonItem = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::save, this, "saveWasClicked");
    saveButtonItem->setTintColor(colorFrom("#dc3f59"));
    saveButtonItem->setIsAccessibilityElement(true);
    saveButtonItem->setAccessibilityLabel("APPLY");
    refreshRightBarItem();
}

void EditNoteNotesViewController::viewDidAppear(bool) {
    if (editText) editText->becomeFirstResponder();
}

void EditNoteNotesViewController::textViewDidChange(platform::TextView&) { refreshRightBarItem(); }

void EditNoteNotesViewController::refreshRightBarItem() {
    if (!note) return;
    bool unchanged = editText && editText->text() == note->notes().value_or("");
    navigationItem().setRightBarButtonItem(unchanged ? nullptr : saveButtonItem);
}

void EditNoteNotesViewController::saveWasClicked() {
    if (!note || !editText) return;
    const std::string text = editText->text();
    if (text == note->notes().value_or("")) return;
    std::optional<std::string> problem = note->problem();
    if (!problem) return;
    platform::WeakResponder weak = this->weak();
    IApplication& application = application_;
    std::shared_ptr<NotebookEntry> entry = note;
    application_.networking().updateNote(text, *problem, [weak, &application, entry, text](bool success) {
        auto* self = static_cast<EditNoteNotesViewController*>(weak.get());
        if (!success) {
            if (self) toastOnNavigation(*self, "FAILED_NOTE_NOTES_UPDATE");
            return;
        }
        // The service holds the text as it was sent: that is what the entry keeps, whether or not
        // the editor is still open and whatever was typed since.
        application.dataController().managedObjectContext().performAndWait([&] { entry->setNotes(text); });
        platform::NotificationCenter::defaultCenter().post(application.networking().UserUpdatedNoteNotification());
        if (!self) return;
        toastOnNavigation(*self, "NOTE_NOTES_UPDATED");
        // Text typed while the request was out is not saved yet: the editor stays open with it.
        if (self->editText && self->editText->text() != text) {
            self->refreshRightBarItem();
            return;
        }
        if (auto* navigation = self->navigationController()) navigation->popViewControllerAnimated(true);
    });
}

}  // namespace norvalix
