#pragma once
// What the notebook's road steps share: the notebook tab's screen once it shows its notes, and a
// person's tap on a row of its page.
//
// Thread: main queue only.
#include <string>

namespace norvalix {

class NotebookViewController;
class RoadContext;

// The notebook on top, loaded, with notes, its spinner stopped; null otherwise.
NotebookViewController* notebookShowingNotes(RoadContext& road);
// A tap on the row of `problem` in the page (in edit mode it ticks the row), or on that row's star.
void tapNotebookRow(NotebookViewController& notebook, const std::string& problem, bool onTheStar = false);

}  // namespace norvalix
