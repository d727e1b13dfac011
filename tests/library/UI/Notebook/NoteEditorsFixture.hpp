#pragma once
// What the tests of the notebook's editors and toolbar share: a recording service client whose
// notebook requests the test answers, a real notebook store in a private folder, a navigation
// controller whose root stands for the notebook, notes written straight into the store, readers
// of what the user sees (toasts, the right bar button, alerts) and a count of the "UserUpdatedNote"
// notifications posted. Test thread (main) only.
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/CoreData/NotebookEntryTag.hpp"
#include "Classes/Utils/Localization.hpp"
#include "tests/library/UI/LocalizedText.hpp"
#include "platform/foundation/Format.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "support/FakeApplication.hpp"
#include "support/RecordingNetworking.hpp"
#include "support/ScreenFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace notebooktests {

using uitests::text;
inline std::string formatted(const std::string& key, long long count) { return platform::formatChecked(text(key), {count}); }

struct Note {
    std::string problem;
    std::vector<std::string> tags;
    std::optional<std::string> notes;
    std::string savedFrom = "Solutions";
    std::optional<std::string> topic;
    bool favorite = false;
    std::optional<std::string> remoteID;  // the problem when none is given
};

class NoteEditorsFixture : public testsupport::ScreenFixture<> {
protected:
    NoteEditorsFixture() : ScreenFixture("norvalix-notebook-pictures") {
        app.setNetworking(&networking);
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            "UserUpdatedNote", [this](const platform::Notification&) { ++userUpdatedNotes; });
        notebook = std::make_shared<platform::ViewController>();
        navigation = std::make_shared<platform::NavigationController>(notebook);
        ui.show(navigation);
    }
    ~NoteEditorsFixture() override {
        ui.pump();
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
    }

    // Runs the main queue until nothing more is queued, also work that queued work adds (a chain
    // of task continuations takes one turn per link); bounded.
    void drain() {
        for (int turn = 0; turn < 32; ++turn) ui.pump();
    }

    norvalix::NotebookEntryRepositoryType& repository() { return app.dataController().notebookEntryRepository(); }
    platform::ManagedObjectContext& context() { return app.dataController().managedObjectContext(); }

    // Writes the note into the store and saves.
    std::shared_ptr<norvalix::NotebookEntry> addNote(const Note& spec) {
        std::shared_ptr<norvalix::NotebookEntry> note;
        context().performAndWait([&] {
            note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(context().insertNewObject(norvalix::NotebookEntry::EntityName));
            note->setProblem(spec.problem);
            note->setRemoteID(spec.remoteID.value_or(spec.problem));
            note->setSavedFrom(spec.savedFrom);
            note->setNotes(spec.notes);
            note->setTopic(spec.topic);
            note->setIsFavorite(spec.favorite);
            note->setLastChange(platform::Date{1.0e9 + static_cast<double>(++notesMade)});
            note->setTags(spec.tags, context(), app.crashReporter());
        });
        auto error = context().save();
        EXPECT_FALSE(error) << error->description();
        return note;
    }
    // A tag in the store that no note carries.
    void addLooseTag(const std::string& tagText) {
        context().performAndWait([&] {
            auto tag = std::dynamic_pointer_cast<norvalix::NotebookEntryTag>(
                context().insertNewObject(norvalix::NotebookEntryTag::EntityName));
            tag->setTagText(tagText);
        });
        auto error = context().save();
        EXPECT_FALSE(error) << error->description();
    }
    static std::vector<std::string> sorted(std::vector<std::string> texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    std::vector<std::string> tagsOf(const std::shared_ptr<norvalix::NotebookEntry>& note) { return sorted(note->tagStrings()); }

    template <class Screen>
    std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        notebook->showViewController(screen, nullptr);
        ui.pump();
        return screen;
    }
    bool isShown(const platform::ViewController* screen) const {
        return !navigation->viewControllers().empty() && navigation->viewControllers().back().get() == screen;
    }
    std::vector<std::string> toastsOnNavigation() {
        std::vector<std::string> messages;
        for (const auto& toast : platform::ToastCenter::shared().toastsOn(navigation->viewIfLoaded())) messages.push_back(toast.message);
        return messages;
    }
    testsupport::FakeApplication app;
    testsupport::RecordingNetworking networking;
    std::shared_ptr<platform::ViewController> notebook;
    std::shared_ptr<platform::NavigationController> navigation;
    int userUpdatedNotes = 0;
    platform::ObserverToken observer{};
    int notesMade = 0;
};

}  // namespace notebooktests
