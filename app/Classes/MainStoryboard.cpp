#include "Classes/MainStoryboard.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Main/BlankSolutionViewController.hpp"
#include "Classes/Main/MainContainerViewController.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "Road/Road.hpp"

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/foundation/Console.hpp"

#include <algorithm>

namespace norvalix {

namespace {

// The switch: true makes the main container the initial scene of "Main" (the app as it ships),
// false keeps the start page there.
constexpr bool mainContainerIsInitialScene = false;

constexpr const char* appName = "Norvalix";
constexpr const char* appColor = "#DE2745";
constexpr double nameHeight = 60;
constexpr double buttonHeight = 48;
constexpr double buttonGap = 12;
constexpr double sideMargin = 24;
constexpr double maximumButtonWidth = 420;

}  // namespace

FirstScreenViewController::FirstScreenViewController() : FirstScreenViewController(startPageEntries()) {}

FirstScreenViewController::FirstScreenViewController(std::vector<StartPageEntry> entries)
    : entries_(std::move(entries)) {}

FirstScreenViewController::~FirstScreenViewController() {
    AppDelegate* app = AppDelegate::sharedDelegate();
    if (app && app->topLevelViewController() == this) app->setTopLevelViewController(nullptr);
}

void FirstScreenViewController::viewDidLoad() {
    if (AppDelegate* app = AppDelegate::sharedDelegate(); app && app->topLevelViewController() == nullptr) {
        app->setTopLevelViewController(this);
    }
    setTitle(appName);
    setupNavigationControllerHeader(*this);
    setHeader(*this, std::string(appName));

    platform::View& root = *view();
    root.setBackgroundColor(platform::Color::white(1.0));
    const platform::Rect bounds = root.bounds();

    // The name and the buttons form one column, centred as a block; a column taller than the
    // screen scrolls.
    const double columnHeight =
        nameHeight + static_cast<double>(entries_.size()) * (buttonGap + buttonHeight);
    auto scroll = std::make_shared<platform::ScrollView>(bounds);
    scroll->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth | platform::AutoresizingMask::flexibleHeight);
    scroll->setContentSize(platform::Size(bounds.size.width, std::max(columnHeight, bounds.size.height)));
    root.addSubview(scroll);
    const double top = std::max(0.0, (bounds.size.height - columnHeight) / 2);
    const auto centred = platform::AutoresizingMask::flexibleLeftMargin | platform::AutoresizingMask::flexibleRightMargin;

    auto label = std::make_shared<platform::Label>(platform::Rect(0, top, bounds.size.width, nameHeight));
    label->setText(appName);
    label->setFont(platform::Font::boldSystemFont(36));
    label->setTextColor(colorFrom(appColor));
    label->setTextAlignment(platform::TextAlignment::center);
    label->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth);
    scroll->addSubview(label);
    nameLabel_ = std::move(label);

    const double width = std::min(maximumButtonWidth, bounds.size.width - 2 * sideMargin);
    double y = top + nameHeight;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        y += buttonGap;
        auto button = std::make_shared<platform::Button>(
            platform::Rect((bounds.size.width - width) / 2, y, width, buttonHeight));
        button->setTitle(entries_[index].title, platform::ControlState::normal);
        button->setTitleColor(platform::Color::white(1.0), platform::ControlState::normal);
        button->setFont(platform::Font::boldSystemFont(18));
        button->setBackgroundColor(colorFrom(appColor));
        button->layer().setCornerRadius(8);
        button->setAccessibilityLabel(entries_[index].title);
        button->setAutoresizingMask(centred);
        button->addHandler(platform::ControlEvents::touchUpInside, [this, index](platform::Control&) { open(index); });
        scroll->addSubview(button);
        buttons_.push_back(std::move(button));
        y += buttonHeight;
    }
}

void FirstScreenViewController::open(std::size_t index) {
    AppDelegate* app = AppDelegate::sharedDelegate();
    platform::NavigationController* navigation = navigationController();
    if (!app || !navigation || index >= entries_.size() || !entries_[index].open) return;
    entries_[index].open(*app, *navigation);
}

void FirstScreenViewController::showSolutionWith(const std::string& problem, int origin, bool forceWeb,
                                                 bool alwaysShowSteps) {
    AppDelegate* app = AppDelegate::sharedDelegate();
    platform::NavigationController* navigation = navigationController();
    if (!app || !navigation) return;
    auto screen = std::make_shared<SolutionScreen>(*app);
    screen->setSolutionExpression(problem, forceWeb, origin, alwaysShowSteps ? 1 : 0);
    screen->setNavigationControllerForDisplay(navigation);
    screen->setSplitViewDelegate(this);
    navigation->pushViewController(screen, true);
}

void FirstScreenViewController::showLoginPrompt(const std::string& message, const std::string& reason,
                                                const std::string& loginText, const std::string& cancelText) {
    auto alert = platform::AlertController::make(std::nullopt, message, platform::AlertControllerStyle::alert);
    alert->addAction(platform::AlertAction::make(cancelText, platform::AlertActionStyle::cancel));
    alert->addAction(platform::AlertAction::make(loginText, platform::AlertActionStyle::defaultStyle,
                                                 [this, reason](platform::AlertAction&) {
                                                     AppDelegate* app = AppDelegate::sharedDelegate();
                                                     platform::NavigationController* navigation = navigationController();
                                                     if (!app || !navigation) return;
                                                     navigation->pushViewController(
                                                         std::make_shared<LoginView>(*app, reason), true);
                                                 }));
    platform::ViewController* top = navigationController() ? navigationController()->topViewController() : this;
    (top ? top : this)->presentViewController(alert, true);
}

namespace {

AppDelegate& storyboardApplication() {
    AppDelegate* app = AppDelegate::sharedDelegate();
    if (!app) platform::fatalError("The storyboard \"Main\" needs the application object");
    return *app;
}

}  // namespace

bool mainStoryboardStartsWithMainContainer() { return mainContainerIsInitialScene; }

void registerMainStoryboard(bool mainContainerFirst) {
    platform::StoryboardDefinition main;
    main.initialScene = mainContainerFirst ? "container" : "navigation";
    main.scene("navigation", [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<platform::NavigationController>(std::make_shared<FirstScreenViewController>());
    });
    // The container embeds the split screen itself (in its prepare-for-segue), as the segue asks.
    main.scene("container", [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
            return std::make_shared<MainContainerViewController>(storyboardApplication());
        })
        .segue(MainContainerViewController::splitSegueIdentifier, "split", platform::SegueKind::embed);
    main.scene("split", [](platform::Storyboard& board) -> std::shared_ptr<platform::ViewController> {
        auto split = std::make_shared<MainSplitScreenViewController>(storyboardApplication());
        split->setViewControllers({std::make_shared<platform::NavigationController>(),
                                   board.instantiateViewController(MainSplitScreenViewController::blankSolutionIdentifier)});
        return split;
    });
    main.scene(MainSplitScreenViewController::blankSolutionIdentifier,
               [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
                   return std::make_shared<BlankSolutionViewController>();
               });
    platform::Storyboard::registerStoryboard("Main", std::move(main));
}

void registerMainStoryboardIfNeeded() {
    if (platform::Storyboard::isRegistered("Main")) return;
    registerMainStoryboard(mainContainerIsInitialScene);
}

// The road's start: the first screen, shown in the window.
void addFirstScreenRoadSteps() {
    registerRoadStep({"01-first-screen", 10, nullptr, [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<FirstScreenViewController>();
                          return screen && screen->isViewLoaded() && screen->view()->window() != nullptr;
                      }});
}

}  // namespace norvalix
