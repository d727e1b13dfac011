#pragma once
// The mobile-ads client: configured with the app's identifier at launch; full-screen
// interstitials (load, ready, present, then loaded / failed / dismissed reports to a delegate)
// and the ad state of a banner view (unit, root screen, load, loaded / failed reports). On this
// platform the shared client is a RecordingMobileAds: nothing is fetched, and a test (or the
// demo) answers each load.
//
//   auto ad = platform::MobileAds::shared()->makeInterstitial(unitId);
//   ad->setDelegate(this);
//   ad->load({testDevices});
//
// Delegates are not owned: the owner of an ad object is its delegate and outlives it, or clears
// the delegate first. `presenter` and `rootViewController` name the screen that shows the ad;
// the ads code never dereferences them.
//
// Thread: main queue only. Reports come on the main queue, never inside load().
#include "platform/foundation/Error.hpp"

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct AdRequest {
    std::vector<std::string> testDevices;
    friend bool operator==(const AdRequest&, const AdRequest&) = default;
};

class InterstitialAd;
class BannerAd;

class InterstitialAdDelegate {
public:
    virtual ~InterstitialAdDelegate() = default;
    virtual void interstitialDidReceiveAd(InterstitialAd& ad) = 0;
    virtual void interstitialDidFailToReceiveAd(InterstitialAd& ad, const Error& error) = 0;
    virtual void interstitialDidDismissScreen(InterstitialAd& ad) = 0;
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual const std::string& adUnitID() const = 0;
    virtual void setDelegate(InterstitialAdDelegate* delegate) = 0;
    virtual void load(const AdRequest& request) = 0;
    // Loaded and not shown yet: an interstitial is shown once.
    virtual bool isReady() const = 0;
    // Shows the ad over `presenter`; does nothing unless ready.
    virtual void present(const void* presenter) = 0;
};

class BannerAdDelegate {
public:
    virtual ~BannerAdDelegate() = default;
    virtual void adViewDidReceiveAd(BannerAd& banner) = 0;
    virtual void adViewDidFailToReceiveAd(BannerAd& banner, const Error& error) = 0;
};

// What a banner view holds of its ad; the view itself (frame, hidden, height) is the screen's.
class BannerAd {
public:
    virtual ~BannerAd() = default;
    virtual const std::string& adUnitID() const = 0;
    virtual void setAdUnitID(const std::string& adUnitID) = 0;
    virtual const void* rootViewController() const = 0;
    virtual void setRootViewController(const void* rootViewController) = 0;
    virtual void setDelegate(BannerAdDelegate* delegate) = 0;
    virtual void load(const AdRequest& request) = 0;
};

class MobileAds {
public:
    virtual ~MobileAds() = default;

    // The installed client; a RecordingMobileAds until one is installed.
    static std::shared_ptr<MobileAds> shared();
    // Installs `client` as shared(); null goes back to a fresh recording client.
    static void setShared(std::shared_ptr<MobileAds> client);

    virtual void configure(const std::string& applicationID) = 0;
    virtual std::shared_ptr<InterstitialAd> makeInterstitial(const std::string& adUnitID) = 0;
    virtual std::shared_ptr<BannerAd> makeBanner() = 0;
};

class RecordingInterstitialAd final : public InterstitialAd {
public:
    explicit RecordingInterstitialAd(std::string adUnitID) : adUnitID_(std::move(adUnitID)) {}

    const std::string& adUnitID() const override { return adUnitID_; }
    void setDelegate(InterstitialAdDelegate* delegate) override { delegate_ = delegate; }
    void load(const AdRequest& request) override { loads_.push_back(request); }
    bool isReady() const override { return ready_; }
    void present(const void* presenter) override;

    InterstitialAdDelegate* delegate() const { return delegate_; }
    const std::vector<AdRequest>& loads() const { return loads_; }
    // The presenters of the presentations that showed the ad.
    const std::vector<const void*>& presentations() const { return presentations_; }
    bool isOnScreen() const { return onScreen_; }

    // The test's answers to the last load, and the user closing the ad. Each does nothing when
    // it does not apply (no load to answer, or no ad on screen).
    void finishLoading();
    void failLoading(const Error& error);
    void dismiss();

private:
    std::string adUnitID_;
    InterstitialAdDelegate* delegate_ = nullptr;
    std::vector<AdRequest> loads_;
    std::vector<const void*> presentations_;
    size_t answered_ = 0;
    bool ready_ = false;
    bool onScreen_ = false;
};

class RecordingBannerAd final : public BannerAd {
public:
    const std::string& adUnitID() const override { return adUnitID_; }
    void setAdUnitID(const std::string& adUnitID) override { adUnitID_ = adUnitID; }
    const void* rootViewController() const override { return root_; }
    void setRootViewController(const void* rootViewController) override { root_ = rootViewController; }
    void setDelegate(BannerAdDelegate* delegate) override { delegate_ = delegate; }
    void load(const AdRequest& request) override { loads_.push_back(request); }

    BannerAdDelegate* delegate() const { return delegate_; }
    const std::vector<AdRequest>& loads() const { return loads_; }
    // The test's answers to the last load; nothing happens without a load to answer.
    void deliverAd();
    void failLoading(const Error& error);

private:
    std::string adUnitID_;
    const void* root_ = nullptr;
    BannerAdDelegate* delegate_ = nullptr;
    std::vector<AdRequest> loads_;
    size_t answered_ = 0;
};

class RecordingMobileAds final : public MobileAds {
public:
    void configure(const std::string& applicationID) override { configurations_.push_back(applicationID); }
    std::shared_ptr<InterstitialAd> makeInterstitial(const std::string& adUnitID) override;
    std::shared_ptr<BannerAd> makeBanner() override;

    const std::vector<std::string>& configurations() const { return configurations_; }
    // Every ad made, oldest first.
    const std::vector<std::shared_ptr<RecordingInterstitialAd>>& interstitials() const { return interstitials_; }
    const std::vector<std::shared_ptr<RecordingBannerAd>>& banners() const { return banners_; }

private:
    std::vector<std::string> configurations_;
    std::vector<std::shared_ptr<RecordingInterstitialAd>> interstitials_;
    std::vector<std::shared_ptr<RecordingBannerAd>> banners_;
};

}  // namespace platform
