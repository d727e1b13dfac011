/*
 * Turns the newest expression into rows in three stages: `suggest` normalises and stores it, a
 * throttled run sends the stored text to the networking object, and the reply replaces
 * `currentSuggestions_`. The rows are redrawn in a main-queue turn of their own, from whatever
 * `currentSuggestions_` holds by then. The stages share `cachedQuery_`, so emptying it also keeps
 * a waiting run from asking and a late reply from filling the rows. Rows exist once `viewDidLoad`
 * has run; before that, results are stored but nothing is drawn.
 */
#include "Classes/Suggest/SuggestListViewController.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/StringExtensions.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Storyboard.hpp"

namespace norvalix {

namespace {

constexpr const char* listNibName = "SuggestList";

void registerSuggestListNibIfNeeded() {
    if (platform::Nib::isRegistered(listNibName)) return;
    platform::Nib::registerNib(listNibName, [](platform::NibContext& nib) {
        using Mask = platform::AutoresizingMask;
        auto root = nib.topLevel(nib.make<platform::View>());
        root->setFrame(platform::Rect(0, 0, 375, 200));
        auto stack = nib.make<platform::StackView>();
        stack->setAxis(platform::LayoutConstraintAxis::vertical);
        stack->setAlignment(platform::StackViewAlignment::fill);
        stack->setDistribution(platform::StackViewDistribution::fill);
        stack->setFrame(root->bounds());
        stack->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
        root->addSubview(stack);
        nib.outlet("view", root);
        // The name must match the one given to `defineOutlet` in the constructor, or
        // `cellStackView_` stays null and the rows are added to no view.
        nib.outlet("cellStackView", stack);
    });
}

std::vector<Suggestion> blankSuggestions() {
    return std::vector<Suggestion>(SuggestListViewController::rowCount, Suggestion::blank());
}

}  // namespace

void registerSuggestStoryboardIfNeeded() {
    registerSuggestListNibIfNeeded();
    if (platform::Storyboard::isRegistered(SuggestListViewController::storyboardName)) return;
    platform::StoryboardDefinition suggest;
    suggest.initialScene = "suggestList";
    suggest.scene("suggestList", [](platform::Storyboard&) { return std::make_shared<SuggestListViewController>(); });
    platform::Storyboard::registerStoryboard(SuggestListViewController::storyboardName, std::move(suggest));
}

SuggestListViewController::SuggestListViewController(IApplication* application)
    : platform::ViewController(listNibName), application_(application), currentSuggestions_(blankSuggestions()) {
    // The base class got just the nib's name, so the nib is registered here too, for a list that
    // is built directly and not through the storyboard.
    registerSuggestListNibIfNeeded();
    defineOutlet("cellStackView", cellStackView_);
}

SuggestListViewController::~SuggestListViewController() {
    // The rows are shared and can outlive the list, for instance in a copy of `cells()`; their raw
    // delegate pointer would then dangle.
    for (const auto& cell : cells_) cell->setDelegate(nullptr);
}

std::shared_ptr<SuggestListViewController> SuggestListViewController::fromStoryboard(IApplication* application) {
    registerSuggestStoryboardIfNeeded();
    auto storyboard = platform::Storyboard::named(storyboardName);
    if (!storyboard) return nullptr;
    auto list = std::dynamic_pointer_cast<SuggestListViewController>(storyboard->instantiateInitialViewController());
    // The storyboard's builder passes no application, so it is put in afterwards. This has to come
    // before the view loads, because `viewDidLoad` hands the application to the rows.
    if (list && application != nullptr) list->application_ = application;
    return list;
}

IApplication* SuggestListViewController::application() const {
    return application_ != nullptr ? application_ : AppDelegate::sharedDelegate();
}

void SuggestListViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    for (std::size_t i = 0; i < rowCount; ++i) {
        auto cell = std::make_shared<SuggestionTableCell>(application());
        // The number is the row's index in `currentSuggestions_`, by which `suggestionCellClicked`
        // finds the tapped suggestion.
        cell->setRow(static_cast<int>(i));
        cell->setDelegate(this);
        cell->setIsAccessibilityElement(true);
        if (cellStackView_) cellStackView_->addArrangedSubview(cell);
        cells_.push_back(std::move(cell));
    }
}

// The trailing "dx" is looked for last, on the text the earlier steps left: `2\:x\:dx` becomes `2
// x dx` and then `2 x `, with the last blank kept.
std::string SuggestListViewController::normalizedQuery(const std::string& query) {
    std::string text = replace(query, "\\\\:", " ");
    text = replace(text, "\\\\left\\(,\\\\right\\)", "");
    return replace(text, "dx$", "");
}

void SuggestListViewController::suggest(const std::string& query) {
    platform::consolePrint("Suggesting: " + query);
    // Stored before the enabled check, so that text typed while suggestions are off is there for
    // `enable` to replay.
    cachedQuery_ = normalizedQuery(query);
    if (!currentlyEnabled_) {
        platform::consolePrint("Suggest currently disabled. Ignore query.");
        return;
    }
    if (cachedQuery_.empty()) {
        clearRows();
    } else {
        throttledRefresh();
    }
}

void SuggestListViewController::clear() {
    platform::consolePrint("Suggest Clearing");
    suggest(std::string());
}

