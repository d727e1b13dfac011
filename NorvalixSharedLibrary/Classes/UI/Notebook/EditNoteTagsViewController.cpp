/*
 * Edits the tags that a group of notes has in common, leaving the notes alone until the user
 * applies. The constructor fixes two base sets, the common tags and the other known ones. Presses
 * and typed text change just two difference sets, tagsToAdd and tagsToRemove, and
 * refreshTagLists() derives both lists and the bar button from these four. Applying sends the
 * notes to the service one after another and writes each locally once its request has succeeded. A
 * failure ends the chain and keeps the screen open; success posts a notification, shows a toast
 * and pops the screen.
 */
#include "Classes/UI/Notebook/EditNoteTagsViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Format.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TextRange.hpp"
#include "platform/ui/Toast.hpp"

#include <algorithm>
#include <iterator>

namespace norvalix {
namespace {

constexpr double toastSeconds = 2.5;
// The input takes texts shorter than this many UTF-16 units.
constexpr std::size_t tagLengthLimit = 21;

// Drops duplicates and sorts, which the set algorithms below rely on.
std::set<std::string> setOf(const std::vector<std::string>& texts) { return {texts.begin(), texts.end()}; }

std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
    return result;
}

std::set<std::string> joined(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Takes a weak pointer because it is called after the requests have ended; if the view has gone by
// then, no toast is shown.
void toast(const std::weak_ptr<platform::View>& on, const char* key) {
    auto view = on.lock();
    if (!view) return;
    auto& toasts = platform::ToastCenter::shared();
    toasts.makeToast(*view, localized(key), toastSeconds, platform::ToastPosition::center, std::nullopt, nullptr,
                     toasts.defaultStyle());
}

// The title is localised, but the accessibility label is the bare key, so it is the same in every
// language.
std::shared_ptr<platform::BarButtonItem> plainButton(const char* key, platform::Responder* target, const char* action) {
    auto item = std::make_shared<platform::BarButtonItem>(localized(key), platform::BarButtonItemStyle::plain, target, action);
    item->setTintColor(colorFrom("#dc3f59"));
    item->setIsAccessibilityElement(true);
    item->setAccessibilityLabel(key);
    return item;
}

}  // namespace

// Members are initialised in the order of their declaration, not of this list. Since allTags reads
// repository, repository must be declared before it.
EditNoteTagsViewController::EditNoteTagsViewController(IApplication& application,
                                                       std::vector<std::shared_ptr<NotebookEntry>> notes)
    : platform::ViewController("EditNoteTags"),
      tagBackgroundColor(colorFrom("#56B2B1")),
      application(application),
      repository(application.dataController().notebookEntryRepository()),
      allTags(repository.allTagStrings()),
      notes(std::move(notes)) {
    defineOutlet("selectedTagsContainer", selectedTagsContainer);
    defineOutlet("availableTagsContainer", availableTagsContainer);
    defineOutlet("tagInput", tagInput);
    defineAction("applyPressed", &EditNoteTagsViewController::applyPressed);
    defineAction("addTagFromInputPressed", &EditNoteTagsViewController::addTagFromInputPressed);
    defineAction("clearClicked", &EditNoteTagsViewController::clearClicked);
    // Needs allTags and the notes member, so it can run only once the initialisers are done.
    buildTagSets();
}

std::shared_ptr<EditNoteTagsViewController> EditNoteTagsViewController::fromArchive() {
    platform::fatalError("No coder initalizer");
}

// Intersects the tags of all notes. With notes {a, b} and {b, c} and known tags {a, b, c}, b is
// selected and a and c are available. A tag on only some notes thus counts as available, and
// choosing it adds it to all of them. Without notes nothing is selected.
void EditNoteTagsViewController::buildTagSets() {
    std::set<std::string> common;
    if (!notes.empty()) common = setOf(notes.front()->tagStrings());
    for (const auto& note : notes) {
        std::set<std::string> own = setOf(note->tagStrings());
        std::set<std::string> kept;
        std::set_intersection(common.begin(), common.end(), own.begin(), own.end(), std::inserter(kept, kept.end()));
        common = std::move(kept);
    }
    originalSelectedTagSet = common;
    originalAvailableTagSet = minus(setOf(allTags), originalSelectedTagSet);
}

// The tag lists and both bar buttons must exist before the closing refreshTagLists(), which fills
// the former and installs one of the latter.
void EditNoteTagsViewController::viewDidLoad() {
    setupTags();
    if (tagInput) {
        tagInput->setDelegate(this);
        tagInput->setPlaceholder(localized("ADD_TAGS"));
    }
    setupNavigationControllerHeaderPopup(*this);
    setHeaderPopup(*this, localized("EDIT_TAGS_TITLE"));
    applyButton = plainButton("APPLY", this, "applyPressed");
    addTagFromInputButton = plainButton("ADD", this, "addTagFromInputPressed");
    refreshTagLists();
}

void EditNoteTagsViewController::viewDidAppear(bool) {
    if (tagInput) tagInput->becomeFirstResponder();
}

// A container missing from the nib leaves its list null; refreshTagLists() then skips that list
// and the other still works.
void EditNoteTagsViewController::setupTags() {
    if (selectedTagsContainer) {
        selectedTags = std::make_shared<platform::TagListView>();
        setupTagList(selectedTags, *selectedTagsContainer);
        selectedTags->setTagBackgroundColor(tagBackgroundColor);
        selectedTags->setTextColor(platform::Color::white(1));
        selectedTags->setEnableRemoveButton(true);
        selectedTags->setRemoveButtonIconSize(5);
        selectedTags->setRemoveIconLineColor(platform::Color::white(1));
    }
    if (availableTagsContainer) {
        availableTags = std::make_shared<platform::TagListView>();
        setupTagList(availableTags, *availableTagsContainer);
        availableTags->setTagBackgroundColor(platform::Color::clear());
        availableTags->setTextColor(tagBackgroundColor);
    }
}

void EditNoteTagsViewController::setupTagList(const std::shared_ptr<platform::TagListView>& tags,
                                              platform::View& container) {
    using platform::AutoresizingMask;
    platform::TagListView& list = *tags;
    container.addSubview(tags);
    list.setFrame(container.bounds());
    list.setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    list.setTextFont(platform::Font::preferredFont(platform::TextStyle::body));
    list.setTagCornerRadius(5);
    list.setTagBorderColor(tagBackgroundColor);
    list.setTagBorderWidth(0.5);
    list.setMarginX(5);
    list.setMarginY(5);
    list.setPaddingX(5);
    list.setPaddingY(5);
    // Both lists report to this one delegate; moveTag() tells them apart by the sender.
    list.setDelegate(this);
}

// Rebuilds everything from the base and difference sets, so callers change the sets first and then
// call this. With b originally selected, a and c available, b removed and a added, it shows a as
// selected and b and c as available.
void EditNoteTagsViewController::refreshTagLists() {
    std::set<std::string> selected = joined(minus(originalSelectedTagSet, tagsToRemove), tagsToAdd);
    if (selectedTags) {
        selectedTags->removeAllTags();
        selectedTags->addTags({selected.begin(), selected.end()});
    }
    std::set<std::string> available = minus(joined(originalAvailableTagSet, tagsToRemove), tagsToAdd);
    const std::string typed = tagInput ? tagInput->text() : std::string();
    // Typed text takes precedence over pending changes: the button is Add, and Apply comes back
    // once the input is empty. The filter is a case-sensitive substring match, so "ap" keeps
    // "grape" but not "Apple".
    if (!typed.empty()) {
        std::erase_if(available, [&](const std::string& tag) { return tag.find(typed) == std::string::npos; });
        navigationItem().setRightBarButtonItem(addTagFromInputButton);
    } else if (!tagsToAdd.empty() || !tagsToRemove.empty()) {
        navigationItem().setRightBarButtonItem(applyButton);
    } else {
        navigationItem().setRightBarButtonItem(nullptr);
    }
    if (availableTags) {
        availableTags->removeAllTags();
        availableTags->addTags({available.begin(), available.end()});
    }
}

// Moves a tag to the other list by changing the difference sets. Moving it back undoes the first
// move: an original tag leaves tagsToRemove again, and a new one leaves tagsToAdd, so no change
// remains to apply.
void EditNoteTagsViewController::moveTag(const std::string& title, const platform::TagListView& from) {
    if (&from == selectedTags.get()) {
        if (originalSelectedTagSet.contains(title)) tagsToRemove.insert(title);
        // Runs for original tags too, because a typed tag may be an original one and stand in
        // tagsToAdd; left there, it would reappear as selected.
        tagsToAdd.erase(title);
    } else if (&from == availableTags.get()) {
        if (!originalSelectedTagSet.contains(title)) tagsToAdd.insert(title);
        tagsToRemove.erase(title);
    } else {
        return;
    }
    refreshTagLists();
}

void EditNoteTagsViewController::tagPressed(const std::string& title, platform::TagView&, platform::TagListView& sender) {
    moveTag(title, sender);
}

// The remove button does the same as a press on the tag itself.
void EditNoteTagsViewController::tagRemoveButtonPressed(const std::string& title, platform::TagView&,
                                                        platform::TagListView& sender) {
    moveTag(title, sender);
}

bool EditNoteTagsViewController::textViewShouldChangeText(platform::TextView& textView, platform::TextRange range,
                                                          const std::string& replacement) {
    // Return adds the tag, and the newline is refused so that it never enters the text.
    if (replacement == "\n") {
        addTagFromInputPressed();
        return false;
    }
    // Judges the text as it would be after the edit, so typing, pasting and replacing a selection
    // obey the same limit. An edit that breaks it is refused whole, not cut.
    std::string result = platform::replacingRange(textView.text(), range, replacement);
    // At most 20 units pass. A character outside the basic plane, such as many emoji, counts as
    // two.
    return platform::utf16Length(result) < tagLengthLimit && result.find(',') == std::string::npos;
}

void EditNoteTagsViewController::textViewDidChange(platform::TextView&) { refreshTagLists(); }

// Reached from the Add button and from the return key; with an empty input it does nothing.
void EditNoteTagsViewController::addTagFromInputPressed() {
    if (!tagInput || tagInput->text().empty()) return;
    std::string typed = tagInput->text();
    tagsToAdd.insert(typed);
    // A tag that was removed and is then typed again must leave tagsToRemove, since saveTags()
    // subtracts the removed tags last and would drop it.
    tagsToRemove.erase(typed);
    // Has to come before the refresh, which reads the input to choose the filter and the button.
    tagInput->setText("");
    refreshTagLists();
}

// Discards only the typed text; pending additions and removals stay, and Apply returns if there
// are any.
void EditNoteTagsViewController::clearClicked() {
    if (tagInput) tagInput->setText("");
    refreshTagLists();
}

void EditNoteTagsViewController::applyPressed() {
    // One note is saved at once; from two on, the user confirms a message with their number.
    if (notes.size() < 2) {
        saveTags();
        return;
    }
    std::string message = platform::formatChecked(localized("APPLY_CHANGES_TO_NOTES"), {notes.size()});
    auto alert = platform::AlertController::make(std::nullopt, message, platform::AlertControllerStyle::alert);
    // The alert's handler holds the screen weakly and does nothing if it has gone before the
    // answer.
    platform::WeakResponder weak = this->weak();
    alert->addAction(platform::AlertAction::make(localized("COMMON_YES"), platform::AlertActionStyle::destructive,
                                                 [weak](platform::AlertAction&) {
                                                     if (auto* self = static_cast<EditNoteTagsViewController*>(weak.get())) {
                                                         self->saveTags();
                                                     }
                                                 }));
    alert->addAction(platform::AlertAction::make(localized("COMMON_CANCEL"), platform::AlertActionStyle::cancel));
    presentViewController(alert, true);
}

// Builds a chain of one update per note and ends it with the toast and the pop. The returned task
// carries the outcome of the chain, including a failure.
platform::Task<void> EditNoteTagsViewController::saveTags() {
    // Taken now, while the screen is still on the navigation controller; the toast can then appear
    // even if the screen has been left in the meantime.
    std::weak_ptr<platform::View> toastView;
    if (auto* navigation = navigationController()) toastView = navigation->viewShared();
    NetworkingType& networking = application.networking();
    platform::ManagedObjectContext& context = application.dataController().managedObjectContext();
    CrashReporterType& crashReporter = application.crashReporter();
    // Copies, so that edits made while requests are out do not change what later notes in the
    // chain receive.
    const std::set<std::string> added = tagsToAdd;
    const std::set<std::string> removed = tagsToRemove;

    platform::Task<void> chain = platform::Task<void>::completed();
    for (const auto& note : notes) {
        std::optional<std::string> problem = note->problem();
        // A note without a problem text is left out of the chain. If that holds for all of them,
        // the completed starting task leads straight to the success branch.
        if (!problem) continue;
        // Worked out per note, so tags that the notes do not share survive: {a, b} and {b, c} with
        // d added and b removed become {a, d} and {c, d}.
        std::set<std::string> newTags = minus(joined(setOf(note->tagStrings()), added), removed);
        // Each link waits for the previous note's request and local write. After a failure the
        // remaining notes are not sent, while those already done keep their new tags.
        chain = chain.onSuccess([&networking, &context, &crashReporter, note, problemText = *problem, newTags, added, removed] {
            return networking.updateNote(newTags, removed, added, problemText).onSuccess([&context, &crashReporter, note, newTags] {
                // Waits until the write is done, which lets the inner lambda capture by reference
                // and keeps the next request from starting early.
                context.performAndWait([&] {
                    for (const auto& tag : note->tags()) note->removeTagsObject(tag);
                    note->setTags(std::vector<std::string>(newTags.begin(), newTags.end()), context, crashReporter);
                });
            });
        });
    }
    platform::WeakResponder weak = this->weak();
    // Captured apart from the screen, so the notification goes out even if the screen no longer
    // exists.
    IApplication& app = application;
    return chain.continueWith([weak, toastView, &app](const platform::Task<void>& outcome) {
        // The screen is not popped here, so its pending changes remain and can be applied again.
        if (outcome.isFaulted()) {
            toast(toastView, "FAILED_NOTE_TAGS_UPDATE");
            return outcome;
        }
        platform::NotificationCenter::defaultCenter().post(app.networking().UserUpdatedNoteNotification());
        toast(toastView, "NOTE_TAGS_UPDATED");
        if (auto* self = static_cast<EditNoteTagsViewController*>(weak.get())) {
            if (auto* navigation = self->navigationController()) navigation->popViewControllerAnimated(true);
        }
        return outcome;
    });
}

}  // namespace norvalix
