/*
 * Lets road steps wait for the notebook by polling, with null meaning not ready yet, and act on
 * its page by running a script in the web view.
 */
#include "Classes/Notebook/NotebookRoad.hpp"

#include "Classes/UI/Notebook/NotebookPageBridge.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Road/Road.hpp"

namespace norvalix {

NotebookViewController* notebookShowingNotes(RoadContext& road) {
    auto* notebook = road.topViewControllerAs<NotebookViewController>();
    if (notebook == nullptr || !notebook->loaded() || notebook->notes().empty()) return nullptr;
    // A notebook without a loader counts as one that has stopped loading.
    if (notebook->inAppLoader() != nullptr && notebook->inAppLoader()->isAnimating()) return nullptr;
    return notebook;
}

void tapNotebookRow(NotebookViewController& notebook, const std::string& problem, bool onTheStar) {
    if (!notebook.webView) return;
    // The row is found by exact match on its data-source, and the problem goes in as a string
    // literal so its quotes cannot break the script. Without a match nothing is clicked.
    notebook.webView->evaluateJavaScript(
        "(function(p){var r=Array.from(document.querySelectorAll('#list .row')).find(function(e){"
        "return e.querySelector('.problem').dataset.source===p;});if(!r)return false;" +
        std::string(onTheStar ? "r.querySelector('.star').click();" : "r.click();") + "return true;})(" +
        NotebookPageBridge::stringLiteral(problem) + ")");
}

}  // namespace norvalix
