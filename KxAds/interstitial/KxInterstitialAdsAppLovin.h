#pragma once

// AppLovin's interstitial ("AppLovin"): one network object for the
// provider's life, asked for the next interstitial on each request; ready
// while it holds a loaded ad, which a display uses up (a second display of
// the same load is refused). Hidden: the network object is released, then
// the dismissal is reported.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsAppLovin : public KxInterstitialNetworkProvider {
public:
    bool isAdReady() override { return ad_ && hasLoadedAd_; }
    bool displayAd() override {
        if (!isAdReady()) return false;
        hasLoadedAd_ = false;
        return ad_->show(parentController());
    }
    void releaseAd() override {
        hasLoadedAd_ = false;
        dropNetworkObject();
    }
    void interstitialDidLoad(services::AdNetworkInterstitial& ad) override {
        hasLoadedAd_ = true;
        reportReady();
    }
    void interstitialDidDismiss(services::AdNetworkInterstitial& ad) override {
        releaseAd();
        reportDismissed();
    }

protected:
    std::string family() const override { return "applovin"; }
    std::vector<std::string> identifierKeys() const override { return {"applovin_sdk_key"}; }
    bool keepsNetworkObject() const override { return true; }

private:
    std::atomic<bool> hasLoadedAd_{false};
};
