// The hooks that the stand-in program uses on the tests' loopback stand-in: a handler for the
// routes no script covers (scripts still win, and its nothing is still a 404), a chosen port,
// and a record that can be turned off.
#include "support/ServiceStandIn.hpp"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using testsupport::ScriptedReply;
using testsupport::ServiceStandIn;

TEST(StandInHooksTest, TheHandlerAnswersWhatNoScriptCovers) {
    ServiceStandIn standIn;
    std::atomic<int> calls{0};
    standIn.reply("GET", "/scripted", ScriptedReply::text("from the script"));
    standIn.setHandler([&](const testsupport::RecordedRequest& request) -> std::optional<ScriptedReply> {
        ++calls;
        if (request.path != "/handled") return std::nullopt;
        return ScriptedReply::text("handled " + request.queryValue("q").value_or(""));
    });
    httplib::Client client("127.0.0.1", standIn.port());
    auto scripted = client.Get("/scripted");
    ASSERT_TRUE(scripted);
    EXPECT_EQ(scripted->body, "from the script");
    auto handled = client.Get("/handled?q=a%2Bb");
    ASSERT_TRUE(handled);
    EXPECT_EQ(handled->status, 200);
    EXPECT_EQ(handled->body, "handled a+b");
    auto unhandled = client.Get("/other");
    ASSERT_TRUE(unhandled);
    EXPECT_EQ(unhandled->status, 404);
    EXPECT_EQ(calls.load(), 2) << "the script answered without the handler";
    EXPECT_EQ(standIn.requestCount("/handled"), 1u) << "handled requests are recorded too";

    standIn.setHandler(nullptr);
    auto removed = client.Get("/handled");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 404);
}

TEST(StandInHooksTest, ListensOnAChosenPortOrSaysItCannot) {
    const int port = testsupport::closedLoopbackPort();
    auto standIn = ServiceStandIn::listeningOn(port);
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->port(), port);
    EXPECT_FALSE(ServiceStandIn::listeningOn(port)) << "the port is taken";
    standIn->setRecording(false);
    httplib::Client client("127.0.0.1", port);
    ASSERT_TRUE(client.Get("/x"));
    EXPECT_TRUE(standIn->requests().empty());
}

}  // namespace
