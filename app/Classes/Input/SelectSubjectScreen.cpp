/*
 * Turns one topic of the examples library into a table of subjects and passes the chosen subject
 * on. The tab index has to be set before the view loads, because viewDidLoad reads it once to find
 * the topic. The filtered copy of that topic lands in internalSubject_, and the row count, the
 * cells and the selection all read it through subjects(), so a row number is an index into the
 * filtered list, not into the library's. The nib registration here covers both the screen and its
 * rows.
 */
#include "Classes/Input/SelectSubjectScreen.hpp"

#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Input/SelectSubjectCell.hpp"
#include "Classes/Input/SubjectTexts.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/Language.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"

#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Nib.hpp"

namespace norvalix {

namespace {

// 224, 35 and 65 out of 255, the same values as TabView::selectedColor; the two are separate, so a
// new colour has to be entered in both to keep them alike.
const platform::Color kSelectedRow = platform::Color::rgba(224 / 255.0, 35 / 255.0, 65 / 255.0, 1);

}  // namespace

void registerSelectSubjectNibsIfNeeded() {
    using Mask = platform::AutoresizingMask;
    if (!platform::Nib::isRegistered(SelectSubjectScreen::nibName)) {
        platform::Nib::registerNib(SelectSubjectScreen::nibName, [](platform::NibContext& nib) {
            auto root = nib.topLevel(nib.make<platform::View>());
            root->setFrame({0, 0, 375, 667});
            root->setBackgroundColor(platform::Color::white(1));
            auto table = nib.make<platform::TableView>();
            table->setFrame(root->bounds());
            table->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
            root->addSubview(table);
            nib.outlet("view", root);
            nib.outlet("tableView", table);
        });
    }
    if (!platform::Nib::isRegistered(SelectSubjectCell::nibName)) {
        platform::Nib::registerNib(SelectSubjectCell::nibName, [](platform::NibContext& nib) {
            auto cell = nib.topLevel(nib.make<SelectSubjectCell>());
            cell->setFrame({0, 0, 375, 52});
            // Has to equal the identifier that cellForRowAt dequeues with, or no row would be
            // found for reuse.
            cell->setReuseIdentifier(SelectSubjectScreen::cellIdentifier);
            auto title = nib.make<platform::Label>();
            title->setFrame({16, 0, 375 - 32, 52});
            title->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
            title->setFont(platform::Font::systemFont(17));
            title->setNumberOfLines(0);
            // didSelectRowAt finds the label by this tag, not through the title outlet.
            title->setTag(SelectSubjectScreen::titleTag);
            cell->contentView()->addSubview(title);
            cell->setTitleOutlet(title);
        });
    }
}

SelectSubjectScreen::SelectSubjectScreen(IApplication& application, const ExamplesLibrary* examplesLibrary)
    : platform::ViewController(nibName), application_(application), examplesLibrary_(examplesLibrary) {
    registerSelectSubjectNibsIfNeeded();
    defineOutlet("tableView", tableView_);
    defineAction("back", &SelectSubjectScreen::back);
}

SelectSubjectScreen::~SelectSubjectScreen() {
    // The table is shared with its parent view and may outlive the screen, so its pointers back to
    // the screen are cleared.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void SelectSubjectScreen::setCurrentSubject(const nlohmann::json& topic) {
    // Only the exact identifier "en" keeps the subjects marked "es_exclude". The table is not
    // reloaded here, so a caller that changes the topic after viewDidLoad has to reload it for the
    // rows to follow.
    internalSubject_ = topicWithListedSubjects(topic, Language::getCurrentLanguageIdentifier() != "en");
}

const nlohmann::json& SelectSubjectScreen::subjects() const {
    // Static, because the function returns a reference and the fallback must outlive the call.
    static const nlohmann::json none = nlohmann::json::array();
    const auto found = internalSubject_.find("subjects");
    return found != internalSubject_.end() && found->is_array() ? *found : none;
}

void SelectSubjectScreen::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setupNavigationControllerHeader(*this);
    replaceBackButtonAction(*this, this, "back");
    nlohmann::json topic = nlohmann::json::object();
    // The sign is tested before the cast, since -1 would turn into a huge index; an index out of
    // range leaves an empty topic, hence no title and no rows.
    if (examplesLibrary_ && tabIndex_ >= 0 && static_cast<std::size_t>(tabIndex_) < examplesLibrary_->subjectsData().size())
        topic = examplesLibrary_->subjectsData()[static_cast<std::size_t>(tabIndex_)];
    setTitle(subjectTitle(topic, Language::getCurrentLanguageIdentifier()));
    setCurrentSubject(topic);
    if (tableView_) {
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
        tableView_->setRowHeight(platform::tableViewAutomaticDimension);
        tableView_->setEstimatedRowHeight(80.0);
        tableView_->setTableFooterView(std::make_shared<platform::View>());
        tableView_->reloadData();
    }
}

void SelectSubjectScreen::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
}

std::size_t SelectSubjectScreen::numberOfRowsInSection(platform::TableView&, std::size_t) { return subjects().size(); }

std::shared_ptr<platform::TableViewCell> SelectSubjectScreen::cellForRowAt(platform::TableView& tableView,
                                                                           platform::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<SelectSubjectCell>(tableView.dequeueReusableCell(cellIdentifier));
    if (!cell) cell = SelectSubjectCell::fromNib();
    const auto& list = subjects();
    const nlohmann::json subject = indexPath.row < list.size() ? list[indexPath.row] : nlohmann::json::object();
    if (cell->title()) {
        cell->title()->setText(subjectTitle(subject, Language::getCurrentLanguageIdentifier()));
        // A reused row may still be white from an earlier choice.
        cell->title()->setTextColor(platform::Color::black());
    }
    auto background = std::make_shared<platform::View>(cell->frame());
    background->setBackgroundColor(kSelectedRow);
    cell->setSelectedBackgroundView(background);
    return cell;
}

void SelectSubjectScreen::didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) {
    const auto& list = subjects();
    if (indexPath.row >= list.size()) return;
    if (auto* cell = tableView.cellForRowAt(indexPath)) {
        if (auto* title = dynamic_cast<platform::Label*>(cell->viewWithTag(titleTag))) {
            title->setTextColor(platform::Color::white(1));
        }
    }
    // A copy, because the delegate may replace the list or release the screen while it handles the
    // subject.
    const nlohmann::json subject = list[indexPath.row];
    application_.networking().sendDetailedLog(LogActivityType::solutions, "MenuTop", subjectIdentifier(subject),
                                              std::nullopt, 0, false, false);
    auto self = weak();
    if (delegate_) delegate_->setSubSubject(subject);
    // The delegate may have destroyed the screen; after that no member may be touched,
    // navigationController() included.
    if (!self.get()) return;
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void SelectSubjectScreen::back() {
    application_.networking().sendDetailedLog(LogActivityType::solutions, "NothingSelected", std::string(),
                                              std::nullopt, 0, false, false);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace norvalix
