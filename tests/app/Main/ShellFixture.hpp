#pragma once
// The launched app with the main container as the window's root, on a phone or a tablet of a
// given size: the application object of AppTestFixture with fakes for connectivity, the account
// model, the log queue, the synchronisation job and the display configuration (ads on or off),
// the built app bundle as the main bundle (its pages, icons and examples), and a recording
// ads client whose interstitials a test answers.
//
// Thread: the test's (main) thread.
#include "app/AppTestFixture.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/InterfaceDisplayConfigurationType.hpp"
#include "Classes/Main/MainContainerViewController.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"
#include "Classes/MainStoryboard.hpp"

#include "platform/foundation/Device.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/sdk/MobileAds.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace apptests {

class SwitchableDisplayConfiguration final : public norvalix::InterfaceDisplayConfigurationType {
public:
    explicit SwitchableDisplayConfiguration(bool& adsOn) : adsOn_(adsOn) {}
    bool shouldDisplayAds() const override { return adsOn_; }
    norvalix::NotebookDisplayStyle notebookDisplayStyle() const override {
        return norvalix::NotebookDisplayStyle::loggedOut;
    }
    bool shouldDisplaySteps() const override { return true; }

private:
    bool& adsOn_;
};

enum class Device { phone, pad };

class ShellFixture : public AppDelegateFixture {
protected:
    ShellFixture() {
        platform::MobileAds::setShared(ads);
        bigUpdates = platform::ScopedObserver(
            platform::NotificationCenter::defaultCenter(),
            platform::NotificationCenter::defaultCenter().addObserver(
                norvalix::MainContainerViewController::isBigUpdatedNotification,
                [this](const platform::Notification&) { ++bigUpdateCount; }));
    }
    ~ShellFixture() override {
        bigUpdates.reset();
        platform::resetDeviceInfoForTesting();
    }

    // Launches the app on `device` (running `systemVersion`, by default the platform's own) with a
    // screen of `size` points.
    void launchShell(Device device, platform::Size size, const std::optional<std::string>& systemVersion = std::nullopt) {
        platform::DeviceInfo info = platform::currentDevice();
        if (systemVersion) info.systemVersion = *systemVersion;
        info.idiom = device == Device::pad ? platform::DeviceIdiom::pad : platform::DeviceIdiom::phone;
        platform::setDeviceInfoForTesting(info);
        platform::Screen::main().setBounds(platform::Rect{0, 0, size.width, size.height});
        platform::Application::shared().setStatusBarOrientation(size.width > size.height
                                                                    ? platform::InterfaceOrientation::landscapeLeft
                                                                    : platform::InterfaceOrientation::portrait);
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        norvalix::registerMainStoryboardIfNeeded();

        norvalix::AppDelegate::Factories factories;
        factories.networkReachability = [this] {
            auto fake = std::make_unique<testsupport::FakeReachability>();
            reachability = fake.get();
            return fake;
        };
        factories.logger = [this](norvalix::IApplication&) {
            auto fake = std::make_unique<CountingLogger>();
            logger = fake.get();
            return fake;
        };
        factories.userAccountModel = [this](norvalix::IApplication& app) {
            auto fake = std::make_unique<testsupport::FakeUserAccountModel>(app);
            accountModel = fake.get();
            return fake;
        };
        factories.displayConfiguration = [this](norvalix::IApplication&) {
            return std::make_unique<SwitchableDisplayConfiguration>(adsOn);
        };
        factories.notebookSynchronizationJob = [this](norvalix::IApplication&) {
            auto fake = std::make_unique<FakeJob>();
            job = fake.get();
            return fake;
        };
        delegate = std::make_unique<norvalix::AppDelegate>(std::move(factories));
        platform::Application::shared().setDelegate(delegate.get());
        platform::Application::shared().simulateLaunch();
        pump();
    }

    // The device turns to `size`: the status bar follows, then the window takes the new size.
    void turn(platform::Size size) {
        platform::Screen::main().setBounds(platform::Rect{0, 0, size.width, size.height});
        platform::Application::shared().simulateDeviceRotation(size.width > size.height
                                                                   ? platform::InterfaceOrientation::landscapeLeft
                                                                   : platform::InterfaceOrientation::portrait);
        window().transitionToSize(size);
        pump();
    }

    void pump() {
        platform::drainMain();
        window().layoutIfNeeded();
    }

    platform::Window& window() { return *delegate->window(); }
    norvalix::MainContainerViewController& container() {
        return dynamic_cast<norvalix::MainContainerViewController&>(*window().rootViewController());
    }
    norvalix::MainSplitScreenViewController& split() { return *container().viewController(); }
    platform::NavigationController& primary() { return *split().primaryNavigationController(); }
    norvalix::MainScreen& mainScreen() { return *split().mainScreen(); }
    // The ads client's interstitials, oldest first.
    const std::vector<std::shared_ptr<platform::RecordingInterstitialAd>>& interstitials() const {
        return ads->interstitials();
    }

    bool adsOn = false;
    int bigUpdateCount = 0;
    std::shared_ptr<platform::RecordingMobileAds> ads = std::make_shared<platform::RecordingMobileAds>();
    platform::ScopedObserver bigUpdates;
};

inline constexpr platform::Size phonePortrait{375, 667};
inline constexpr platform::Size largePhonePortrait{414, 896};
inline constexpr platform::Size padPortrait{768, 1024};
inline constexpr platform::Size padLandscape{1024, 768};

}  // namespace apptests
