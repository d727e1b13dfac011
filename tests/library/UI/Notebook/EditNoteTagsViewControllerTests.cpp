// The note tags editor: the lists that it opens with (the tags every edited note shares against the
// rest of the notebook), moving tags by taps and by typing, the input's limits, and applying: one
// request per note, strictly one after the other, each mirrored in the store after its reply, the
// first failure stopping the rest.
#include "tests/library/UI/Notebook/NoteEditorsFixture.hpp"

#include "Classes/UI/Notebook/EditNoteTagsViewController.hpp"

#include <gmock/gmock.h>

namespace {

using notebooktests::formatted;
using notebooktests::Note;
using notebooktests::text;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Tags = std::set<std::string>;

// The helpers return sorted titles, so a comparison checks what a list holds and not the order in
// which the screen shows it. The order expected in the tests is by bytes, which puts accented and
// Hebrew letters after the ASCII ones.
class EditNoteTagsTest : public notebooktests::NoteEditorsFixture {
protected:
    // The order of the notes matters, since the requests go out in that order. The returned
    // pointer keeps the screen alive after it leaves the navigation stack, so a test can still ask
    // whether it is shown.
    std::shared_ptr<norvalix::EditNoteTagsViewController> openEditor(std::vector<std::shared_ptr<norvalix::NotebookEntry>> notes) {
        return open(std::make_shared<norvalix::EditNoteTagsViewController>(app, std::move(notes)));
    }
    static std::vector<std::string> selected(norvalix::EditNoteTagsViewController& screen) {
        return sorted(screen.selectedTags->tagTitles());
    }
    static std::vector<std::string> available(norvalix::EditNoteTagsViewController& screen) {
        return sorted(screen.availableTags->tagTitles());
    }
    // Tells the buttons apart by identity with the screen's own two objects, not by title, so the
    // answer does not depend on the language. "none" means that the bar has no right button, which
    // is how the screen shows that there is nothing to apply or add.
    static std::string rightButton(norvalix::EditNoteTagsViewController& screen) {
        auto right = screen.navigationItem().rightBarButtonItem();
        if (!right) return "none";
        if (right == screen.applyButton) return "APPLY";
        if (right == screen.addTagFromInputButton) return "ADD";
        return "other";
    }
    // Returns straight after the tap, because the tap moves the tag and so changes the list being
    // walked. A missing title is recorded as a failure and gives false, so the caller's
    // ASSERT_TRUE ends the test there.
    static bool tapTag(platform::TagListView& list, const std::string& title) {
        for (const auto& tag : list.tagViews()) {
            if (tag->tagTitle() == title) return platform::uitest::tap(*tag);
        }
        ADD_FAILURE() << "no tag " << title;
        return false;
    }
    // Taps the small remove button inside the tag instead of the tag itself. A tag with the right
    // title but no such button is passed over and ends in the failure below.
    static bool tapRemove(platform::TagListView& list, const std::string& title) {
        for (const auto& tag : list.tagViews()) {
            if (tag->tagTitle() == title && tag->removeButton()) return platform::uitest::tap(*tag->removeButton());
        }
        ADD_FAILURE() << "no removable tag " << title;
        return false;
    }
};

TEST_F(EditNoteTagsTest, OpensWithTheSharedTagsSelectedAndEveryOtherTagAvailable) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> noteTags;
        std::vector<std::string> selected;
        std::vector<std::string> available;
    };
    // Selected is the intersection of the notes' tags, and available is the rest of a, b and c.
    // For two notes {a, b} and {b, c} share b, which leaves a and c. With no notes the
    // intersection counts as empty, not as the whole notebook.
    const Case cases[] = {
        {"one note", {{"a", "b"}}, {"a", "b"}, {"c"}},
        {"two notes", {{"a", "b"}, {"b", "c"}}, {"b"}, {"a", "c"}},
        {"three notes: every one counts", {{"a", "b"}, {"b"}, {"b", "c"}}, {"b"}, {"a", "c"}},
        {"nothing shared", {{"a"}, {"c"}}, {}, {"a", "b", "c"}},
        {"no notes", {}, {}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the notes and tags of the case before must go first. The
        // loose tags make sure that a, b and c exist even where no note carries them, such as c in
        // the first case.
        repository().clear();
        addLooseTag("a");
        addLooseTag("b");
        addLooseTag("c");
        std::vector<std::shared_ptr<norvalix::NotebookEntry>> notes;
        int n = 0;
        for (const auto& tags : c.noteTags) notes.push_back(addNote({.problem = "p" + std::to_string(++n), .tags = tags}));
        auto screen = openEditor(notes);
        EXPECT_EQ(selected(*screen), c.selected);
        EXPECT_EQ(available(*screen), c.available);
        EXPECT_EQ(rightButton(*screen), "none");
        // Takes the editor off the stack without animation, so the next case opens on the root
        // screen again.
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(EditNoteTagsTest, TapsMoveTagsBetweenTheListsAndTheApplyButtonFollowsTheChanges) {
    auto note = addNote({.problem = "x", .tags = {"a", "b"}});
    addLooseTag("c");
    auto screen = openEditor({note});
    EXPECT_EQ(screen->nibName(), "EditNoteTags");
    EXPECT_TRUE(screen->tagInput->isFirstResponder());

    // c is in the store but not on the note, so selecting it becomes a pending addition, and the
    // available list runs empty.
    ASSERT_TRUE(tapTag(*screen->availableTags, "c"));
    EXPECT_EQ(selected(*screen), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_THAT(available(*screen), IsEmpty());
    EXPECT_EQ(rightButton(*screen), "APPLY");
    EXPECT_EQ(screen->tagsToAdd, Tags{"c"});
    // Taking c back must cancel the pending addition and not record a removal. The screen
    // therefore has to remember which tags the notes had when it opened.
    ASSERT_TRUE(tapTag(*screen->selectedTags, "c"));
    EXPECT_EQ(rightButton(*screen), "none") << "an added tag taken back is no change";
    EXPECT_THAT(screen->tagsToAdd, IsEmpty());
    EXPECT_THAT(screen->tagsToRemove, IsEmpty()) << "c was never on the note, so it is not removed";

    // The remove button does the same as a tap on a selected tag. This time a was on the note, so
    // it becomes a pending removal and joins c in the available list.
    ASSERT_TRUE(tapRemove(*screen->selectedTags, "a"));
    EXPECT_EQ(screen->tagsToRemove, Tags{"a"});
    EXPECT_EQ(selected(*screen), (std::vector<std::string>{"b"}));
    EXPECT_EQ(available(*screen), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(rightButton(*screen), "APPLY");
    // The mirror of the step with c: selecting a again cancels the removal without making an
    // addition. Both sets are empty again, and that hides APPLY.
    ASSERT_TRUE(tapTag(*screen->availableTags, "a"));
    EXPECT_THAT(screen->tagsToRemove, IsEmpty());
    EXPECT_THAT(screen->tagsToAdd, IsEmpty()) << "a was on the note already";
    EXPECT_EQ(rightButton(*screen), "none");
}

TEST_F(EditNoteTagsTest, TypingFiltersTheAvailableTagsOffersAddAndReturnAddsTheTextAsTyped) {
    auto note = addNote({.problem = "x"});
    // The filter looks for the typed text anywhere in a tag: "b" finds abc, b and cab, while Bee
    // has just a capital B and drops out.
    for (const char* tag : {"abc", "Bee", "b", "cab"}) addLooseTag(tag);
    auto screen = openEditor({note});
    ASSERT_TRUE(platform::uitest::type(*screen->tagInput, "b"));
    EXPECT_EQ(available(*screen), (std::vector<std::string>{"abc", "b", "cab"})) << "case counts";
    // ADD is offered although a tag called exactly "b" exists already.
    EXPECT_EQ(rightButton(*screen), "ADD");
    // Clearing the input must also undo the filter; otherwise the list would stay at three tags
    // while the field is empty.
    screen->clearClicked();
    EXPECT_EQ(screen->tagInput->text(), "");
    EXPECT_EQ(available(*screen).size(), 4u);
    EXPECT_EQ(rightButton(*screen), "none");

    ASSERT_TRUE(platform::uitest::type(*screen->tagInput, " new tag "));
    // A range is a start and a length in UTF-16 units, so this inserts at the end of the text. The
    // false result means that the newline was not put into the field, yet the key still adds the
    // tag and empties the input.
    EXPECT_FALSE(screen->tagInput->userReplace({platform::utf16Length(screen->tagInput->text()), 0}, "\n"))
        << "the return key is not typed";
    EXPECT_EQ(screen->tagInput->text(), "");
    // The text goes in untrimmed, so " new tag " and "new tag" would be two different tags.
    EXPECT_EQ(screen->tagsToAdd, Tags{" new tag "}) << "blanks around a tag are kept";
    EXPECT_EQ(rightButton(*screen), "APPLY");
    std::string path = picture("edit-note-tags");
    SCOPED_TRACE(path);
}

TEST_F(EditNoteTagsTest, TheInputRefusesACommaAndATwentyFirstUnit) {
    auto screen = openEditor({addNote({.problem = "x"})});
    platform::TextView& input = *screen->tagInput;
    ASSERT_TRUE(platform::uitest::type(input, "12345678901234567890"));
    EXPECT_EQ(platform::utf16Length(input.text()), 20u);
    // The field is full at 20 units, and an insertion that replaces nothing would make 21.
    EXPECT_FALSE(input.userReplace({20, 0}, "x"));
    // Setting the text directly prepares 19 units, one below the limit. The emoji would bring it
    // to 19 + 2 = 21 and is refused, while the accented letter gives 19 + 1 = 20 and fits.
    // Counting bytes would refuse that letter as well, and counting characters would let the emoji
    // in.
    input.setText("1234567890123456789");
    EXPECT_FALSE(input.userReplace({19, 0}, "\U0001F600")) << "an emoji is two units";
    EXPECT_TRUE(input.userReplace({19, 0}, "\u00e9")) << "one unit, two bytes";
    input.setText("ab");
    EXPECT_FALSE(input.userReplace({1, 0}, ","));
    // The comma is looked for in the whole replacement, not just in a single typed character. The
    // length is no reason to refuse here, as three units replace two.
    EXPECT_FALSE(input.userReplace({0, 2}, "x,y")) << "a paste with a comma";
    // Quotes, blanks and Hebrew letters are allowed. The range covers both old letters, so the
    // result is the new text alone.
    EXPECT_TRUE(input.userReplace({0, 2}, "\"q\" \u05ea\u05d2"));
    EXPECT_EQ(input.text(), "\"q\" \u05ea\u05d2");
}

TEST_F(EditNoteTagsTest, ARemovedTagTypedAgainIsKeptOnApply) {
    auto note = addNote({.problem = "x", .tags = {"keep"}});
    auto screen = openEditor({note});
    // This leaves "keep" as a pending removal, which typing the same title has to cancel. If it
    // stayed in tagsToRemove, applying would strip a tag that the screen shows as selected.
    ASSERT_TRUE(tapTag(*screen->selectedTags, "keep"));
    ASSERT_TRUE(platform::uitest::type(*screen->tagInput, "keep"));
    screen->addTagFromInputPressed();
    EXPECT_EQ(selected(*screen), (std::vector<std::string>{"keep"}));
    EXPECT_THAT(screen->tagsToRemove, IsEmpty());
    screen->applyPressed();
    drain();
    ASSERT_EQ(networking.tagsUpdates.size(), 1u);
    // A request carries the note's complete new set, so it names "keep" even though the note ends
    // up as it began.
    EXPECT_EQ(networking.tagsUpdates[0].tags, Tags{"keep"});
    networking.tagsUpdates[0].succeed();
    drain();
    EXPECT_EQ(tagsOf(note), (std::vector<std::string>{"keep"}));
}

TEST_F(EditNoteTagsTest, ApplyingToOneNoteSendsItsNewSetAndMirrorsItInTheStore) {
    // The problem has a backslash and quotes, and the tags have a comma and accents, so a step
    // that joined, split or escaped these strings wrongly would show in the request or in the
    // store.
    auto note = addNote({.problem = "\\sqrt{x}=\"2\"", .tags = {"a,b", "\u00e9t\u00e9", "old"}});
    addLooseTag("say \"hi\"");
    auto screen = openEditor({note});
    EXPECT_EQ(selected(*screen), (std::vector<std::string>{"a,b", "old", "\u00e9t\u00e9"})) << "a stored tag with a comma stays one tag";
    ASSERT_TRUE(tapTag(*screen->selectedTags, "old"));
    ASSERT_TRUE(tapTag(*screen->availableTags, "say \"hi\""));
    ASSERT_TRUE(platform::uitest::type(*screen->tagInput, "\u05ea\u05d2\u05d9\u05ea"));
    screen->addTagFromInputPressed();
    ASSERT_TRUE(platform::uitest::tap(*screen->applyButton));
    EXPECT_EQ(alert(), nullptr) << "one note needs no confirmation";
    drain();
    ASSERT_EQ(networking.tagsUpdates.size(), 1u);
    const auto& sent = networking.tagsUpdates[0];
    EXPECT_EQ(sent.problem, "\\sqrt{x}=\"2\"");
    // The new set is the old one minus the removals plus the additions: {a,b; été; old} loses old
    // and gains the tapped and the typed tag, which makes four.
    EXPECT_EQ(sent.tags, (Tags{"a,b", "\u00e9t\u00e9", "say \"hi\"", "\u05ea\u05d2\u05d9\u05ea"}));
    EXPECT_EQ(sent.tagsRemoved, Tags{"old"});
    EXPECT_EQ(sent.tagsAdded, (Tags{"say \"hi\"", "\u05ea\u05d2\u05d9\u05ea"}));
    EXPECT_EQ(tagsOf(note), (std::vector<std::string>{"a,b", "old", "\u00e9t\u00e9"})) << "nothing changes before the reply";

    // The reply is what triggers the write to the store, and drain lets the pending work run
    // before the store is read.
    networking.tagsUpdates[0].succeed();
    drain();
    EXPECT_EQ(tagsOf(note), (std::vector<std::string>{"a,b", "say \"hi\"", "\u00e9t\u00e9", "\u05ea\u05d2\u05d9\u05ea"}));
    EXPECT_THAT(repository().allTagStrings(), ::testing::Contains("old")) << "a removed tag stays in the store";
    EXPECT_EQ(userUpdatedNotes, 1);
    EXPECT_THAT(toastsOnNavigation(), ElementsAre(text("NOTE_TAGS_UPDATED")));
    EXPECT_FALSE(isShown(screen.get()));
}

TEST_F(EditNoteTagsTest, SeveralNotesAskFirstThenGoOneAfterTheOtherEachWithItsOwnSet) {
    auto first = addNote({.problem = "p1", .tags = {"a", "b"}});
    auto second = addNote({.problem = "p2", .tags = {"b", "c"}});
    auto screen = openEditor({first, second});
    // b is the one tag that both notes share, so it opens as selected, while a and c are
    // available. Removing b and adding c gives the two notes different results.
    ASSERT_TRUE(tapTag(*screen->selectedTags, "b"));
    ASSERT_TRUE(tapTag(*screen->availableTags, "c"));
    screen->applyPressed();
    auto* asked = alert();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title(), std::nullopt);
    EXPECT_EQ(asked->message(), std::optional<std::string>(formatted("APPLY_CHANGES_TO_NOTES", 2)));
    ASSERT_EQ(asked->actions().size(), 2u);
    EXPECT_EQ(asked->actions()[0]->title(), std::optional<std::string>(text("COMMON_YES")));
    EXPECT_EQ(asked->actions()[0]->style(), platform::AlertActionStyle::destructive);
    EXPECT_EQ(asked->actions()[1]->title(), std::optional<std::string>(text("COMMON_CANCEL")));
    EXPECT_EQ(asked->actions()[1]->style(), platform::AlertActionStyle::cancel);
    // The question alone must not start the chain; the first request waits for the answer.
    EXPECT_THAT(networking.tagsUpdates, IsEmpty());

    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), text("COMMON_YES")));
    drain();
    ASSERT_EQ(networking.tagsUpdates.size(), 1u) << "the second waits for the first reply";
    EXPECT_EQ(networking.tagsUpdates[0].problem, "p1");
    EXPECT_EQ(networking.tagsUpdates[0].tags, (Tags{"a", "c"}));
    networking.tagsUpdates[0].succeed();
    drain();
    ASSERT_EQ(networking.tagsUpdates.size(), 2u);
    EXPECT_EQ(networking.tagsUpdates[1].problem, "p2");
    // The second note already has c, so {b, c} without b and with c is just {c}. tagsAdded still
    // names c, because the added and removed sets carry the user's choice and not the difference
    // for this note.
    EXPECT_EQ(networking.tagsUpdates[1].tags, Tags{"c"});
    EXPECT_EQ(networking.tagsUpdates[1].tagsRemoved, Tags{"b"});
    EXPECT_EQ(networking.tagsUpdates[1].tagsAdded, Tags{"c"});
    EXPECT_EQ(tagsOf(first), (std::vector<std::string>{"a", "c"}));
    // The update is announced once, after the last reply, so the counter stays at zero while a
    // note is still waiting.
    EXPECT_EQ(userUpdatedNotes, 0);
    networking.tagsUpdates[1].succeed();
    drain();
    EXPECT_EQ(tagsOf(second), (std::vector<std::string>{"c"}));
    EXPECT_EQ(userUpdatedNotes, 1);
    EXPECT_FALSE(isShown(screen.get()));
}

