#pragma once
// The input screen, first tab of the main screen: the local page "Input" (a LaTeX input box in
// the older web view) over the strip of topic tabs and the examples list of the chosen subject.
// Tapping the box opens the keypad container in the screen's keypad area; while it is open the
// suggestion list fills the room between the page and the keypad. The screen bridges the
// keypad, the examples, the subject prefixes, the suggestions and the camera's result into the
// page (InputPageBridge), reads the expression on Go and asks the split screen for its solution.
//
// Thread: main queue only; the page's evaluations are synchronous.
// Ownership: the main screen (a tab container), or whoever shows it, owns it (make it with
// std::make_shared); the screen owns its views through its nib's outlets, and its keypad
// container and suggestion list as children. The split screen (its delegate) is not owned; the
// application object and the examples library outlive the screen.
//
//   auto home = std::make_shared<HomeScreen>(appDelegate);
//   home->setSplitViewDelegate(&splitScreen);
//   navigation->pushViewController(home, true);
#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Examples/ExampleListing.hpp"
#include "Classes/Input/InputPageBridge.hpp"
#include "Classes/Input/SelectSubjectScreen.hpp"
#include "Classes/Input/TabView.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Keypad/CompleteKeypadViewController.hpp"
#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Suggest/SuggestListViewController.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/LegacyWebView.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvalix {

class AppDelegate;
class ExamplesLibrary;
class IApplication;

