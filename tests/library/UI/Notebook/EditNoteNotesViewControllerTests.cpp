// The note notes editor: the save button follows the difference from the stored notes, a save
// sends the text for the problem and, once the service agrees, updates the entry, announces the
// change, confirms and leaves; a failure keeps everything as it was.
#include "tests/library/UI/Notebook/NoteEditorsFixture.hpp"

#include "Classes/UI/Notebook/EditNoteNotesViewController.hpp"

#include <gmock/gmock.h>

namespace {

using notebooktests::Note;
using notebooktests::text;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The networking double records each notes update and leaves the answer to the test, which
// therefore decides when a reply comes and whether it succeeds. Between saving and answering, a
// test can look at the entry, type more text or leave the screen. The results are read from the
// entry, the count of announced changes, the toasts and whether the editor is still shown.
class EditNoteNotesTest : public notebooktests::NoteEditorsFixture {
protected:
    // The note may be null, which opens an editor without an entry. The returned pointer shares
    // ownership, so a test that keeps it also keeps the editor alive after it has been popped.
    std::shared_ptr<norvalix::EditNoteNotesViewController> openEditor(const std::shared_ptr<norvalix::NotebookEntry>& note) {
        return open(std::make_shared<norvalix::EditNoteNotesViewController>(app, note));
    }
    // True only when the item on the right is the editor's own save button; an empty place counts
    // as not showing it.
    static bool showsSave(norvalix::EditNoteNotesViewController& screen) {
        auto right = screen.navigationItem().rightBarButtonItem();
        return right && right == screen.saveButtonItem;
    }
};

TEST_F(EditNoteNotesTest, OpensOnTheStoredNotesWithTheKeyboardUpAndNoSaveButton) {
    auto note = addNote({.problem = "x^2-1=0", .notes = std::string("factor first")});
    auto screen = openEditor(note);
    EXPECT_EQ(screen->nibName(), "EditNoteNotes");
    EXPECT_EQ(screen->editText->text(), "factor first");
    EXPECT_TRUE(screen->editText->isFirstResponder());
    EXPECT_FALSE(showsSave(*screen));
    // The button exists from the start and is merely left out of the bar, so it can be inspected
    // while it is not shown.
    ASSERT_TRUE(screen->saveButtonItem);
    EXPECT_EQ(screen->saveButtonItem->systemItem(), platform::BarButtonSystemItem::save);
    EXPECT_EQ(screen->saveButtonItem->accessibilityLabel(), "APPLY");
    EXPECT_THAT(platform::uitest::visibleTexts(ui.window()), ::testing::Contains(text("EDIT_NOTES_TITLE")));
    std::string path = picture("edit-note-notes");
    SCOPED_TRACE(path);
}

// An entry without notes counts as equal to the empty text. Typing "a" makes a difference and
// shows the button, and deleting it brings the text back to the stored state.
TEST_F(EditNoteNotesTest, WithoutNotesThePlaceholderShowsAndTheButtonFollowsTheTyping) {
    auto note = addNote({.problem = "2x=4"});
    auto screen = openEditor(note);
    EXPECT_EQ(screen->editText->text(), "");
    EXPECT_THAT(platform::uitest::visibleTexts(ui.window()), ::testing::Contains(text("ADD_NOTES")));
    EXPECT_FALSE(showsSave(*screen));
    ASSERT_TRUE(platform::uitest::type(*screen->editText, "a"));
    EXPECT_TRUE(showsSave(*screen));
    EXPECT_THAT(platform::uitest::visibleTexts(ui.window()), ::testing::Not(::testing::Contains(text("ADD_NOTES"))));
    ASSERT_TRUE(screen->editText->userDeleteBackward());
    EXPECT_FALSE(showsSave(*screen)) << "typing the stored text back hides the button again";
}

// Follows one successful save from start to end. Accented letters and quotation marks must reach
// the service as typed, and the problem with its backslashes and braces unchanged.
TEST_F(EditNoteNotesTest, ASaveSendsTheTextForTheProblemThenUpdatesAnnouncesConfirmsAndLeaves) {
    auto note = addNote({.problem = "\\frac{1}{2}+x", .notes = std::string("old")});
    auto screen = openEditor(note);
    // The stored text is cleared first, because typing adds to what the field already holds.
    screen->editText->setText("");
    ASSERT_TRUE(platform::uitest::type(*screen->editText, "ünïcode \"quoted\", ok"));
    ASSERT_TRUE(platform::uitest::tap(*screen->saveButtonItem));
    ASSERT_EQ(networking.notesUpdates.size(), 1u);
    EXPECT_EQ(networking.notesUpdates[0].notes, "\u00fcn\u00efcode \"quoted\", ok");
    EXPECT_EQ(networking.notesUpdates[0].problem, "\\frac{1}{2}+x");
    EXPECT_EQ(note->notes(), std::optional<std::string>("old")) << "nothing changes before the reply";
    EXPECT_EQ(userUpdatedNotes, 0);

    // Only now does the service agree; up to this point the entry had to keep "old" and no change
    // could be announced.
    networking.notesUpdates[0].answer(true);
    ui.pump();
    EXPECT_EQ(note->notes(), std::optional<std::string>("\u00fcn\u00efcode \"quoted\", ok"));
    EXPECT_EQ(userUpdatedNotes, 1);
    // The toast belongs to the navigation controller and not to the editor, which is why it
    // outlives the pop.
    EXPECT_THAT(toastsOnNavigation(), ElementsAre(text("NOTE_NOTES_UPDATED")));
    EXPECT_FALSE(isShown(screen.get()));
    EXPECT_TRUE(isShown(notebook.get()));
    EXPECT_THAT(platform::uitest::currentToasts(ui.window()).size(), 1u) << "the toast stays over the notebook";
}

// Goes from "ab" through "a" to the empty text, and both steps differ from what is stored. An
// empty text is thus a change worth saving, not a missing value.
TEST_F(EditNoteNotesTest, ClearingStoredNotesShowsTheButtonAndSendsTheEmptyText) {
    auto note = addNote({.problem = "y=mx+b", .notes = std::string("ab")});
    auto screen = openEditor(note);
    ASSERT_TRUE(screen->editText->userDeleteBackward());
    EXPECT_TRUE(showsSave(*screen));
    ASSERT_TRUE(screen->editText->userDeleteBackward());
    EXPECT_TRUE(showsSave(*screen));
    screen->saveWasClicked();
    ASSERT_EQ(networking.notesUpdates.size(), 1u);
    EXPECT_EQ(networking.notesUpdates[0].notes, "");
    networking.notesUpdates[0].answer(true);
    // The entry ends with an empty text that is present, which is not the same as having no notes.
    // It is read without a pump, so the update happens while the answer is being delivered.
    EXPECT_EQ(note->notes(), std::optional<std::string>(""));
}

// Two saves are sent with the same text "kept!", and the first fails while the second is still
// open. The failure must leave everything ready for another try, and the later success must still
// be stored and close the editor.
TEST_F(EditNoteNotesTest, AFailedSaveKeepsTheScreenTheTextTheButtonAndTheEntryAndCanBeSentAgain) {
    auto note = addNote({.problem = "x+1", .notes = std::string("kept")});
    auto screen = openEditor(note);
    ASSERT_TRUE(platform::uitest::type(*screen->editText, "!"));
    screen->saveWasClicked();
    screen->saveWasClicked();
    ASSERT_EQ(networking.notesUpdates.size(), 2u) << "nothing blocks a second save while one is under way";
    networking.notesUpdates[0].answer(false);
    ui.pump();
    EXPECT_THAT(toastsOnNavigation(), ElementsAre(text("FAILED_NOTE_NOTES_UPDATE")));
    EXPECT_TRUE(isShown(screen.get()));
    EXPECT_EQ(screen->editText->text(), "kept!");
    EXPECT_TRUE(showsSave(*screen));
    // The entry keeps "kept" while the field holds "kept!", and that difference is what keeps the
    // button showing.
    EXPECT_EQ(note->notes(), std::optional<std::string>("kept"));
    EXPECT_EQ(userUpdatedNotes, 0);

    networking.notesUpdates[1].answer(true);
    ui.pump();
    EXPECT_EQ(note->notes(), std::optional<std::string>("kept!"));
    EXPECT_FALSE(isShown(screen.get()));
}

// Checks three reasons for not sending, each in its own editor: no difference from the stored
// notes, an entry without a problem, and no entry at all. The last two type text first, so that
// unchanged text cannot be what stops them.
TEST_F(EditNoteNotesTest, NothingIsSentForUnchangedTextNoProblemOrNoEntry) {
    auto unchanged = openEditor(addNote({.problem = "a", .notes = std::string("same")}));
    unchanged->saveWasClicked();
    navigation->popToRootViewControllerAnimated(false);

    std::shared_ptr<norvalix::NotebookEntry> withoutProblem = addNote({.problem = "b"});
    // The entry is created with a problem and loses it here, inside its context, before the editor
    // opens on it.
    context().performAndWait([&] { withoutProblem->setProblem(std::nullopt); });
    auto noProblem = openEditor(withoutProblem);
    ASSERT_TRUE(platform::uitest::type(*noProblem->editText, "new"));
    noProblem->saveWasClicked();
    navigation->popToRootViewControllerAnimated(false);

    auto noEntry = openEditor(nullptr);
    ASSERT_TRUE(platform::uitest::type(*noEntry->editText, "new"));
    // Without an entry the button stays away even though text has been typed, so the save below is
    // called directly.
    EXPECT_EQ(noEntry->navigationItem().rightBarButtonItem(), nullptr);
    noEntry->saveWasClicked();

    // One check at the end covers all three editors, since the list of updates is shared by the
    // whole test.
    EXPECT_THAT(networking.notesUpdates, IsEmpty());
    EXPECT_EQ(userUpdatedNotes, 0);
}

TEST_F(EditNoteNotesTest, AReplyAfterTheScreenIsGoneStillStoresAndAnnouncesButTouchesNoView) {
    auto note = addNote({.problem = "z", .notes = std::string("before")});
    {
        // The pointer lives only in this block. Once the editor is popped and the block ends, the
        // test no longer keeps it alive when the reply comes.
        auto screen = openEditor(note);
        ASSERT_TRUE(platform::uitest::type(*screen->editText, "+"));
        screen->saveWasClicked();
        navigation->popToRootViewControllerAnimated(false);
    }
    // Lets the event loop finish the work left over from the pop before the answer is given.
    ui.pump();
    ASSERT_EQ(networking.notesUpdates.size(), 1u);
    networking.notesUpdates[0].answer(true);
    EXPECT_EQ(userUpdatedNotes, 1);
    EXPECT_EQ(note->notes(), std::optional<std::string>("before+")) << "the service holds the text that was sent";
    // With the editor gone there is no confirmation either, although the change itself is stored
    // and announced.
    EXPECT_THAT(toasts(), IsEmpty());
}

// The request carries "one two" while the field grows to "one two three". The reply must store
// what was sent and not what the field holds by then, and the editor closes only if the two are
// the same.
TEST_F(EditNoteNotesTest, TextTypedWhileTheRequestIsOutStaysUnsavedInTheOpenEditor) {
    auto note = addNote({.problem = "q", .notes = std::string("one")});
    auto screen = openEditor(note);
    ASSERT_TRUE(platform::uitest::type(*screen->editText, " two"));
    screen->saveWasClicked();
    ASSERT_TRUE(platform::uitest::type(*screen->editText, " three"));
    ASSERT_EQ(networking.notesUpdates.size(), 1u);
    networking.notesUpdates[0].answer(true);
    ui.pump();
    EXPECT_EQ(note->notes(), std::optional<std::string>("one two")) << "exactly the text the service got";
    EXPECT_EQ(userUpdatedNotes, 1);
    EXPECT_THAT(toastsOnNavigation(), ElementsAre(text("NOTE_NOTES_UPDATED")));
    EXPECT_TRUE(isShown(screen.get())) << "leaving would drop the newer text";
    EXPECT_EQ(screen->editText->text(), "one two three");
    // The stored notes are now "one two", so the longer text still counts as a change and can be
    // saved.
    EXPECT_TRUE(showsSave(*screen));

    screen->saveWasClicked();
    ASSERT_EQ(networking.notesUpdates.size(), 2u);
    EXPECT_EQ(networking.notesUpdates[1].notes, "one two three");
    networking.notesUpdates[1].answer(true);
    ui.pump();
    EXPECT_EQ(note->notes(), std::optional<std::string>("one two three"));
    // This time nothing was typed after the save, so the sent text equals the field and the editor
    // may close.
    EXPECT_FALSE(isShown(screen.get()));
}

}  // namespace
