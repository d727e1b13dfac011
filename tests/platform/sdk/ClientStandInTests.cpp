/*
 * Exercises the recording crash report, analytics, backend, audio session and ad clients, which
 * keep the calls they receive so that a test can read them back. The ad tests work from two sides:
 * they call load and present as an app would, then answer as the ad network through the recorded
 * object, while a delegate notes what it is told. An answer has an effect just when a load is
 * waiting for it, so the order of these calls matters. The shared crash report client is
 * process-wide, and its test ends with the installed one removed.
 */
#include "platform/sdk/AnalyticsClient.hpp"
#include "platform/sdk/AudioSession.hpp"
#include "platform/sdk/CrashReportClient.hpp"
#include "platform/sdk/MobileAds.hpp"
#include "platform/sdk/MobileBackend.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Error;

TEST(CrashReportClient, SharedIsARecordingClientUntilOneIsInstalled) {
    auto installed = std::make_shared<platform::RecordingCrashReportClient>();
    platform::CrashReportClient::setShared(installed);
    EXPECT_EQ(platform::CrashReportClient::shared(), installed);
    // Null takes the installed client out; the next shared() then gives a recording client rather
    // than null, so a caller still has something to report to.
    platform::CrashReportClient::setShared(nullptr);
    auto fresh = platform::CrashReportClient::shared();
    // The removed client is still held by this test, so the fresh one cannot have got its address
    // by chance.
    EXPECT_NE(fresh, installed);
    EXPECT_NE(dynamic_cast<platform::RecordingCrashReportClient*>(fresh.get()), nullptr);
}

TEST(CrashReportClient, RecordsErrorsLinesAndCustomValuesAsTheAppReportsThem) {
    platform::RecordingCrashReportClient client;
    client.start();
    client.setCustomValue("A1B2", "NorvalixInstallationID");
    client.recordError(Error{"NorvalixNetworking", 500});
    client.recordError(Error{"NorvalixSolutionRender", -10}, {{"REQUESTED_QUERY", "x^2"}});
    client.log("Loading interstitial ad.");
    client.setCustomValue("C3D4", "NorvalixInstallationID");

    EXPECT_EQ(client.startCount(), 1);
    auto records = client.records();
    // Ends the test here if the count is wrong, because the lines below index into the vector.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].error, (Error{"NorvalixNetworking", 500}));
    EXPECT_FALSE(records[0].userInfo) << "the first form keeps no extra information";
    EXPECT_EQ(records[1].error.code, -10);
    EXPECT_EQ(records[1].userInfo, (nlohmann::json{{"REQUESTED_QUERY", "x^2"}}));
    EXPECT_EQ(client.lines(), (std::vector<std::string>{"Loading interstitial ad."}));
    EXPECT_EQ(client.customValue("NorvalixInstallationID"), "C3D4") << "the last value set wins";
    EXPECT_FALSE(client.customValue("other"));
}

TEST(CrashReportClient, TakesLinesFromManyThreadsAtOnce) {
    platform::RecordingCrashReportClient client;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, as the loop goes on changing it while the thread runs. The
        // client is captured by reference and has to outlive the threads.
        threads.emplace_back([&client, t] {
            for (int i = 0; i < 100; ++i) {
                client.log("Memory warning: level " + std::to_string(t));
                client.recordError(Error{"d", i});
            }
        });
    }
    // Joining comes before the counts are read and before the threads are destroyed; a std::thread
    // that is destroyed while still joinable ends the program.
    for (auto& thread : threads) thread.join();
    // Four threads of 100 rounds each make 400. A lower count would mean that two calls had
    // overwritten each other.
    EXPECT_EQ(client.lines().size(), 400u);
    EXPECT_EQ(client.records().size(), 400u);
}

TEST(AnalyticsClient, KeepsTheStartScreenViewsAndEventsInOrder) {
    platform::RecordingAnalyticsClient client;
    platform::AnalyticsConfiguration configuration{"UA-TEST-1", false, 20.0, 0};
    client.start(configuration);
    client.sendScreenView("HOME_TITLE");
    client.sendEvent("solution", "search", "x^2+1", std::nullopt);
    client.sendScreenView("Solution");
    client.sendEvent("solution", "search", "", 3);

    ASSERT_EQ(client.starts().size(), 1u);
    EXPECT_EQ(client.starts()[0], configuration);
    EXPECT_EQ(client.screenViews(), (std::vector<std::string>{"HOME_TITLE", "Solution"}));
    using Event = platform::RecordingAnalyticsClient::Event;
    // The two events differ in what is left out: the first has no value, the second has a value of
    // 3 and an empty text, which is kept as it is.
    EXPECT_EQ(client.events(), (std::vector<Event>{{"solution", "search", "x^2+1", std::nullopt},
                                                   {"solution", "search", "", 3}}));
}

TEST(MobileBackend, IsConfiguredOnceAndRefusesTheRepeat) {
    platform::RecordingMobileBackend core;
    EXPECT_FALSE(core.isConfigured());
    EXPECT_TRUE(core.configure());
    EXPECT_FALSE(core.configure());
    EXPECT_TRUE(core.isConfigured());
    // The refused call is counted too, so the count can be 2 while the backend was configured
    // once.
    EXPECT_EQ(core.configureCalls(), 2);
}

