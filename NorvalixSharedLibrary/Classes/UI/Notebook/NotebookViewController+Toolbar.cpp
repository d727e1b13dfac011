// The notebook screen's toolbar actions: edit mode, mark all, the tags editor for the selected
// notes, sharing and deleting them, sign-in, going to the problems, and resetting and editing the
// filter. Main queue only.
#include "Classes/UI/Notebook/NotebookViewController.hpp"

#include "Classes/Model/CoreData/NotebookEntry.hpp"

namespace norvalix {

void NotebookViewController::editClicked() {}

void NotebookViewController::markAllClicked() {}

void NotebookViewController::tagsClicked() {}

void NotebookViewController::shareClicked() {}

void NotebookViewController::deleteClicked() {}

void NotebookViewController::signInClicked() {}

void NotebookViewController::goToProblemsClicked() {}

void NotebookViewController::resetFilterClicked() {}

void NotebookViewController::editFilterClicked() {}

std::vector<std::shared_ptr<NotebookEntry>> NotebookViewController::selectedNotes() const { return {}; }

}  // namespace norvalix
