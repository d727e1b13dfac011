// None of the notebook's editors can come from an archive: each needs its application and what it
// edits, and stops the process with its own message when asked.
#include "Classes/UI/Notebook/EditNoteNotesViewController.hpp"
#include "Classes/UI/Notebook/EditNoteTagsViewController.hpp"
#include "Classes/UI/Notebook/Filter/EditNotesFilterViewController.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(NoteEditorsArchiveTest, EachEditorStopsWithItsOwnMessage) {
    struct Case {
        const char* editor;
        std::function<void()> make;
        const char* message;
    };
    const Case cases[] = {
        {"notes", [] { norvalix::EditNoteNotesViewController::fromArchive(); }, "Fatal error: No coder initializer"},
        {"tags", [] { norvalix::EditNoteTagsViewController::fromArchive(); }, "Fatal error: No coder initalizer"},
        {"filter", [] { norvalix::EditNotesFilterViewController::fromArchive(); },
         "Fatal error: No coder initialized created\\."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        EXPECT_DEATH(c.make(), c.message);
    }
}

}  // namespace
