// The input screen inside the launched app (the application object with its fakes): once its page
// has loaded, the application object keeps the page's user agent, which feedback mails report.
#include "tests/app/AppTestFixture.hpp"

#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

class HomeScreenInTheAppTest : public apptests::AppDelegateFixture {};

TEST_F(HomeScreenInTheAppTest, TheLoadedInputPageGivesTheApplicationItsUserAgent) {
    auto& app = launch();
    EXPECT_TRUE(platform::uitest::pumpUntil([&] { return app.userAgent().has_value(); }))
        << "the input page never finished loading";
    EXPECT_EQ(app.userAgent(), std::optional<std::string>(platform::web::ScriptedPageEngine::defaultUserAgent));
}

}  // namespace
