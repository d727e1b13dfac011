#pragma once
// The start page's opener of saved notes for the notebook screen, until the main screen exists:
// a saved problem opens as a solution through the split screen that the start page stands in
// for (the first screen of the navigation controller it was given), with the notebook as its
// origin and the steps cached in the store used first; a saved graph opens in the graphing
// companion app. Nothing happens once that navigation controller is gone.
//
// Thread: main queue only. Ownership: one for the process (`shared()`), which outlives every
// notebook screen that holds it; it holds the navigation controller weakly.
//
//   auto& handler = StartPageNoteHandler::shared();
//   handler.setNavigationController(&navigation);
//   auto notebook = std::make_shared<NotebookViewController>(app, HostMode::norvalix, &handler, {"Solutions"}, std::nullopt);
#include "Classes/Interfaces/IViewNoteHandler.hpp"

#include "platform/ui/NavigationController.hpp"

#include <string>

namespace norvalix {

class StartPageNoteHandler final : public IViewNoteHandler {
public:
    static StartPageNoteHandler& shared();

    void setNavigationController(platform::NavigationController* navigation);

    void viewGraphNote(const std::string& graphName, const std::string& graphingInfo) override;
    void viewSolutionNote(const std::string& problem) override;

private:
    platform::NavigationController* navigation() const;

    platform::WeakResponder navigation_;
};

}  // namespace norvalix