class HomeScreen : public platform::ViewController,
                   public platform::LegacyWebViewDelegate,
                   public KeypadViewDelegate,
                   public CompleteKeypadViewControllerDelegate,
                   public SuggestionDelegate,
                   public CameraOCRViewControllerDelegate,
                   public TabViewDelegate,
                   public SelectSubjectScreenDelegate,
                   public platform::TableViewDataSource,
                   public platform::TableViewDelegate,
                   public MainScreenViewController,
                   public MainScreenBigSensitiveViewController {
public:
    static constexpr const char* nibName = "HomeScreen";
    static constexpr const char* pageName = "Input";
    static constexpr const char* suggestStoryboardName = "Suggest";
    static constexpr const char* cameraStoryboardName = "CameraOCR";
    // Suggestions need more room than this, in points.
    static constexpr double minimumSuggestionHeight = 30.0;
    static constexpr double estimatedExampleRowHeight = 80.0;
    // The arrow of the control that opens the subject list: the app's chevron.
    static constexpr const char* arrowImageName = "baseline_chevron_right_black_36pt";
    // At most this many example pictures are kept decoded.
    static constexpr std::size_t examplePictureCacheSize = 32;

    // The app's screen: the application object and its examples library.
    explicit HomeScreen(AppDelegate& application);
    // `examplesLibrary` may be null (no topics, no examples).
    HomeScreen(IApplication& application, const ExamplesLibrary* examplesLibrary);
    ~HomeScreen() override;

    // --- MainScreenViewController
    void becameActive() override;
    void enteredForeground() override {}
    void setSplitViewDelegate(MainSplitViewControllerDetailDelegate* delegate) override { mainSplitViewDelegate_ = delegate; }
    MainSplitViewControllerDetailDelegate* mainSplitViewDelegate() const { return mainSplitViewDelegate_; }

    // --- MainScreenBigSensitiveViewController
    bool isBig() const override { return isBig_; }
    void setIsBig(bool isBig) override { isBig_ = isBig; }
    void orientationOrBigChanged() override;

    // --- The input
    // Opens the camera screen (the storyboard "CameraOCR") on the navigation controller.
    void openOCRScreen();
    // Replaces the input with `expression`; the keypad opens at the next appearance when asked.
    // (CameraOCRViewControllerDelegate's requirement.)
    void setCurrentExpression(const std::string& expression, bool showKeypadOnLoad) override;
    void goToSolutionScreenWithExpression(const std::string& expression, int origin, bool forceWeb,
                                          bool alwaysShowSteps);
    // Reads "getExpression()": the alert "PLEASE_ENTER_PROBLEM" when empty, else its solution.
    void getCurrentExpression();
    // Empties the input and the suggestion list.
    void clear();
    // The suggestion list's choice (SuggestionDelegate's requirement): replaces the input.
    void suggestionClickedWithQuery(const std::string& query) override;

    // --- KeypadViewDelegate
    void keypadPressed(const std::string& text, std::int32_t moveback, bool fromPad) override;
    void backspace() override;
    void moveLeft() override;
    void moveRight() override;
    void addPrime() override;
    void keypadPressedGo() override;
    // --- CompleteKeypadViewControllerDelegate (keypadWillOpen serves both)
    void keypadWillOpen() override;
    void keypadWillClose() override;
    void keypadDidOpen() override;
    void keypadDidClose() override;
    void keypadHeightUpdatedWithNewHeight(double newHeight) override;

    // --- The page bridge's steps
    void setupInput();
    void setupSuggestions();
    void loadCachedInput();
    void setHeightOfWebviewFromURL(const InputRouteMatch& route);
    void refreshInputViewSize();
    double availableHeight();
    void tryEnableSuggest(bool keypadOpen);
    void decideSuggestVisible();
    void logMainScreen();

    // --- Topics, subjects and examples
    void createFirstLevelTabs();
    void didSelectTab(std::int32_t tabId, std::int32_t level) override;
    void setSubSubject(const nlohmann::json& subject) override;
    void openSubSubjectList();
    void openExamples();
    void closeExamples();
    // The Go button of the example row `row`.
    void clickedGo(std::size_t row);
    // The row's example LaTeX: under the current language, else under "en".
    std::string getLocalizedExampleTextForTableRow(std::size_t row) const;
    // The bundle image name of the example row: "<topic>_<subject>_<row>.png".
    std::string exampleImageNameForRow(std::size_t row) const;
    // How many example pictures (or known absences) are kept decoded.
    std::size_t cachedExamplePictureCount() const { return examplePictures_.size(); }
    // The topic at `currentFirstLevelTab` of the examples (null when there is none).
    const nlohmann::json& currentSubject() const;
    const nlohmann::json& currentSubSubject() const { return currentSubSubject_; }
    const nlohmann::json& examplesArray() const { return examplesArray_; }
    std::int32_t currentFirstLevelTab() const { return currentFirstLevelTab_; }
    const std::vector<std::shared_ptr<TabView>>& firstLevelTabsArray() const { return firstLevelTabsArray_; }
    const nlohmann::json& subjectsData() const;

    // --- Table (the examples list)
    std::size_t numberOfRowsInSection(platform::TableView&, std::size_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView& tableView,
                                                          platform::IndexPath indexPath) override;
    void didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;

    // --- State read by hosts and tests
    bool webViewReady() const { return webViewReady_; }
    const std::optional<std::string>& cachedInput() const { return cachedInput_; }
    double webViewHeight() const { return webViewHeight_; }
    bool openKeypadOnLoad() const { return openKeypadOnLoad_; }
    const std::string& screenName() const { return screenName_; }
    CompleteKeypadViewController* keypadViewController() const { return keypadViewController_.get(); }
    SuggestListViewController* suggestionController() const { return suggestionController_.get(); }

    // --- Outlets (the nib's)
    platform::LegacyWebView* webview() const { return webview_.get(); }
    platform::LayoutConstraint* webViewHeightConstraint() const { return webViewHeightConstraint_.get(); }
    platform::View* keypadTargetView() const { return keypadTargetView_.get(); }
    platform::LayoutConstraint* keypadBottomConstraint() const { return keypadBottomConstraint_.get(); }
    platform::View* suggestionContainer() const { return suggestionContainer_.get(); }
    platform::LayoutConstraint* suggestionHeightConstraint() const { return suggestionHeightConstraint_.get(); }
    platform::View* mainView() const { return mainView_.get(); }
    platform::View* inAppLoader() const { return inAppLoader_.get(); }
    platform::ImageView* arrowImageView() const { return arrowImageView_.get(); }
    platform::ScrollView* firstLevelTabsScroll() const { return firstLevelTabsScroll_.get(); }
    platform::Label* openSubSubjectsLabel() const { return openSubSubjectsLabel_.get(); }
    platform::TableView* examplesTableView() const { return examplesTableView_.get(); }
    platform::Button* examplesToggle() const { return examplesToggle_.get(); }
    platform::View* examplesHeaderContainer() const { return examplesHeaderContainer_.get(); }
    platform::Button* openSubSubjectsButton() const { return openSubSubjectsButton_.get(); }
    // The nib hands over its constraints (constraints are not views, so they are not outlets).
    void setNibConstraints(std::shared_ptr<platform::LayoutConstraint> webViewHeightConstraint,
                           std::shared_ptr<platform::LayoutConstraint> keypadBottomConstraint,
                           std::shared_ptr<platform::LayoutConstraint> suggestionHeightConstraint);

    // --- View life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // An open keypad closes, so that the tab bar and the navigation bar that it hid come back for
    // whatever is shown now (another tab, a pushed screen, a shared list from a link).
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // Drops the decoded example pictures.
    void didReceiveMemoryWarning() override;

    // --- platform::LegacyWebViewDelegate
    bool shouldStartLoadWithRequest(platform::LegacyWebView& webView, const platform::WebRequest& request,
                                    platform::LegacyWebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(platform::LegacyWebView& webView) override;
    void didFailLoadWithError(platform::LegacyWebView& webView, const platform::Error& error) override;

private:
    // Evaluates a call in the page now (whether or not it is ready).
    std::string evaluate(const std::string& call);
    // Sends a call to the page (whether or not it is ready) without waiting for it: the main
    // queue runs on while the page takes a long text, and later calls run after this one.
    void send(const std::string& call);
    void sendUsage(LogActivityType type, const std::string& info1, const std::string& info2,
                   const std::string& initialQuery);
    bool isNonEnglish() const;
    std::string languageIdentifier() const;
    void setNavigationBarHidden(bool hidden, bool animated);
    void setTabBarHidden(bool hidden);
    void handleRoute(const InputRouteMatch& route);
    // Frames from the constraints' constants (the page's height, the keypad's offset, the
    // suggestions' height), and the strip's tabs in the layout's direction.
    void layoutContent();
    void layoutTabs();
    void layoutSubjectRow(double width);
    // The suggestion list's side of the screen.
    void suggestInList(const std::string& query);
    void clearSuggestionList();
    void enableSuggestionList(bool on, double height);
    void setSuggestionListBig(bool big);
    void openCameraScreen();
    // The bundle's picture `name` at `scale`, read once and then kept (an absent one as null), so
    // that rows set up again while the list scrolls read no file.
    std::shared_ptr<const platform::Image> examplePicture(const std::string& name, double scale);

    IApplication& application_;
    const ExamplesLibrary* examplesLibrary_ = nullptr;
    std::string screenName_;

    // Page and keypad
    bool webViewReady_ = false;
    std::optional<std::string> cachedInput_;
    double webViewHeight_ = 0;
    bool openKeypadOnLoad_ = false;
    bool isBig_ = false;
    // What covered the screen on its navigation stack when it last disappeared: a solution
    // screen (and which), so that coming back from it logs the main screen.
    bool coveredBySolution_ = false;
    std::weak_ptr<platform::ViewController> coveringController_;
    bool inLayout_ = false;
    MainSplitViewControllerDetailDelegate* mainSplitViewDelegate_ = nullptr;
    std::shared_ptr<CompleteKeypadViewController> keypadViewController_;
    std::shared_ptr<SuggestListViewController> suggestionController_;

    // Topics, subjects and examples
    std::vector<std::shared_ptr<TabView>> firstLevelTabsArray_;
    std::int32_t currentFirstLevelTab_ = 0;
    nlohmann::json currentSubSubject_ = nlohmann::json::object();
    nlohmann::json examplesArray_ = nlohmann::json::array();
    // The rows of the list: the examples with a text in the language or in "en".
    std::vector<ListedExample> listedExamples_;
    // Decoded example pictures by name and scale, and their order of reading (the oldest is
    // dropped first).
    std::map<std::pair<std::string, double>, std::shared_ptr<const platform::Image>> examplePictures_;
    std::deque<std::pair<std::string, double>> examplePictureOrder_;

    // Outlets
    std::shared_ptr<platform::LegacyWebView> webview_;
    std::shared_ptr<platform::LayoutConstraint> webViewHeightConstraint_;
    std::shared_ptr<platform::View> keypadTargetView_;
    std::shared_ptr<platform::LayoutConstraint> keypadBottomConstraint_;
    std::shared_ptr<platform::View> suggestionContainer_;
    std::shared_ptr<platform::LayoutConstraint> suggestionHeightConstraint_;
    std::shared_ptr<platform::View> mainView_;
    std::shared_ptr<platform::View> inAppLoader_;
    std::shared_ptr<platform::ImageView> arrowImageView_;
    std::shared_ptr<platform::ScrollView> firstLevelTabsScroll_;
    std::shared_ptr<platform::Label> openSubSubjectsLabel_;
    std::shared_ptr<platform::TableView> examplesTableView_;
    std::shared_ptr<platform::Button> examplesToggle_;
    std::shared_ptr<platform::View> examplesHeaderContainer_;
    std::shared_ptr<platform::Button> openSubSubjectsButton_;
};

// Registers the nib "HomeScreen" unless one of that name is registered already.
void registerHomeScreenNibIfNeeded();

}  // namespace norvalix
