#pragma once
// The suggestions shown under the input while the user types. The input screen hands every new
// expression of its page to `suggest`; the list normalises it, asks the service's suggestion
// endpoint at most once per 0.15 s (a query waiting for its turn reads the newest expression
// when it runs, and no second one is queued), and shows the second to the fifth suggestion of
// the reply in its four rows (SuggestionTableCell). A tapped row hands its suggestion's search
// text, escaped for the input page's single-quoted argument, to the delegate.
//
// The input screen decides when suggestions are on (`enable`); while they are off, expressions
// are only remembered, and the next enabling asks for the newest one.
//
// The list is the initial controller of the storyboard "Suggest" (`fromStoryboard`). Its host
// adds it as a child, pins its view inside the suggestion area and sets itself as `delegate`.
//
// Thread: main queue only; the throttle's runs and the service's replies come on the main queue.
// Ownership: the host owns the list (as a child); the list owns its rows; the delegate and the
// application are not owned and outlive the list (a reply or throttled run that arrives after
// the list is gone is dropped).
//
//   auto list = SuggestListViewController::fromStoryboard(&application);
//   addChildViewController(list); area->addSubview(list->viewShared()); list->setDelegate(this);
//   list->enable(true, heightConstraint, 120.0);
//   list->suggest("x^2");             // a query runs on the next turn of the main queue
#include "Classes/Model/Suggestion.hpp"
#include "Classes/Suggest/SuggestionTableCell.hpp"

#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/ViewController.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class IApplication;

// What the host of the list implements: the chosen suggestion's search text, with its blanks
// written as "\:" and escaped for a single-quoted page argument (it goes into "addToInput('%@',
// 0, false)" as it is; see chosenSuggestionText).
class SuggestionDelegate {
public:
    virtual ~SuggestionDelegate() = default;
    virtual void suggestionClickedWithQuery(const std::string& query) = 0;
};

class SuggestListViewController : public platform::ViewController, public SuggestionTableCellDelegate {
public:
    static constexpr const char* storyboardName = "Suggest";
    static constexpr std::size_t rowCount = 4;
    // At most one query in this time.
    static constexpr std::chrono::milliseconds throttleInterval{150};
    // The constraint's constant while suggestions are off: regular width; otherwise by the
    // vertical size class.
    static constexpr double disabledHeightRegularWidth = 90.0;
    static constexpr double disabledHeightUnspecified = 5.0;
    static constexpr double disabledHeightCompact = 5.0;
    static constexpr double disabledHeightRegular = 20.0;

    // Null `application`: the app's application object (AppDelegate::sharedDelegate()).
    explicit SuggestListViewController(IApplication* application = nullptr);
    ~SuggestListViewController() override;

    // The storyboard's initial controller with the given application object (null: the app's).
    static std::shared_ptr<SuggestListViewController> fromStoryboard(IApplication* application = nullptr);

    // A new expression from the input page.
    void suggest(const std::string& query);
    // Logs "Suggest Clearing" and suggests the empty text (the rows are cleared when enabled).
    void clear();
    // Switches suggestions on or off and sizes the area through `heightConstraint` (its constant
    // becomes `availableHeight` when on, the disabled height of the traits when off). Switching
    // on asks for the expression typed meanwhile.
    void enable(bool on, const std::shared_ptr<platform::LayoutConstraint>& heightConstraint, double availableHeight);

    bool isBig() const { return isBig_; }
    void setIsBig(bool isBig) { isBig_ = isBig; }
    SuggestionDelegate* delegate() const { return delegate_; }
    void setDelegate(SuggestionDelegate* delegate) { delegate_ = delegate; }

    const std::vector<std::shared_ptr<SuggestionTableCell>>& cells() const { return cells_; }
    const std::vector<Suggestion>& currentSuggestions() const { return currentSuggestions_; }
    bool currentlyEnabled() const { return currentlyEnabled_; }
    const std::string& cachedQuery() const { return cachedQuery_; }
    platform::StackView* cellStackView() const { return cellStackView_.get(); }

    // A chosen suggestion's search text as the host gets it for the input page's single-quoted
    // argument: escaped as a row's text is (blanks as "\:", see SuggestionTableCell::escapedForPage),
    // and every "%" as "%25", since the page percent-decodes what it is given ("50\%25" is not
    // "50\%").
    static std::string chosenSuggestionText(const std::string& search);

    // The query the service is asked for: "\:" -> " ", "\left(,\right)" removed, a trailing
    // "dx" removed (empty when a pattern cannot be used).
    static std::string normalizedQuery(const std::string& query);

    void viewDidLoad() override;

    // --- SuggestionTableCellDelegate
    void suggestionCellClicked(int row) override;

private:
    IApplication* application() const;
    void throttledRefresh();
    void runQuery();
    void didReceive(const std::string& query, const std::optional<std::vector<Suggestion>>& suggestions);
    void clearRows();
    void refreshRows();

    IApplication* application_ = nullptr;
    std::vector<std::shared_ptr<SuggestionTableCell>> cells_;
    std::vector<Suggestion> currentSuggestions_;
    bool currentlyEnabled_ = false;
    std::string cachedQuery_;
    std::shared_ptr<platform::StackView> cellStackView_;
    bool isBig_ = false;
    SuggestionDelegate* delegate_ = nullptr;
    // The throttle: a run is waiting; when the last one ran (the dispatch clock's time).
    bool refreshPending_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastRun_;
};

// Registers the storyboard "Suggest" unless one of that name is registered already.
void registerSuggestStoryboardIfNeeded();

}  // namespace norvalix
