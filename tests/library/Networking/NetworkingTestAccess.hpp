#pragma once
// What the Networking tests reach inside the client: its core members, which the endpoints use
// and callers never see. Test thread (main) unless a member says otherwise.
#include "Classes/Networking/Networking.hpp"
#include "Classes/Networking/NetworkModels.hpp"
#include "Classes/Networking/NorvalixNetworkingError.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Device.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace norvalix {

struct NetworkingTestAccess {
    static std::shared_ptr<platform::DataRequest> makeRequest(Networking& networking, const std::string& url,
                                                              platform::HTTPMethod method,
                                                              const platform::Parameters& parameters,
                                                              platform::Session& session) {
        return networking.makeRequest(url, method, parameters, session);
    }
    static std::string parameterText(const platform::Parameters& parameters) {
        return Networking::parameterText(parameters);
    }
    static std::string cookie(const std::string& name, const std::string& value) {
        return Networking::cookie(name, value);
    }
    static std::string cookieString(Networking& networking, bool isLogout) {
        return networking.getCookieString(isLogout);
    }
    static void capturePlaySession(Networking& networking, const platform::HTTPReply& reply) {
        networking.capturePlaySession(reply);
    }
    static std::optional<std::string> playSession(const Networking& networking) { return networking.playSession(); }
    static void report(Networking& networking, const platform::Error& error, const std::string& url, int code) {
        networking.report(error, url, code);
    }
    // Requests waiting for the running refresh, the one that started it included.
    static std::size_t waitingForRefresh(Networking& networking) {
        std::lock_guard guard(networking.lock_);
        return networking.requestsToRetry_.size();
    }
    static bool isRefreshing(Networking& networking) {
        std::lock_guard guard(networking.lock_);
        return networking.isRefreshing_;
    }
};

}  // namespace norvalix

namespace networkingtests {

// What a request's text reader received; filled on the main queue.
struct Outcome {
    int calls = 0;
    bool success = false;
    std::optional<int> status;
    std::string text;
    std::optional<platform::Error> error;
};

// Two stand-ins (API and recognition host), the fake application and the client under test.
class NetworkingFixture : public ::testing::Test {
protected:
    using Access = norvalix::NetworkingTestAccess;

    NetworkingFixture() {
        platform::setDeviceInfoForTesting({"Test Phone 9,1", "17.2", platform::DeviceIdiom::phone, false});
    }
    ~NetworkingFixture() override { platform::resetDeviceInfoForTesting(); }

    // Sends a request through the client's makeRequest and records the outcome.
    std::shared_ptr<Outcome> send(platform::Session& session, const std::string& url,
                                  platform::HTTPMethod method = platform::HTTPMethod::get,
                                  const platform::Parameters& parameters = {}) {
        auto outcome = std::make_shared<Outcome>();
        auto request = Access::makeRequest(networking, url, method, parameters, session);
        request->responseText([outcome](const platform::DataRequest&, const std::optional<platform::HTTPReply>& reply,
                                        const platform::ReplyResult<std::string>& result) {
            ++outcome->calls;
            outcome->success = result.isSuccess();
            if (reply) outcome->status = reply->statusCode;
            if (const std::string* text = result.valueIf()) outcome->text = *text;
            if (const platform::Error* error = result.errorIf()) outcome->error = *error;
        });
        return outcome;
    }
    static bool waitFor(const std::shared_ptr<Outcome>& outcome) {
        return platform::runMainUntil([&] { return outcome->calls > 0; }, std::chrono::seconds(10));
    }
    std::string api(const std::string& path) const { return apiStandIn.baseURL() + path; }

    platform::ConsoleCapture console;  // keeps the client's console lines out of the test output
    testsupport::ServiceStandIn apiStandIn;
    testsupport::ServiceStandIn ocrStandIn;
    testsupport::FakeApplication app;
    std::shared_ptr<testsupport::FakeConstants> constants = testsupport::FakeConstants::forStandIns(apiStandIn, ocrStandIn);
    norvalix::Networking& networking = app.makeNetworking<norvalix::Networking>(constants);
    testsupport::RecordingCrashReporter& reporter = app.recordingCrashReporter();
};

}  // namespace networkingtests
