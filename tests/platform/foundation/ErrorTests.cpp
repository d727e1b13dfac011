/*
 * Checks the error value made of a domain, a code and a JSON object of user info. The readable
 * text comes from the user info when it holds a usable one, and otherwise from a sentence built
 * out of domain and code. The full description then wraps that text together with all three parts.
 */
#include "platform/foundation/Error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Error;

TEST(ErrorTest, LocalizedDescriptionPrefersTheUserInfoText) {
    struct Case {
        Error error;
        std::string expected;
    };
    // In the last row the description key is present but holds the number 12; only a string
    // counts, so the built sentence is used.
    const Case cases[] = {
        {Error::withDescription("Login", 3, "Wrong password"), "Wrong password"},
        {Error("NorvalixNetworking", 500), "The operation couldn't be completed. (NorvalixNetworking error 500.)"},
        {Error("D", -999, {{Error::localizedDescriptionKey, 12}}), "The operation couldn't be completed. (D error -999.)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.localizedDescription(), c.expected);
}

TEST(ErrorTest, DescriptionCarriesDomainCodeTextAndUserInfo) {
    Error error("NorvalixNetworking", 404, {{"REQUESTED_QUERY", "x+1"}});
    EXPECT_EQ(error.description(),
              "Error Domain=NorvalixNetworking Code=404 \"The operation couldn't be completed. (NorvalixNetworking "
              "error 404.)\" UserInfo={\"REQUESTED_QUERY\":\"x+1\"}");
}

TEST(ErrorTest, UserInfoIsAlwaysAnObject) {
    // A value that is not an object is dropped, not wrapped: the array leaves no entries behind.
    Error fromArray("D", 1, nlohmann::json::array({1, 2}));
    EXPECT_TRUE(fromArray.userInfo.is_object());
    EXPECT_TRUE(fromArray.userInfo.empty());
    Error fromNull("D", 1, nullptr);
    EXPECT_TRUE(fromNull.userInfo.is_object());
}

TEST(ErrorTest, InvalidUtf8InUserInfoDoesNotThrowWhenDescribed) {
    // The JSON library throws on invalid UTF-8 unless told otherwise; a reply body in the user
    // info may hold anything.
    Error error("D", 1, {{"body", std::string("\xC3\x28")}});
    std::string description = error.description();
    // Only the start of the user info is compared, so the test doesn't fix how the bad byte is
    // shown.
    EXPECT_NE(description.find("UserInfo={\"body\":"), std::string::npos);
}

TEST(ErrorTest, EqualityComparesAllParts) {
    // Each unequal case below changes exactly one part of this value, so a comparison that skips a
    // part fails on its own line.
    Error base("D", 1, {{"k", "v"}});
    EXPECT_EQ(base, Error("D", 1, {{"k", "v"}}));
    EXPECT_NE(base, Error("E", 1, {{"k", "v"}}));
    EXPECT_NE(base, Error("D", 2, {{"k", "v"}}));
    EXPECT_NE(base, Error("D", 1, {{"k", "w"}}));
}

}  // namespace
