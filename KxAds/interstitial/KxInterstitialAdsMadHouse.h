#pragma once

// MadHouse's interstitial ("MadHouse"): application id and slot, one network
// object for the provider's life; ready once the network said it received
// an ad (not confirmed against the object).

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsMadHouse : public KxInterstitialNetworkProvider {
public:
    bool isAdReady() override { return ad_ && isReady_; }
    void interstitialDidLoad(services::AdNetworkInterstitial& ad) override {
        isReady_ = true;
        reportReady();
    }
    void interstitialDidFail(services::AdNetworkInterstitial& ad, const foundation::Error& error) override {
        isReady_ = false;
        reportFailed();
    }
    bool displayAd() override {
        if (!isAdReady()) return false;
        isReady_ = false;
        return ad_->show(parentController());
    }

protected:
    std::string family() const override { return "madhouse"; }
    std::vector<std::string> identifierKeys() const override {
        return {"madhouse_interstitial_pos_id", "madhouse_interstitial_id"};
    }
    bool keepsNetworkObject() const override { return true; }
    bool startLoad(const services::AdLoadRequest& request) override {
        isReady_ = false;
        return ad_->load(request);
    }

private:
    std::atomic<bool> isReady_{false};
};
