#pragma once
// What the settings screens' tests share: the real service client against the loopback stand-in,
// the real account model and notebook store, a navigation controller whose root stands for the
// app's settings menu, and readers of what the user sees (alerts, toasts, usage events).
// Test thread (main) only.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/UserAccountModel.hpp"
#include "Classes/Utils/Localization.hpp"
#include "tests/library/UI/LocalizedText.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "support/ScreenFixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace settingstests {

using uitests::text;

class IdleJob final : public norvalix::NotebookSynchronizationJobType {
public:
    void runSynchronizationJob() override {}
    void stopJob() override { ++stops; }
    void waitForCompletion() override {}
    int stops = 0;
};

class SettingsScreenFixture : public testsupport::ScreenFixture<networkingtests::NetworkingFixture> {
protected:
    SettingsScreenFixture() : ScreenFixture("norvalix-settings-pictures") {
        app.setUserAccountModel(&model);
        app.setNotebookSynchronizationJob(&job);
        app.setDataController(&store);
        menu = std::make_shared<platform::ViewController>();
        navigation = std::make_shared<platform::NavigationController>(menu);
        ui.show(navigation);
    }
    ~SettingsScreenFixture() override {
        ui.pump();
        app.resetNetworking();
    }

    void signIn(const std::string& email = "ada@example.com", bool hasPassword = true) {
        app.settings().setAccessToken("tok-1");
        app.settings().setConnectedID("u-1");
        app.settings().setUserEmail(email);
        app.settings().setUserHasPassword(hasPassword);
    }
    // The service cannot be reached: the API host names a loopback port where nothing listens.
    void goOffline() { constants->setApiHost("127.0.0.1:1"); }

    template <class Screen>
    std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        navigation->pushViewController(screen, false);
        ui.pump();
        return screen;
    }
    bool isShown(const platform::ViewController* screen) const {
        return !navigation->viewControllers().empty() && navigation->viewControllers().back().get() == screen;
    }
    bool waitForTask(const std::function<bool()>& settled) { return platform::uitest::pumpUntil(settled, std::chrono::seconds(10)); }
    // Pumps until an alert or a toast is on show.
    bool waitForOutcome() {
        return platform::uitest::pumpUntil(
            [&] { return alert() != nullptr || !platform::uitest::currentToasts(ui.window()).empty(); },
            std::chrono::seconds(10));
    }
    std::optional<std::string> alertMessage() {
        auto* shown = alert();
        return shown ? shown->message() : std::nullopt;
    }
    bool isFailureAlert() {
        auto* shown = alert();
        return shown && shown->title() == std::optional<std::string>(text("COMMON_ALERT"));
    }
    bool answer(const std::string& title) {
        bool answered = platform::uitest::answerAlert(ui.window(), title);
        ui.pump();
        return answered;
    }
    // The usage events sent so far whose info1 is `info1`, as their info2 texts (console lines of
    // the client, written when each event is sent).
    std::vector<std::string> usageEvents(const std::string& info1) const {
        std::vector<std::string> found;
        const std::string prefix = "Detailed log: General - " + info1 + " / ";
        for (const auto& line : console.lines()) {
            if (line.rfind(prefix, 0) != 0) continue;
            std::string rest = line.substr(prefix.size());
            while (!rest.empty() && rest.back() == ' ') rest.pop_back();
            found.push_back(rest);
        }
        return found;
    }
    std::vector<testsupport::RecordedRequest> requestsTo(const std::string& path) const { return apiStandIn.requests(path); }
    bool waitForRequestTo(const std::string& path, std::size_t count = 1) {
        return platform::uitest::pumpUntil([&] { return apiStandIn.requestCount(path) >= count; }, std::chrono::seconds(10));
    }
    IdleJob job;
    norvalix::DataController store{app};
    norvalix::UserAccountModel model{app};
    std::shared_ptr<platform::ViewController> menu;
    std::shared_ptr<platform::NavigationController> navigation;
};

}  // namespace settingstests