TEST(AudioSession, TakesTheAmbientCategoryAndKeepsTheOldOneOnFailure) {
    platform::RecordingAudioSession session;
    EXPECT_EQ(session.category(), platform::AudioSessionCategory::soloAmbient);
    // setCategory returns an optional error, so a false result means that the category was taken.
    EXPECT_FALSE(session.setCategory(platform::AudioSessionCategory::ambient));
    EXPECT_EQ(session.category(), platform::AudioSessionCategory::ambient);
    // From here the session answers with this error; the request is still recorded, which is why
    // two requests are expected at the end.
    session.failWith(Error{"audio", 1});
    auto error = session.setCategory(platform::AudioSessionCategory::playback);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1);
    EXPECT_EQ(session.category(), platform::AudioSessionCategory::ambient);
    EXPECT_EQ(session.requests().size(), 2u);
}

// What the split screen does with its interstitial: it is the delegate and counts the reports.
struct InterstitialOwner : platform::InterstitialAdDelegate {
    // One entry for each delegate call, in order. A failure includes its code, so Error{"ads", 2}
    // is noted as "failed 2".
    std::vector<std::string> reports;
    void interstitialDidReceiveAd(platform::InterstitialAd&) override { reports.push_back("received"); }
    void interstitialDidFailToReceiveAd(platform::InterstitialAd&, const Error& error) override {
        reports.push_back("failed " + std::to_string(error.code));
    }
    void interstitialDidDismissScreen(platform::InterstitialAd&) override { reports.push_back("dismissed"); }
};

TEST(MobileAds, AnInterstitialGoesFromLoadedToShownToDismissedOnce) {
    platform::RecordingMobileAds ads;
    ads.configure("app-id");
    InterstitialOwner owner;
    // The presenter is passed as a plain pointer and compared by address; its value does not
    // matter.
    int presenter = 0;
    auto ad = ads.makeInterstitial("unit-1");
    ad->setDelegate(&owner);
    ASSERT_EQ(ads.interstitials().size(), 1u);
    // This is the same ad that makeInterstitial returned, seen as its recording type: ad is used
    // as the app would use it, recorded plays the network.
    auto& recorded = *ads.interstitials()[0];
    EXPECT_EQ(ad->adUnitID(), "unit-1");

    ad->present(&presenter);
    EXPECT_TRUE(recorded.presentations().empty()) << "an ad that is not ready is not shown";
    recorded.finishLoading();
    EXPECT_TRUE(owner.reports.empty()) << "nothing to answer before a load";

    // Loading does not make the ad ready by itself; it becomes ready once the network has answered
    // with finishLoading.
    ad->load({{"device-1"}});
    EXPECT_FALSE(ad->isReady());
    recorded.finishLoading();
    EXPECT_TRUE(ad->isReady());
    recorded.finishLoading();  // the load was answered already
    ad->present(&presenter);
    EXPECT_FALSE(ad->isReady()) << "an interstitial is shown once";
    EXPECT_EQ(recorded.presentations(), (std::vector<const void*>{&presenter}));
    recorded.dismiss();
    // The ad has left the screen by now, so the second dismiss is not reported and "dismissed"
    // appears once in the list below.
    recorded.dismiss();
    EXPECT_EQ(owner.reports, (std::vector<std::string>{"received", "dismissed"}));
    EXPECT_EQ(recorded.loads(), (std::vector<platform::AdRequest>{{{"device-1"}}}));
    EXPECT_EQ(ads.configurations(), (std::vector<std::string>{"app-id"}));
}

TEST(MobileAds, AFailedLoadIsReportedAndLeavesTheAdNotReady) {
    platform::RecordingMobileAds ads;
    InterstitialOwner owner;
    auto ad = ads.makeInterstitial("unit");
    ad->setDelegate(&owner);
    ad->load({});
    ads.interstitials()[0]->failLoading(Error{"ads", 2});
    EXPECT_FALSE(ad->isReady());
    EXPECT_EQ(owner.reports, (std::vector<std::string>{"failed 2"}));
    // A failure does not use the ad up: the same object is loaded again and becomes ready, even
    // though nobody is told.
    ad->setDelegate(nullptr);
    ad->load({});
    ads.interstitials()[0]->finishLoading();
    EXPECT_EQ(owner.reports.size(), 1u) << "no report without a delegate";
    EXPECT_TRUE(ad->isReady());
}

// Notes banner reports in the same text form as InterstitialOwner.
struct BannerOwner : platform::BannerAdDelegate {
    std::vector<std::string> reports;
    void adViewDidReceiveAd(platform::BannerAd&) override { reports.push_back("received"); }
    void adViewDidFailToReceiveAd(platform::BannerAd&, const Error& error) override {
        reports.push_back("failed " + std::to_string(error.code));
    }
};

TEST(MobileAds, ABannerKeepsItsUnitAndRootAndReportsEachLoad) {
    platform::RecordingMobileAds ads;
    BannerOwner owner;
    int screen = 0;
    auto banner = ads.makeBanner();
    banner->setAdUnitID("banner-unit");
    banner->setRootViewController(&screen);
    banner->setDelegate(&owner);
    banner->load({{"device-1"}});
    auto& recorded = *ads.banners()[0];
    recorded.deliverAd();
    banner->load({{"device-1"}});
    recorded.failLoading(Error{"ads", 3});
    // The second load was already answered with code 3, so this answer is dropped and "failed 4"
    // never appears.
    recorded.failLoading(Error{"ads", 4});
    EXPECT_EQ(banner->adUnitID(), "banner-unit");
    EXPECT_EQ(banner->rootViewController(), &screen);
    EXPECT_EQ(recorded.loads().size(), 2u);
    EXPECT_EQ(owner.reports, (std::vector<std::string>{"received", "failed 3"}));
}

}  // namespace