void SuggestListViewController::enable(bool on, const std::shared_ptr<platform::LayoutConstraint>& heightConstraint,
                                       double availableHeight) {
    if (heightConstraint) {
        if (on) {
            heightConstraint->setConstant(availableHeight);
        } else {
            const auto traits = traitCollection();
            double height = disabledHeightUnspecified;
            // Regular width wins over the vertical class: regular width gives 90 at any height,
            // compact width with regular height gives 20.
            if (traits.horizontalSizeClass == platform::UserInterfaceSizeClass::regular) {
                height = disabledHeightRegularWidth;
            } else if (traits.verticalSizeClass == platform::UserInterfaceSizeClass::compact) {
                height = disabledHeightCompact;
            } else if (traits.verticalSizeClass == platform::UserInterfaceSizeClass::regular) {
                height = disabledHeightRegular;
            }
            heightConstraint->setConstant(height);
        }
    }
    const bool wasEnabled = currentlyEnabled_;
    // Has to be set before `suggest` is called, which would otherwise return early. Only the
    // change from off to on asks again; a repeated call with `on` just resizes the area.
    currentlyEnabled_ = on;
    if (on && !wasEnabled) {
        platform::consolePrint("Suggest: Enabling");
        suggest(cachedQuery_);
    }
}

void SuggestListViewController::throttledRefresh() {
    // A run already waiting reads the newest query when it runs.
    if (refreshPending_) return;
    refreshPending_ = true;
    auto run = [self = weak()] {
        auto* responder = self.get();
        if (responder == nullptr) return;
        auto& list = *static_cast<SuggestListViewController*>(responder);
        list.runQuery();
        list.lastRun_ = platform::dispatchClock().now();
        // Reached after the early returns of `runQuery` too; if the flag stayed set, no later
        // query would be scheduled.
        list.refreshPending_ = false;
    };
    const auto now = platform::dispatchClock().now();
    // After a run at 1000 ms, a call at 1100 ms waits the full interval and runs at about 1250 ms;
    // a call at 1200 ms runs on the next turn.
    if (lastRun_ && *lastRun_ >= now - throttleInterval) {
        platform::DispatchQueue::main().asyncAfter(throttleInterval, std::move(run));
    } else {
        platform::DispatchQueue::main().async(std::move(run));
    }
}

void SuggestListViewController::runQuery() {
    platform::consolePrint("Suggest - actually running a throttled query: " + cachedQuery_);
    if (cachedQuery_.empty()) {
        clearRows();
        return;
    }
    IApplication* app = application();
    if (app == nullptr) return;
    // The copy travels with the request, so a failure is logged with the text that was asked for
    // even if `cachedQuery_` has changed since.
    const std::string query = cachedQuery_;
    app->networking().querySuggestions(
        query, [self = weak(), query](bool, const std::optional<std::vector<Suggestion>>& suggestions) {
            if (auto* responder = self.get()) static_cast<SuggestListViewController*>(responder)->didReceive(query, suggestions);
        });
}

void SuggestListViewController::didReceive(const std::string& query,
                                           const std::optional<std::vector<Suggestion>>& suggestions) {
    // The input was cleared meanwhile.
    if (cachedQuery_.empty()) return;
    // A failed request leaves the rows as they are, while an answer with nothing beyond the
    // repeated text empties them.
    if (!suggestions) {
        platform::consolePrint("Failed to get suggestions for " + query);
        return;
    }
    if (suggestions->size() < 2) {
        clearRows();
        return;
    }
    // The first suggestion repeats what was typed; at most four of the rest are shown.
    const std::size_t shown = std::min(suggestions->size() - 1, rowCount);
    // Six suggestions give min(5, 4) = 4 and entries 1 to 4; three give min(2, 4) = 2 and entries
    // 1 and 2.
    currentSuggestions_.assign(suggestions->begin() + 1, suggestions->begin() + 1 + static_cast<std::ptrdiff_t>(shown));
    platform::DispatchQueue::main().async([self = weak()] {
        if (auto* responder = self.get()) static_cast<SuggestListViewController*>(responder)->refreshRows();
    });
}

void SuggestListViewController::clearRows() {
    currentSuggestions_ = blankSuggestions();
    platform::DispatchQueue::main().async([self = weak()] {
        if (auto* responder = self.get()) static_cast<SuggestListViewController*>(responder)->refreshRows();
    });
}

void SuggestListViewController::refreshRows() {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // After a short reply there are fewer entries than rows; the remaining rows get an empty
        // text, which also hides their border.
        const std::string text = i < currentSuggestions_.size() ? currentSuggestions_[i].display : std::string();
        cells_[i]->update(text, isBig_);
        cells_[i]->setAccessibilityLabel(text);
    }
}

void SuggestListViewController::suggestionCellClicked(int row) {
    // After a short reply a row can lie past the last entry, so its number is checked against the
    // current entries and not against `rowCount`.
    if (!delegate_ || row < 0 || static_cast<std::size_t>(row) >= currentSuggestions_.size()) return;
    const std::string& search = currentSuggestions_[static_cast<std::size_t>(row)].search;
    if (search.empty()) return;
    delegate_->suggestionClickedWithQuery(chosenSuggestionText(search));
}

std::string SuggestListViewController::chosenSuggestionText(const std::string& search) {
    std::string text;
    // Escaping neither adds nor changes a "%", so it can be encoded afterwards: `5 %` becomes
    // `5\\:%` and then `5\\:%25`.
    for (const char c : SuggestionTableCell::escapedForPage(search)) {
        if (c == '%') {
            text += "%25";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace norvalix
