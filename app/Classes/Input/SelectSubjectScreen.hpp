#pragma once
// The list of a topic's subjects, pushed by the input screen: one row a subject, in the file's
// order, leaving out the subject that carries the topic's own identifier and, in an interface
// that is not English, the subjects marked "es_exclude". Choosing a row hands the subject to the
// delegate and pops the list; the back button pops it without a choice.
//
// Thread: main queue only. Ownership: the navigation controller owns the screen; the delegate
// (the input screen) is not owned; the examples library outlives it.
//
//   auto list = std::make_shared<SelectSubjectScreen>(application, library);
//   list->setTabIndex(2); list->setDelegate(&home);
//   navigation.pushViewController(list, true);
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace norvalix {

class ExamplesLibrary;
class IApplication;

// What the subject list tells its owner.
class SelectSubjectScreenDelegate {
public:
    virtual ~SelectSubjectScreenDelegate() = default;
    // A subject object of the examples file.
    virtual void setSubSubject(const nlohmann::json& subject) = 0;
};

class SelectSubjectScreen : public platform::ViewController,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate {
public:
    static constexpr const char* nibName = "SelectSubjectScreen";
    static constexpr const char* cellIdentifier = "SubSubjectCell";
    // The tag of the row's title label, whose text turns white when the row is chosen.
    static constexpr int titleTag = 1000;

    // `examplesLibrary` may be null (no examples: an empty list).
    SelectSubjectScreen(IApplication& application, const ExamplesLibrary* examplesLibrary);
    ~SelectSubjectScreen() override;

    platform::TableView* tableView() const { return tableView_.get(); }
    std::int32_t tabIndex() const { return tabIndex_; }
    void setTabIndex(std::int32_t tabIndex) { tabIndex_ = tabIndex; }
    SelectSubjectScreenDelegate* delegate() const { return delegate_; }
    void setDelegate(SelectSubjectScreenDelegate* delegate) { delegate_ = delegate; }
    // The topic as listed: its "subjects" filtered as the header says.
    const nlohmann::json& currentSubject() const { return internalSubject_; }
    void setCurrentSubject(const nlohmann::json& topic);

    // The back button: logs "NothingSelected" and pops.
    void back();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // --- Table
    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView& tableView,
                                                          platform::IndexPath indexPath) override;
    void didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;

private:
    const nlohmann::json& subjects() const;

    IApplication& application_;
    const ExamplesLibrary* examplesLibrary_ = nullptr;
    std::shared_ptr<platform::TableView> tableView_;
    std::int32_t tabIndex_ = 0;
    SelectSubjectScreenDelegate* delegate_ = nullptr;
    nlohmann::json internalSubject_ = nlohmann::json::object();
};

// Registers the nibs "SelectSubjectScreen" and "SelectSubjectCell" unless registered already.
void registerSelectSubjectNibsIfNeeded();

}  // namespace norvalix
