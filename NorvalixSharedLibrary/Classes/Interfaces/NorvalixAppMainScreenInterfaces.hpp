#pragma once
// How the app's main screens and the library's notebook screen cooperate. Main thread only.
#include <string>

namespace platform {
class NavigationItem;
}

namespace norvalix {

// What the split screen does for the other screens; implemented by the app's split screen.
class MainSplitViewControllerDetailDelegate {
public:
    virtual ~MainSplitViewControllerDetailDelegate() = default;

    // `origin` is a raw `SolutionOrigin`.
    virtual void showSolutionWith(const std::string& problem, int origin, bool forceWeb, bool alwaysShowSteps) = 0;
    virtual void showLoginPrompt(const std::string& message, const std::string& reason, const std::string& loginText,
                                 const std::string& cancelText) = 0;
    virtual void showFailedUserAction() = 0;
    virtual void openNotebookWithID(const std::string& listID) = 0;
    virtual bool wasDisplayingInterstitial() const = 0;
};

// A screen hosted in a tab of the main screen.
class MainScreenViewController {
public:
    virtual ~MainScreenViewController() = default;

    virtual void becameActive() = 0;
    virtual void enteredForeground() = 0;
    virtual void setSplitViewDelegate(MainSplitViewControllerDetailDelegate* delegate) = 0;
};

// A tab screen told when the large layout switches on or off.
class MainScreenBigSensitiveViewController {
public:
    virtual ~MainScreenBigSensitiveViewController() = default;

    virtual bool isBig() const = 0;
    virtual void setIsBig(bool isBig) = 0;
    virtual void orientationOrBigChanged() = 0;
};

// A tab screen that puts its own buttons on the right of the tab container's navigation bar.
class MainScreenRightNavigationItemReceiver {
public:
    virtual ~MainScreenRightNavigationItemReceiver() = default;

    virtual void setNavigationItem(platform::NavigationItem& navigationItem) = 0;
};

}  // namespace norvalix
