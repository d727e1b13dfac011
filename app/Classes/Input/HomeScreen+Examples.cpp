// The input screen's topics, subjects and examples: the strip of topic tabs, the subject list,
// the examples table and the remembered selection.
#include "Classes/Input/HomeScreen.hpp"

#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Input/ExamplesCell.hpp"
#include "Classes/Input/SubjectTexts.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Format.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"

#include <algorithm>
#include <chrono>

namespace norvalix {

namespace {

using namespace std::chrono_literals;

// Tabs carry a level, and didSelectTab ignores every level but this one.
constexpr std::int32_t kTopicLevel = 1;
constexpr double kTabPadding = 16;
constexpr double kMinimumTabWidth = 72;
constexpr auto kDelayedScroll = 100ms;

// currentSubject returns a reference, so its empty case needs a value that outlives the call.
const nlohmann::json& nullJSON() {
    static const nlohmann::json none;
    return none;
}

// A missing key, a value of another type and an `object` that is not an object all read as one
// shared empty array, so callers can loop over the result without further tests. A found array is
// a reference into `object` and must not outlive it.
const nlohmann::json& arrayAt(const nlohmann::json& object, const char* key) {
    static const nlohmann::json empty = nlohmann::json::array();
    if (!object.is_object()) return empty;
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

}  // namespace

// Without a library this reads as no topics: the strip is built empty and currentSubject gives
// JSON null.
const nlohmann::json& HomeScreen::subjectsData() const {
    static const nlohmann::json empty = nlohmann::json::array();
    return examplesLibrary_ ? examplesLibrary_->subjectsData() : empty;
}

// Despite its name this returns the topic of the selected tab; the subject within it is
// currentSubSubject_. The sign is tested before the cast, since -1 would become a huge unsigned
// index.
const nlohmann::json& HomeScreen::currentSubject() const {
    const auto& topics = subjectsData();
    if (currentFirstLevelTab_ < 0 || static_cast<std::size_t>(currentFirstLevelTab_) >= topics.size()) return nullJSON();
    return topics[static_cast<std::size_t>(currentFirstLevelTab_)];
}

// ---- The strip ------------------------------------------------------------------------------

void HomeScreen::createFirstLevelTabs() {
    firstLevelTabsArray_.clear();
    // Stays 0 when no remembered topic matches, which includes a remembered topic that is left out
    // of the strip below. The tab with id 0 is then the one to select.
    std::int32_t selected = 0;
    std::optional<nlohmann::json> rememberedSubject;
    // Both identifiers are read before a tab is selected, because didSelectTab stores the new
    // topic and its first subject over them.
    const auto rememberedTopicIdentifier = application_.persistence().lastSelectedTopicIdentifier();
    const auto rememberedSubjectIdentifier = application_.persistence().lastSelectedSubjectIdentifier();
    const bool nonEnglish = isNonEnglish();
    const std::string language = languageIdentifier();
    std::int32_t tabId = 0;
    for (const auto& topic : subjectsData()) {
        const std::string identifier = subjectIdentifier(topic);
        // A topic that is left out still uses up its number, because a tab's id is its position in
        // subjectsData() and currentSubject indexes by it. With the third of five topics left out,
        // the ids are 0, 1, 3 and 4.
        if (nonEnglish && identifier == "Statistics") {
            ++tabId;
            continue;
        }
        auto tab = TabView::initWithTitle(subjectTitle(topic, language));
        tab->setTabId(tabId);
        tab->setLevel(kTopicLevel);
        tab->setDelegate(this);
        tab->setApplication(&application_, examplesLibrary_);
        if (firstLevelTabsScroll_) firstLevelTabsScroll_->addSubview(tab);
        if (rememberedTopicIdentifier && identifier == *rememberedTopicIdentifier) {
            selected = tabId;
            // Should two topics share the identifier, the last one wins, and a subject found under
            // the earlier one must not stay behind.
            rememberedSubject.reset();
            for (const auto& subject : arrayAt(topic, "subjects")) {
                if (rememberedSubjectIdentifier && subjectIdentifier(subject) == *rememberedSubjectIdentifier)
                    rememberedSubject = subject;
            }
        }
        firstLevelTabsArray_.push_back(tab);
        ++tabId;
    }
    layoutTabs();
    TabView* selectedTab = nullptr;
    // Searched by id and not by index, since a topic left out above makes the two differ.
    for (const auto& tab : firstLevelTabsArray_) {
        if (tab->tabId() == selected) {
            selectedTab = tab.get();
            break;
        }
    }
    if (selectedTab) selectedTab->setSelected();
    // Comes after the tab's selection: didSelectTab takes the topic's first subject, which would
    // replace the remembered one if the order were turned round.
    if (rememberedSubject) setSubSubject(*rememberedSubject);
    if (selectedTab) {
        // The tab is held weakly through the delay, so one that is gone by then is skipped.
        platform::DispatchQueue::main().asyncAfter(kDelayedScroll, [weakTab = selectedTab->weak()] {
            if (auto* responder = weakTab.get()) static_cast<TabView*>(responder)->scrollIntoView();
        });
    }
}

// Tabs side by side from the strip's leading edge, each as wide as its title; the strip scrolls
// over all of them. Right to left, the first tab stands at the right.
void HomeScreen::layoutTabs() {
    if (!firstLevelTabsScroll_) return;
    const auto bounds = firstLevelTabsScroll_->bounds();
    double total = 0;
    std::vector<double> widths;
    for (const auto& tab : firstLevelTabsArray_) {
        double width = kMinimumTabWidth;
        // A title 40 wide needs 40 + 2 * 16 = 72, just the minimum, and one 100 wide gives a tab
        // of 132.
        if (auto* title = tab->titleText()) width = std::max(width, title->intrinsicContentSize().width + 2 * kTabPadding);
        widths.push_back(width);
        total += width;
    }
    // Never narrower than the strip, so that a few tabs in a right-to-left strip still start at
    // its right edge.
    const double contentWidth = std::max(total, bounds.size.width);
    const bool rightToLeft =
        firstLevelTabsScroll_->effectiveUserInterfaceLayoutDirection() == platform::LayoutDirection::rightToLeft;
    double x = 0;
    for (std::size_t i = 0; i < firstLevelTabsArray_.size(); ++i) {
        // In a strip 400 wide, tabs of 100 and 80 stand at 0 and 100 from left to right, and at
        // 400 - 0 - 100 = 300 and 400 - 100 - 80 = 220 from right to left.
        const double left = rightToLeft ? contentWidth - x - widths[i] : x;
        firstLevelTabsArray_[i]->setFrame({left, 0, widths[i], bounds.size.height});
        x += widths[i];
    }
    firstLevelTabsScroll_->setContentSize({contentWidth, bounds.size.height});
}

void HomeScreen::didSelectTab(std::int32_t tabId, std::int32_t level) {
    if (level != kTopicLevel) return;
    // Emptied first, because a topic without subjects skips the block that fills them and must not
    // go on showing the previous topic's rows.
    examplesArray_ = nlohmann::json::array();
    listedExamples_.clear();
    // Has to be set before currentSubject() below, which looks the topic up by it.
    currentFirstLevelTab_ = tabId;
    for (const auto& tab : firstLevelTabsArray_) {
        // Only the other tabs change here; the state of the chosen one is left to whoever selected
        // it.
        if (tab->tabId() != tabId) tab->setNotSelected();
    }
    const auto& topic = currentSubject();
    application_.persistence().setLastSelectedTopicIdentifier(subjectIdentifier(topic));
    const std::string language = languageIdentifier();
    // The label names the topic at this point and changes to a subject's title once setSubSubject
    // runs.
    if (openSubSubjectsLabel_) {
        openSubSubjectsLabel_->setText(platform::formatChecked(LocalizationMacro::Localize("SELECT_TOPIC_BUTTON"),
                                                              {platform::FormatArgument(subjectTitle(topic, language))}));
    }
    const auto& subjects = arrayAt(topic, "subjects");
    if (!subjects.empty()) {
        // The first subject counts as chosen until another is picked. Its identifier is stored at
        // once so that the remembered topic and subject stay a pair. Unlike setSubSubject, this
        // path sends no prefix to the input page.
        currentSubSubject_ = subjects.front();
        application_.persistence().setLastSelectedSubjectIdentifier(subjectIdentifier(currentSubSubject_));
        examplesArray_ = arrayAt(currentSubSubject_, "examples");
        listedExamples_ = listExamples(currentSubSubject_, language);
    }
    clear();
    if (keypadViewController_) keypadViewController_->closeKeypad();
    openExamples();
    if (examplesTableView_) {
        examplesTableView_->setRowHeight(platform::tableViewAutomaticDimension);
        examplesTableView_->setEstimatedRowHeight(estimatedExampleRowHeight);
        examplesTableView_->reloadData();
        // Queued so that the scroll to the top runs after this method has returned and the reload
        // has been asked for. The table is held weakly, as the tab is in createFirstLevelTabs.
        platform::DispatchQueue::main().asyncAfter(kDelayedScroll, [weakTable = examplesTableView_->weak()] {
            if (auto* responder = weakTable.get()) static_cast<platform::TableView*>(responder)->setContentOffset({0, 0}, true);
        });
    }
}

// ---- Subjects -------------------------------------------------------------------------------

void HomeScreen::openSubSubjectList() {
    if (keypadViewController_) keypadViewController_->closeKeypad();
    auto list = std::make_shared<SelectSubjectScreen>(application_, examplesLibrary_);
    // The tab number tells the list which topic's subjects to offer; it and the delegate are set
    // before the push so that the list has both when it appears.
    list->setTabIndex(currentFirstLevelTab_);
    list->setDelegate(this);
    // Without a navigation controller nothing is pushed, but the usage event is still sent.
    if (auto* navigation = navigationController()) navigation->pushViewController(list, true);
    sendUsage(LogActivityType::solutions, "SubjectMore", subjectIdentifier(currentSubject()), std::string());
}

// Makes `subject` current in every place that depends on it: the label, the rows, the stored
// identifier and the prefix in the input page. The selected topic is not touched, so `subject`
// should belong to it, or the picture names built from both will not match.
void HomeScreen::setSubSubject(const nlohmann::json& subject) {
    const std::string language = languageIdentifier();
    if (openSubSubjectsLabel_) openSubSubjectsLabel_->setText(subjectTitle(subject, language));
    examplesArray_ = arrayAt(subject, "examples");
    listedExamples_ = listExamples(subject, language);
    currentSubSubject_ = subject;
    application_.persistence().setLastSelectedSubjectIdentifier(subjectIdentifier(subject));
    // Comes before the prefix call, so that clearing belongs to the old subject's input and not to
    // the new prefix.
    clear();
    const std::string call = InputPageBridge::addPrefix(subjectPrefix(subject, language), subjectMoveback(subject));
    // Before the page is ready the call is only kept. Each assignment replaces the one before, so
    // after several quick changes just the last subject's prefix is waiting.
    if (webViewReady_) {
        evaluate(call);
    } else {
        cachedInput_ = call;
    }
    if (keypadViewController_) keypadViewController_->closeKeypad();
    // Reloaded after listedExamples_ is replaced, since the row count and the cells are read from
    // it.
    if (examplesTableView_) examplesTableView_->reloadData();
}

// ---- The examples list ----------------------------------------------------------------------

void HomeScreen::openExamples() {
    if (examplesTableView_) examplesTableView_->setHidden(false);
    if (examplesToggle_) {
        // The size is taken from the present font, so that opening and closing change the weight
        // and leave the size alone.
        const double size = examplesToggle_->font().pointSize();
        examplesToggle_->setTitle(LocalizationMacro::Localize("EXAMPLES_TITLE"), platform::ControlState::normal);
        examplesToggle_->setFont(platform::Font::boldSystemFont(size));
        examplesToggle_->setTitleColor(platform::Color::black(), platform::ControlState::normal);
    }
}

void HomeScreen::closeExamples() {
    // Hides the table but keeps listedExamples_, so openExamples can show the same rows again
    // without a reload.
    if (examplesTableView_) examplesTableView_->setHidden(true);
    if (examplesToggle_) {
        const double size = examplesToggle_->font().pointSize();
        examplesToggle_->setTitle(LocalizationMacro::Localize("EXAMPLES_TOGGLE_TITLE"), platform::ControlState::normal);
        examplesToggle_->setFont(platform::Font::systemFont(size));
        examplesToggle_->setTitleColor(platform::Color::white(2.0 / 3.0), platform::ControlState::normal);
    }
}

std::string HomeScreen::getLocalizedExampleTextForTableRow(std::size_t row) const {
    // A row past the end gives empty text instead of reading outside the list.
    return row < listedExamples_.size() ? listedExamples_[row].text : std::string();
}

std::string HomeScreen::exampleImageNameForRow(std::size_t row) const {
    // The picture's number is the entry's own index, which need not equal the row. Topic "A",
    // subject "B" and index 4 give "A_B_4.png"; the row itself serves only when there is no entry.
    const std::size_t index = row < listedExamples_.size() ? listedExamples_[row].index : row;
    return subjectIdentifier(currentSubject()) + "_" + subjectIdentifier(currentSubSubject_) + "_" +
           std::to_string(index) + ".png";
}

std::size_t HomeScreen::numberOfRowsInSection(platform::TableView&, std::size_t) { return listedExamples_.size(); }

std::shared_ptr<platform::TableViewCell> HomeScreen::cellForRowAt(platform::TableView& tableView,
                                                                  platform::IndexPath indexPath) {
    const std::size_t row = indexPath.row;
    // This one flag picks both the reuse identifier and the nib, so a reused row has the height
    // that its kind of example needs.
    const bool matrix = row < listedExamples_.size() && listedExamples_[row].isMatrix;
    const char* identifier = matrix ? ExamplesCell::matrixCellIdentifier : ExamplesCell::cellIdentifier;
    // A reused row still shows its previous example, so everything below is set again whether the
    // row is new or not, including the values that clear or hide a view.
    auto cell = std::dynamic_pointer_cast<ExamplesCell>(tableView.dequeueReusableCell(identifier));
    if (!cell) cell = ExamplesCell::fromNib(matrix ? ExamplesCell::matrixNibName : ExamplesCell::nibName);
    const std::string text = getLocalizedExampleTextForTableRow(row);
    std::shared_ptr<const platform::Image> image = bundleImage(exampleImageNameForRow(row), platform::Bundle::main());
    if (auto* view = cell->exampleImage()) {
        view->setImage(image);
        view->setContentMode(platform::ContentMode::scaleAspectFit);
        view->setClipsToBounds(true);
        view->setIsAccessibilityElement(true);
        // The picture is announced by the example's text, which is also what the label shows when
        // there is no picture.
        view->setAccessibilityLabel(text);
    }
    // Without a picture the row shows the example's LaTeX.
    if (auto* label = cell->exampleLabel()) {
        label->setText(image ? std::string() : text);
        label->setHidden(image != nullptr);
    }
    if (auto* go = cell->goButton()) {
        go->setHidden(false);
        // A reused button may already carry this action, so it is removed before it is added;
        // otherwise one tap could call it twice.
        go->removeTarget(this, "clickedGo:", platform::ControlEvents::touchUpInside);
        go->addTarget(this, "clickedGo:", platform::ControlEvents::touchUpInside);
        // Written on every use, because the tag has to name the row shown now and not the one the
        // button served before.
        go->setTag(static_cast<int>(row));
    }
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::none);
    return cell;
}

// A tap on the row itself puts the example into the input and opens the keypad, while Go takes it
// straight to the solution screen.
void HomeScreen::didSelectRowAt(platform::TableView&, platform::IndexPath indexPath) {
    if (indexPath.row >= listedExamples_.size()) return;
    clear();
    // The encoded form serves both the usage event and the keypad input; clickedGo passes the text
    // on as listed.
    const std::string text = KeypadView::encodeString(getLocalizedExampleTextForTableRow(indexPath.row));
    sendUsage(LogActivityType::solutions, "ExampleClicked", std::string(), text);
    keypadPressed(text, 0, false);
    if (keypadViewController_) keypadViewController_->openKeypad();
}

void HomeScreen::clickedGo(std::size_t row) {
    // The list can be replaced by a shorter one after a button was tagged, so the row is checked
    // before use.
    if (row >= listedExamples_.size()) return;
    goToSolutionScreenWithExpression(getLocalizedExampleTextForTableRow(row), static_cast<int>(SolutionOrigin::example),
                                     true, true);
}

}  // namespace norvalix
