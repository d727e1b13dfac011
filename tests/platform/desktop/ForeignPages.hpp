#pragma once
// What the tests that a local page's view keeps to its own bundle share: a site of someone else's
// on 127.0.0.1, whose page calls the app's bridge as soon as it loads, and a page outside the
// bundle, named from the bundle's folder with escaped slashes ("..%2f") as a crafted link would.
// Either page reaching the view shows at the site: its page is asked for, or the outside page
// loads a picture from it; a refused navigation shows as the web view's console line.
// Header-only.
//
// Thread: the test's (main) thread, which runs the desktop's main loop.
//
//   desktoptests::ForeignPages foreign("bridge://render/saveNote");
//   foreign.expectKeptToBundle([&](const std::string& script) { return js(script); }, pageURL);
#include "platform/desktop/DesktopTestSupport.hpp"
#include "platform/foundation/Console.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace desktoptests {

class ForeignPages {
public:
    // How long a step waits at most: far longer than the engine takes to ask the site once a
    // navigation is allowed (a new page process starts for it).
    static constexpr std::chrono::milliseconds patience{20000};
    // What the web view says when it refuses a navigation (WebViewBase.hpp).
    static constexpr const char* refusalLine = "refused a navigation away from its local page";

    // `bridgeCall`: the URL the site's page navigates to once it is shown (a route of the page
    // under test, which the app must not take from it).
    explicit ForeignPages(const std::string& bridgeCall) {
        site.reply("GET", "/page.html",
                   testsupport::ScriptedReply::html("<html><head><title>foreign</title></head><body><script>"
                                                    "location.href = " +
                                                        nlohmann::json(bridgeCall).dump() + ";</script></body></html>",
                                                    200));
        std::ofstream(outsidePage()) << "<html><head><title>outside</title></head><body><img src=\"" << site.baseURL()
                                     << "/outside-read.png\"></body></html>";
    }

    // The site's page.
    std::string siteURL() const { return site.baseURL() + "/page.html"; }

    // The page outside the bundle, named from the folder of the local page `pageFileURL`
    // ("file:///.../Resources/Render_iphone_en.html"): that folder's URL, one "..%2f" for each of
    // its path's segments, then the outside page's path.
    std::string escapingURL(const std::string& pageFileURL) const {
        const std::string folderURL = pageFileURL.substr(0, pageFileURL.rfind('/') + 1);
        const std::string folderPath = folderURL.substr(std::string("file://").size());
        std::string url = folderURL;
        for (char c : folderPath.substr(1)) {
            if (c == '/') url += "..%2f";
        }
        return url + outsidePage().string().substr(1);
    }

    // Whether anything of the site was asked for: one of the pages reached the view.
    bool reached() const { return !site.requests().empty(); }

    // The page shown at `pageURL` follows a link to the site, then goes to the outside page by
    // `location`; neither reaches the view, and the page stays where it was. `run` runs a script
    // in the page and answers its value as text. Each step waits until the view has said that it
    // refused the navigation, or until the site was reached (then the check fails).
    void expectKeptToBundle(const std::function<std::string(const std::string&)>& run, const std::string& pageURL) {
        ASSERT_EQ(run("location.href"), pageURL);
        platform::ConsoleCapture console;
        const auto refusals = [&] {
            std::size_t count = 0;
            for (const auto& line : console.lines()) count += line.find(refusalLine) != std::string::npos ? 1 : 0;
            return count;
        };
        const auto settled = [&](std::size_t refusalsBefore) {
            return waitFor([&] { return reached() || refusals() > refusalsBefore; }, patience);
        };

        std::size_t before = refusals();
        run("(() => { const a = document.createElement('a'); a.href = " + nlohmann::json(siteURL()).dump() +
            "; document.body.appendChild(a); a.click(); return 'clicked'; })()");
        EXPECT_TRUE(settled(before)) << "the link was neither refused nor followed";
        EXPECT_FALSE(reached()) << "the site's page loaded in the view";

        before = refusals();
        run("location.href = " + nlohmann::json(escapingURL(pageURL)).dump() + "; 'went'");
        EXPECT_TRUE(settled(before)) << "the outside page was neither refused nor loaded";
        EXPECT_FALSE(reached()) << "the page outside the bundle loaded in the view";
        EXPECT_EQ(run("location.href"), pageURL);
    }

    testsupport::ServiceStandIn site;

private:
    std::filesystem::path outsidePage() const { return folder_.path() / "outside.html"; }

    testsupport::TempDirectory folder_;
};

}  // namespace desktoptests
