/*
 * Models ads in memory, with loads recorded and answered later by a test or demo. An ad compares
 * its number of loads with answered_, so an answer reaches the delegate only while a load is
 * waiting. A successful answer makes an interstitial ready, present() moves it from ready to on
 * screen, and dismiss() ends that. The factories keep a shared pointer to each ad they return, so
 * it can still be answered through the client.
 */
#include "platform/sdk/MobileAds.hpp"

#include "platform/sdk/SharedClient.hpp"

namespace platform {
namespace {

sdkdetail::SharedClient<MobileAds, RecordingMobileAds>& mobileAdsSlot() {
    static sdkdetail::SharedClient<MobileAds, RecordingMobileAds> shared;
    return shared;
}

}  // namespace

std::shared_ptr<MobileAds> MobileAds::shared() { return mobileAdsSlot().get(); }
void MobileAds::setShared(std::shared_ptr<MobileAds> client) { mobileAdsSlot().set(std::move(client)); }

void RecordingInterstitialAd::present(const void* presenter) {
    if (!ready_) return;
    ready_ = false;
    onScreen_ = true;
    presentations_.push_back(presenter);
}

void RecordingInterstitialAd::finishLoading() {
    // One answer settles all loads so far: with three loads and answered_ at 1 it becomes 3, and
    // further answers do nothing until load() runs again.
    if (answered_ >= loads_.size()) return;
    answered_ = loads_.size();
    ready_ = true;
    // Told last, so a delegate that calls present() from here finds the ad ready.
    if (delegate_ != nullptr) delegate_->interstitialDidReceiveAd(*this);
}

void RecordingInterstitialAd::failLoading(const Error& error) {
    if (answered_ >= loads_.size()) return;
    answered_ = loads_.size();
    ready_ = false;
    if (delegate_ != nullptr) delegate_->interstitialDidFailToReceiveAd(*this, error);
}

void RecordingInterstitialAd::dismiss() {
    if (!onScreen_) return;
    onScreen_ = false;
    if (delegate_ != nullptr) delegate_->interstitialDidDismissScreen(*this);
}

void RecordingBannerAd::deliverAd() {
    if (answered_ >= loads_.size()) return;
    answered_ = loads_.size();
    if (delegate_ != nullptr) delegate_->adViewDidReceiveAd(*this);
}

void RecordingBannerAd::failLoading(const Error& error) {
    if (answered_ >= loads_.size()) return;
    answered_ = loads_.size();
    if (delegate_ != nullptr) delegate_->adViewDidFailToReceiveAd(*this, error);
}

std::shared_ptr<InterstitialAd> RecordingMobileAds::makeInterstitial(const std::string& adUnitID) {
    auto ad = std::make_shared<RecordingInterstitialAd>(adUnitID);
    interstitials_.push_back(ad);
    return ad;
}

std::shared_ptr<BannerAd> RecordingMobileAds::makeBanner() {
    auto banner = std::make_shared<RecordingBannerAd>();
    banners_.push_back(banner);
    return banner;
}

}  // namespace platform