TEST_F(EditNoteTagsTest, CancellingTheConfirmationSendsNothing) {
    auto screen = openEditor({addNote({.problem = "p1", .tags = {"a"}}), addNote({.problem = "p2", .tags = {"a"}})});
    ASSERT_TRUE(tapTag(*screen->selectedTags, "a"));
    screen->applyPressed();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), text("COMMON_CANCEL")));
    drain();
    EXPECT_THAT(networking.tagsUpdates, IsEmpty());
    EXPECT_TRUE(isShown(screen.get()));
}

TEST_F(EditNoteTagsTest, AFailureOnTheSecondOfThreeStopsTheChainAndAnApplyAgainStartsFromTheFirst) {
    auto first = addNote({.problem = "p1", .tags = {"t"}});
    auto second = addNote({.problem = "p2", .tags = {"t"}});
    auto third = addNote({.problem = "p3", .tags = {"t"}});
    auto screen = openEditor({first, second, third});
    ASSERT_TRUE(platform::uitest::type(*screen->tagInput, "n"));
    screen->addTagFromInputPressed();
    // Calling saveTags directly goes past the question that applyPressed asks when there are
    // several notes.
    screen->saveTags();
    drain();
    // at() throws if the request was not made, so a broken chain fails the test here instead of
    // reading past the end.
    networking.tagsUpdates.at(0).succeed();
    drain();
    networking.tagsUpdates.at(1).fail();
    drain();
    EXPECT_EQ(networking.tagsUpdates.size(), 2u) << "the third is never sent";
    // The first note keeps its new tag: a later failure does not roll back what was already
    // confirmed.
    EXPECT_EQ(tagsOf(first), (std::vector<std::string>{"n", "t"}));
    EXPECT_EQ(tagsOf(second), (std::vector<std::string>{"t"}));
    EXPECT_EQ(tagsOf(third), (std::vector<std::string>{"t"}));
    EXPECT_THAT(toastsOnNavigation(), ElementsAre(text("FAILED_NOTE_TAGS_UPDATE")));
    EXPECT_EQ(userUpdatedNotes, 0);
    EXPECT_TRUE(isShown(screen.get()));
    EXPECT_EQ(screen->tagsToAdd, Tags{"n"}) << "the screen keeps its changes";

    screen->saveTags();
    drain();
    // Two requests from the first run plus one new one make three. The new run begins at p1 again
    // and not at the note that failed; sending p1 twice changes nothing more, as adding n to {n,
    // t} gives the same set.
    ASSERT_EQ(networking.tagsUpdates.size(), 3u);
    EXPECT_EQ(networking.tagsUpdates[2].problem, "p1");
}

