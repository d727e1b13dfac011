#include "Classes/Utils/WebSolverLinks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebSolverLinksTest, ALinkIsOfTheSiteOnlyWithItsSchemeHostAndPort) {
    const std::string site = norvalix::webSolverSiteAddress();
    const auto link = norvalix::webSolverLink("x^2/2");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(*link, site + "/solver/step-by-step/x%5E2/2?or=ios");
    EXPECT_TRUE(norvalix::isWebSolverSiteLink(*link));
    EXPECT_TRUE(norvalix::isWebSolverSiteLink(site));

    const std::string host = site.substr(site.find("://") + 3);
    struct Case {
        std::string url;
        bool ofTheSite;
    };
    const Case cases[] = {
        {"ftp://" + host + "/solver/step-by-step/x", false},
        {"norvalix-solver-mobile://" + host + "/notebook/abc", false},
        {"//" + host + "/notebook/abc", false},
        {host + "/notebook/abc", false},
        {"", false},
        {"https://" + host + "\n/notebook/abc", false},
        {site + ":99999/notebook/abc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(norvalix::isWebSolverSiteLink(c.url), c.ofTheSite) << c.url;
}

}  // namespace
