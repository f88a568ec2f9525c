#pragma once

// Millennial Media's interstitial ("MillenialMedia"): one network object for
// the provider's life; when it already holds an ad for the placement the
// confirmed load is reported 0.1 s later, else one is fetched.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsMMedia : public KxInterstitialNetworkProvider {
public:
    static constexpr double kAvailableReportDelay = 0.1;

protected:
    std::string family() const override { return "mmedia"; }
    std::vector<std::string> identifierKeys() const override { return {"millenialmedia_interstitial_id"}; }
    bool needsAdvertisingIdService() const override { return true; }
    bool keepsNetworkObject() const override { return true; }
    bool startLoad(const services::AdLoadRequest& request) override {
        if (ad_->isReady()) {
            performAfter("reportAvailable", kAvailableReportDelay, [this] { interstitialDidLoad(*ad_); });
            return true;
        }
        return ad_->load(request);
    }
};