TEST_F(EditNoteTagsTest, WithNoNotesApplyingSendsNothingAnnouncesAndLeaves) {
    addLooseTag("a");
    auto screen = openEditor({});
    EXPECT_EQ(available(*screen), (std::vector<std::string>{"a"}));
    ASSERT_TRUE(tapTag(*screen->availableTags, "a"));
    // With an empty list there is no question and no reply to wait for, so the chain ends at once
    // and takes the same way out as a finished one.
    screen->applyPressed();
    drain();
    EXPECT_THAT(networking.tagsUpdates, IsEmpty());
    EXPECT_EQ(userUpdatedNotes, 1);
    EXPECT_THAT(toastsOnNavigation(), ElementsAre(text("NOTE_TAGS_UPDATED")));
    EXPECT_FALSE(isShown(screen.get()));
}

TEST_F(EditNoteTagsTest, ANoteWithoutProblemIsSkipped) {
    auto kept = addNote({.problem = "p1"});
    auto skipped = addNote({.problem = "p2"});
    // The note is created with a problem and loses it afterwards, inside the context's own block,
    // where changes to its objects belong.
    context().performAndWait([&] { skipped->setProblem(std::nullopt); });
    // The note without a problem comes first, so the test also shows that the chain goes on past
    // it to the next note instead of stopping.
    auto screen = openEditor({skipped, kept});
    ASSERT_TRUE(platform::uitest::type(*screen->tagInput, "x"));
    screen->addTagFromInputPressed();
    screen->saveTags();
    drain();
    ASSERT_EQ(networking.tagsUpdates.size(), 1u);
    EXPECT_EQ(networking.tagsUpdates[0].problem, "p1");
    networking.tagsUpdates[0].succeed();
    drain();
    // Skipping covers the store too: the note gets no request and no local tag either, and the run
    // still counts as a success.
    EXPECT_THAT(skipped->tagStrings(), IsEmpty());
    EXPECT_EQ(userUpdatedNotes, 1);
}

}  // namespace
