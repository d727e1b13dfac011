#pragma once
// What the WebKit engine's tests share: a client that records every call and decides
// navigations by a rule, and a folder of small test pages.
#include "platform/desktop/WebKitPageEngine.hpp"

#include "DesktopTestSupport.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktoptests {

struct RecordedFailure {
    platform::Error error;
    bool provisional = false;
};

class RecordingClient final : public platform::web::PageEngineClient {
public:
    using Rule = std::function<platform::web::NavigationDecision(const platform::web::NavigationRequest&)>;

    void decideNavigation(const platform::web::NavigationRequest& request,
                          std::function<void(platform::web::NavigationDecision)> decide) override {
        requests.push_back(request);
        decide(rule ? rule(request) : platform::web::NavigationDecision::allow);
    }
    void didStartLoad() override { ++starts; }
    void didFinishLoad() override { ++finishes; }
    void didFailLoad(const platform::Error& error, bool provisional) override {
        failures.push_back({error, provisional});
    }
    void contentSizeDidChange(platform::Size size) override { sizes.push_back(size); }
    void scrollOffsetDidChange(platform::Point offset) override { offsets.push_back(offset); }

    // Whether a load ended (finished or failed) since the counts were `finishesBefore` and
    // `failuresBefore`.
    bool loadEnded(int finishesBefore, std::size_t failuresBefore) const {
        return finishes > finishesBefore || failures.size() > failuresBefore;
    }

    Rule rule;
    std::vector<platform::web::NavigationRequest> requests;
    int starts = 0;
    int finishes = 0;
    std::vector<RecordedFailure> failures;
    std::vector<platform::Size> sizes;
    std::vector<platform::Point> offsets;
};

// A WebKit engine with a recording client, on a started desktop.
class WebKitEngineTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        engine.emplace();
        engine->setClient(&client);
    }
    void TearDown() override {
        engine.reset();
        DesktopTest::TearDown();
    }

    // Loads `html` (base URL `baseURL`) and waits until the load ends; whether it finished.
    bool loadHTML(const std::string& html, const std::string& baseURL = "") {
        const int finishes = client.finishes;
        const std::size_t failures = client.failures.size();
        engine->loadHTMLString(html, baseURL);
        return waitFor([&] { return client.loadEnded(finishes, failures); }) && client.finishes > finishes;
    }

    // Runs `script` through `evaluate` and waits for its outcome.
    platform::web::ScriptResult evaluated(const std::string& script) {
        std::optional<platform::web::ScriptResult> result;
        engine->evaluate(script, [&](platform::web::ScriptResult value) { result = std::move(value); });
        if (!waitFor([&] { return result.has_value(); })) {
            return platform::Error::withDescription("test", 0, "no outcome for: " + script);
        }
        return std::move(*result);
    }

    // The JSON value of `script`, or a failed expectation and null.
    nlohmann::json value(const std::string& script) {
        platform::web::ScriptResult result = evaluated(script);
        if (auto* error = std::get_if<platform::Error>(&result)) {
            ADD_FAILURE() << script << " failed: " << error->description();
            return nullptr;
        }
        return std::get<nlohmann::json>(result);
    }

    // Whether `script` comes to evaluate to `expected` within `timeout` (asked again and again).
    bool eventually(const std::string& script, const nlohmann::json& expected,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            platform::web::ScriptResult result = evaluated(script);
            if (auto* json = std::get_if<nlohmann::json>(&result); json != nullptr && *json == expected) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
        }
    }

    RecordingClient client;
    std::optional<platform::desktop::WebKitPageEngine> engine;
};

// Writes `text` to `path`, making its folders.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The file URL of `path`.
inline std::string fileURL(const std::filesystem::path& path) {
    gchar* uri = ::g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri != nullptr ? uri : "";
    ::g_free(uri);
    return result;
}

}  // namespace desktoptests
