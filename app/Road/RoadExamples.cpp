/*
 * Gives the steps their example texts, a way to open the first one's solution, and a look at the
 * notes in the store. The texts come from walking the library's topics, subjects and examples in
 * order; the app delegate is the source of both library and store.
 */
#include "Road/RoadExamples.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/SolutionOrigin.hpp"

namespace norvalix {

std::vector<std::string> roadExamples(AppDelegate& delegate, std::size_t count) {
    std::vector<std::string> found;
    const ExamplesLibrary* library = delegate.examplesLibrary();
    if (library == nullptr) return found;
    for (const auto& topic : library->topics()) {
        for (const auto& subject : topic.subjects) {
            for (const auto& example : subject.examples) {
                // Tested before the push, so a count of 0 gives an empty list; fewer come back
                // when the library runs out.
                if (found.size() == count) return found;
                if (example.en && !example.en->empty()) found.push_back(*example.en);
            }
        }
    }
    return found;
}

std::optional<std::string> firstRoadExample(AppDelegate& delegate) {
    auto found = roadExamples(delegate, 1);
    if (found.empty()) return std::nullopt;
    return found.front();
}

void openFirstExampleSolution(RoadContext& road) {
    road.openTab(MainScreen::homeTab);
    MainSplitScreenViewController* split = road.splitScreen();
    const auto example = firstRoadExample(road.delegate());
    // Checked after the tab is opened: with no split screen or no example the road simply stays on
    // that tab.
    if (split == nullptr || !example) return;
    split->showSolutionWith(*example, static_cast<int>(SolutionOrigin::example), false, true);
}

std::optional<platform::Value::Dictionary> storedRoadNote(AppDelegate& delegate, const std::string& problem) {
    return delegate.dataController().notebookEntryRepository().getNotebookEntry(problem);
}

std::int64_t storedRoadNoteCount(AppDelegate& delegate) {
    return delegate.dataController().notebookEntryRepository().noteCount();
}

}  // namespace norvalix
