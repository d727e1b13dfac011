#pragma once
// The cheat-sheet tab of the main screen: a reference sheet of formulas for one of five topics,
// shown as the local page "CheatSheet-<topic>" (for the device idiom and the interface language),
// under a control that names the current topic and opens a chooser of the five. The page stays
// hidden behind a spinner until it reports that it is ready (CheatSheetPageBridge). Picking a
// topic (the one shown included) loads its page again and sends a usage event; so does each
// activation that the main screen passes on (`becameActive`), but not the first load.
//
// Thread: main queue only; the web view's calls arrive there.
// Ownership: the container that shows it owns it (make it with std::make_shared); its views
// belong to its nib "CheatSheet" (outlets `webView`, `spinnerSelect`, `selectButton`,
// `downArrow`; the button's action is `showTopicSelect`). It keeps the application object,
// which outlives it.
//
//   auto sheets = std::make_shared<norvalix::CheatSheetViewController>(app);
//   tabBarController->setViewControllers({..., sheets, ...});
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Utils/WKWebView_IBWrapper.hpp"

#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/WebView.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvalix {

class IApplication;

class CheatSheetViewController : public platform::ViewController,
                                 public platform::WebViewNavigationDelegate,
                                 public MainScreenViewController {
public:
    static constexpr const char* nibName = "CheatSheet";
    // A topic's page is this prefix followed by the topic.
    static constexpr const char* pagePrefix = "CheatSheet-";
    // The chooser's title (the English sentence is the key) and the usage event's first info.
    static constexpr const char* chooserTitleKey = "Select a cheat sheet";
    static constexpr const char* usageInfo = "CheatSheet";
    static constexpr const char* arrowTint = "#898989";

    explicit CheatSheetViewController(IApplication& application);
    ~CheatSheetViewController() override;

    // "Algebra", "Derivatives", "Integrals", "Limits", "Trigonometry": each is the page-name
    // suffix and the localisation key of the topic's title.
    const std::vector<std::string>& cheatSheetArray() const { return cheatSheetArray_; }
    // The index of the topic shown; always a valid index.
    std::size_t selectedCheatSheet() const { return selectedCheatSheet_; }
    // The topic shown.
    const std::string& selectedTopic() const { return cheatSheetArray_[selectedCheatSheet_]; }

    // --- Outlets (the nib's) and the spinner made in viewDidLoad
    WKWebView_IBWrapper* webView() const { return webView_.get(); }
    platform::Label* spinnerSelect() const { return spinnerSelect_.get(); }
    platform::Button* selectButton() const { return selectButton_.get(); }
    platform::ImageView* downArrow() const { return downArrow_.get(); }
    platform::ActivityIndicatorView* inAppLoader() const { return inAppLoader_.get(); }

    // Opens the topic chooser: an alert on a phone, an action sheet pointing at the select
    // control on a pad; one action a topic, then "COMMON_CANCEL".
    void showTopicSelect();
    // Loads the selected topic's page: names the topic, hides the page behind the spinner.
    void loadSelectedCheatSheet();

    // --- MainScreenViewController
    // Sends the usage event with the topic shown.
    void becameActive() override;
    void enteredForeground() override {}
    void setSplitViewDelegate(MainSplitViewControllerDetailDelegate*) override {}

    // --- View life cycle
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // --- platform::WebViewNavigationDelegate: the page's ready route shows the page and is
    // cancelled; every other navigation is allowed.
    void decidePolicyFor(platform::WebView& webView, const platform::NavigationAction& navigationAction,
                         std::function<void(platform::NavigationActionPolicy)> decisionHandler) override;

private:
    void select(std::size_t index);
    void sendUsage();

    IApplication& application_;
    std::vector<std::string> cheatSheetArray_;
    std::size_t selectedCheatSheet_ = 0;
    std::shared_ptr<platform::ActivityIndicatorView> inAppLoader_;
    std::shared_ptr<WKWebView_IBWrapper> webView_;
    std::shared_ptr<platform::Label> spinnerSelect_;
    std::shared_ptr<platform::Button> selectButton_;
    std::shared_ptr<platform::ImageView> downArrow_;
    std::shared_ptr<const platform::Image> tintedArrow_;
};

// Registers the nib "CheatSheet" unless one of that name is registered already.
void registerCheatSheetNibIfNeeded();

}  // namespace norvalix
