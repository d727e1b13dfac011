/*
 * Checks how solver links are built and which addresses count as belonging to the solver's site,
 * judged by scheme, host and port together.
 */
#include "Classes/Utils/WebSolverLinks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebSolverLinksTest, ALinkIsOfTheSiteOnlyWithItsSchemeHostAndPort) {
    const std::string site = norvalix::webSolverSiteAddress();
    const auto link = norvalix::webSolverLink("x^2/2");
    ASSERT_TRUE(link.has_value());
    // The caret and the slash in the problem are escaped, so x^2/2 stays a single path segment.
    EXPECT_EQ(*link, site + "/solver/step-by-step/x%5E2%2F2?or=ios");
    EXPECT_TRUE(norvalix::isWebSolverSiteLink(*link));
    EXPECT_TRUE(norvalix::isWebSolverSiteLink(site));

    const std::string scheme = site.substr(0, site.find("://"));
    const std::string host = site.substr(site.find("://") + 3);
    std::string upperScheme = scheme;
    // Plain letter arithmetic, which holds only while the scheme consists of lowercase letters.
    for (char& c : upperScheme) c = static_cast<char>(c - 'a' + 'A');
    struct Case {
        std::string url;
        bool ofTheSite;
    };
    // Browsers read a backslash as a slash in such addresses, so it ends the host: what follows it
    // is path.
    const Case cases[] = {
        {"ftp://" + host + "/solver/step-by-step/x", false},
        {"norvalix-solver-mobile://" + host + "/notebook/abc", false},
        {"//" + host + "/notebook/abc", false},
        {host + "/notebook/abc", false},
        {"", false},
        {scheme + "://" + host + "\n/notebook/abc", true},  // a browser drops the line break too
        {site + ":99999/notebook/abc", false},
        {scheme + "://evil.example\\@" + host + "/notebook/abc", false},
        {scheme + "://evil.example\\." + host + "/notebook/abc", false},
        {upperScheme + "://" + host + "/notebook/abc", true},
        {scheme + ":\\\\" + host + "\\notebook", true},
    };
    for (const Case& c : cases) EXPECT_EQ(norvalix::isWebSolverSiteLink(c.url), c.ofTheSite) << c.url;
}

}  // namespace
