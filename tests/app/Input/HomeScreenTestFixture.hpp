#pragma once
// The input screen on the scripted page engine, with a small examples file of its own (or the
// app's), a service client that records the usage events, and a split screen that records the
// solutions asked for. The screen is shown as the first screen of a navigation controller in the
// test window.
//
// Thread: the test (main) thread.
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Input/HomeScreen.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "support/FakeApplication.hpp"
#include "support/RecordingNetworking.hpp"
#include "support/RecordingSplitScreen.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace inputtests {

using namespace std::chrono_literals;

// Three topics: "Algebra" (its own-named subject, a subject with a prefix that is null in
// Spanish, one with a prefix and a move-back, one left out of non-English lists, an example with
// no text), "Statistics" (hidden in non-English interfaces) and "Matrices" (a matrix example).
inline nlohmann::json smallExamples() {
    return nlohmann::json::parse(R"JSON([
      {"identifier": "Algebra", "translations": {"en": "Algebra", "es": "Álgebra", "pt": "Álgebra", "he": "אלגברה"},
       "subjects": [
         {"identifier": "Algebra", "translations": {"en": "Algebra", "es": "Álgebra", "pt": "Álgebra", "he": "אלגברה"},
          "examples": [{"en": "x+1"}, {"en": "2x", "es": "2y"}]},
         {"identifier": "Equations", "translations": {"en": "Equations", "es": "Ecuaciones", "pt": "Equações", "he": "משוואות"},
          "prefixes": {"en": "solve\\:", "es": null},
          "examples": [{"en": "x=1"}, {"en": "x^2=4"}, {"en": "\\frac{x}{2}=3"}, {"es": null}]},
         {"identifier": "Limits", "translations": {"en": "Limits", "es": "Límites", "pt": "Limites", "he": "גבולות"},
          "prefixes": {"en": "\\lim_{x\\to }"}, "moveback": 1,
          "examples": [{"en": "\\lim_{x\\to 0}x"}]},
         {"identifier": "Domain", "translations": {"en": "Domain", "es": "Dominio", "pt": "Domínio", "he": "תחום"},
          "prefixes": {"en": "domain\\:"}, "es_exclude": true,
          "examples": [{"en": "domain\\:\\frac{1}{x}"}]}]},
      {"identifier": "Statistics", "translations": {"en": "Statistics", "es": "Estadística", "pt": "Estatística", "he": "סטטיסטיקה"},
       "subjects": [
         {"identifier": "Mean", "translations": {"en": "Mean", "es": "Media", "pt": "Média", "he": "ממוצע"},
          "prefixes": {"en": "mean\\:"}, "examples": [{"en": "mean\\:1,2,3"}]}]},
      {"identifier": "Matrices", "translations": {"en": "Matrices", "es": "Matrices", "pt": "Matrizes", "he": "מטריצות"},
       "subjects": [
         {"identifier": "Determinant", "translations": {"en": "Determinant", "es": "Determinante", "pt": "Determinante", "he": "דטרמיננטה"},
          "prefixes": {"en": "\\det"},
          "examples": [{"en": "\\det\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}", "ismatrix": "TRUE"}, {"en": "\\det\\left(A\\right)"}]}]}
    ])JSON");
}

// The app's own examples file.
inline nlohmann::json appExamples() {
    std::ifstream file(std::filesystem::path(NORVALIX_APP_RESOURCES) / "mobile_examples.json");
    return nlohmann::json::parse(file);
}

// The service client of the fixture, which also records the camera events.
class InputScreenNetworking final : public testsupport::RecordingNetworking {
public:
    struct CameraEvent {
        std::string id;
        std::string action;
        std::string extraInfo;
        double elapsedTimeMS = 0;
        bool logEverywhere = false;
        bool operator==(const CameraEvent&) const = default;
    };
    void logCameraEvent(const std::string& withID, const std::string& action, const std::string& extraInfo,
                        double elapsedTimeMS, bool logEverywhere) override {
        cameraEvents.push_back({withID, action, extraInfo, elapsedTimeMS, logEverywhere});
    }
    std::vector<CameraEvent> cameraEvents;
};

class HomeScreenTest : public ::testing::Test {
protected:
    HomeScreenTest() {
        setLanguage("en");
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        networking.localPageFolder = "/bundle/Resources";
        app.setNetworking(&networking);
    }
    ~HomeScreenTest() override {
        if (navigation) navigation->setViewControllers({});
        home.reset();
        navigation.reset();
        ui.pump();
        platform::Application::shared().setUserInterfaceLayoutDirection(platform::LayoutDirection::leftToRight);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }

    static void setLanguage(const std::string& language) {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{language});
    }
    // The examples library from `topics`, after the remembered topic and subject were set.
    void makeLibrary(nlohmann::json topics, std::optional<std::string> topic = std::nullopt,
                     std::optional<std::string> subject = std::nullopt) {
        app.persistence().setLastSelectedTopicIdentifier(topic);
        app.persistence().setLastSelectedSubjectIdentifier(subject);
        std::optional<platform::Error> error;
        library = norvalix::ExamplesLibrary::createWithSubjectsData(std::move(topics), app.persistence(), error);
        ASSERT_TRUE(library) << (error ? error->description() : "");
    }
    // Shows the screen; its page has loaded but not reported "/ready".
    void show() {
        if (!library) makeLibrary(smallExamples());
        home = std::make_shared<norvalix::HomeScreen>(app, library.get());
        home->setSplitViewDelegate(&split);
        navigation = std::make_shared<platform::NavigationController>(home);
        ui.show(navigation);
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !page().loads().empty() && page().isQuiet(); }));
    }
    platform::web::ScriptedPageEngine& page() { return *platform::web::ScriptedPageEngine::of(*home->webview()); }
    const std::vector<std::string>& calls() { return page().calls(); }
    std::vector<std::string> callsSince(std::size_t start) {
        return {calls().begin() + static_cast<std::ptrdiff_t>(std::min(start, calls().size())), calls().end()};
    }
    // The page navigates to `url`; whether the screen let it load.
    std::optional<platform::web::NavigationDecision> navigate(const std::string& url) {
        const std::size_t before = page().navigations().size();
        page().navigate(url);
        platform::uitest::pumpUntil(
            [&] { return page().navigations().size() > before && page().navigations().back().decision.has_value(); });
        return page().navigations().size() > before ? page().navigations().back().decision : std::nullopt;
    }
    void pageReady() { navigate("bridge://input/ready"); }
    void openKeypad() {
        home->keypadViewController()->openKeypad();
        ui.advance(300ms);
    }
    std::vector<std::string> logInfos() const {
        std::vector<std::string> infos;
        for (const auto& log : networking.logs) infos.push_back(log.info1);
        return infos;
    }

    platform::uitest::UITestEnvironment ui;
    testsupport::FakeApplication app;
    InputScreenNetworking networking;
    testsupport::RecordingSplitScreen split;
    std::unique_ptr<norvalix::ExamplesLibrary> library;
    std::shared_ptr<norvalix::HomeScreen> home;
    std::shared_ptr<platform::NavigationController> navigation;
};

}  // namespace inputtests
