#pragma once

// AdMarvel's interstitial ("AdMarvel"): partner and site id; one network
// view for the provider's life, asked for an interstitial only when none is
// ready; closed: the view is released, then the dismissal is reported.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsAdMarvel : public KxInterstitialNetworkProvider {
public:
    void releaseAd() override { dropNetworkObject(); }
    void interstitialDidDismiss(services::AdNetworkInterstitial& ad) override {
        releaseAd();
        reportDismissed();
    }

protected:
    std::string family() const override { return "admarvel"; }
    std::vector<std::string> identifierKeys() const override {
        return {"admarvel_interstitial_id", "admarvel_interstitial_pos_id"};
    }
    bool keepsNetworkObject() const override { return true; }
    bool startLoad(const services::AdLoadRequest& request) override {
        if (ad_->isReady() || ad_->isLoading()) return true;
        return ad_->load(request);
    }
};
