#include "platform/desktop/WebKitPageEngine.hpp"

#include "WebKitTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform::desktop {
namespace {

using namespace std::chrono_literals;
using desktoptests::fileURL;
using desktoptests::waitFor;
using desktoptests::writeFile;
using web::NavigationDecision;
using web::NavigationType;
using web::ScriptResult;

class WebKitPageEngineTest : public desktoptests::WebKitEngineTest {};

TEST_F(WebKitPageEngineTest, EvaluateTurnsScriptValuesIntoJSONAndExceptionsIntoErrors) {
    ASSERT_TRUE(loadHTML("<html><body><p id='p'>hello</p></body></html>"));

    struct Case {
        const char* script;
        nlohmann::json expected;
    };
    const Case cases[] = {
        {"6 * 7", 42},
        {"1.5 + 1", 2.5},
        {"-0.25", -0.25},
        {"document.getElementById('p').textContent + ' page'", "hello page"},
        {"'quote \" and \\\\ backslash and \\u2028'", "quote \" and \\ backslash and \u2028"},
        {"true", true},
        {"({ name: 'x', list: [1, 'two', null], nested: { ok: false } })",
         {{"name", "x"}, {"list", {1, "two", nullptr}}, {"nested", {{"ok", false}}}}},
        {"[1, 'two', [3]]", nlohmann::json::array({1, "two", nlohmann::json::array({3})})},
        {"[]", nlohmann::json::array()},
        {"undefined", nullptr},
        {"null", nullptr},
        {"void document.title", nullptr},
    };
    for (const Case& c : cases) {
        ScriptResult result = evaluated(c.script);
        ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result))
            << c.script << ": " << std::get<Error>(result).description();
        EXPECT_EQ(std::get<nlohmann::json>(result), c.expected) << c.script;
        if (c.expected.is_number_integer()) {
            EXPECT_TRUE(std::get<nlohmann::json>(result).is_number_integer()) << c.script;
        }
    }

    ScriptResult thrown = evaluated("throw new Error('the page broke')");
    ASSERT_TRUE(std::holds_alternative<Error>(thrown));
    const Error& error = std::get<Error>(thrown);
    EXPECT_EQ(error.domain, web::javaScriptErrorDomain);
    EXPECT_EQ(error.code, web::javaScriptExceptionOccurred);
    EXPECT_NE(error.localizedDescription().find("the page broke"), std::string::npos) << error.description();

    ScriptResult syntax = evaluated("this is not javascript");
    ASSERT_TRUE(std::holds_alternative<Error>(syntax));
    EXPECT_EQ(std::get<Error>(syntax).code, web::javaScriptExceptionOccurred);
}

TEST_F(WebKitPageEngineTest, EvaluateCompletesOnceOnTheMainQueueAndNotFromInsideTheCall) {
    ASSERT_TRUE(loadHTML("<html><body></body></html>"));
    int completions = 0;
    engine->evaluate("1", [&](ScriptResult) { ++completions; });
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(waitFor([&] { return completions > 0; }));
    EXPECT_FALSE(waitFor([&] { return completions > 1; }, 100ms)) << "exactly once";

    // An engine that goes takes its outstanding completions with it.
    bool lateCompletion = false;
    engine->evaluate("new Promise(r => setTimeout(() => r(1), 50))", [&](ScriptResult) { lateCompletion = true; });
    engine->evaluate("2", [&](ScriptResult) { lateCompletion = true; });
    engine.reset();
    EXPECT_FALSE(waitFor([&] { return lateCompletion; }, 300ms));
}

TEST_F(WebKitPageEngineTest, EvaluateNowReturnsTheValueWithoutRunningMainQueueWork) {
    ASSERT_TRUE(loadHTML("<html><body>now</body></html>"));
    bool queuedRan = false;
    DispatchQueue::main().async([&] { queuedRan = true; });

    ScriptResult result = engine->evaluateNow("document.body.textContent + '!'");
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(result));
    EXPECT_EQ(std::get<nlohmann::json>(result), "now!");
    EXPECT_FALSE(queuedRan) << "main-queue work waits until the synchronous evaluation is over";

    ScriptResult thrown = engine->evaluateNow("null.property");
    ASSERT_TRUE(std::holds_alternative<Error>(thrown));
    EXPECT_EQ(std::get<Error>(thrown).code, web::javaScriptExceptionOccurred);

    // From inside main-queue work too, which is where the app calls it.
    std::optional<ScriptResult> inside;
    bool laterRan = false;
    DispatchQueue::main().async([&] {
        DispatchQueue::main().async([&] { laterRan = true; });
        inside = engine->evaluateNow("3 + 4");
        EXPECT_FALSE(laterRan);
    });
    ASSERT_TRUE(waitFor([&] { return inside.has_value() && laterRan && queuedRan; }));
    EXPECT_EQ(std::get<nlohmann::json>(*inside), 7);
}

}  // namespace
}  // namespace platform::desktop
