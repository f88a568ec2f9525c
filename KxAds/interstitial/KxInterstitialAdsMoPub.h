#pragma once

// MoPub's interstitial ("MoPub"): a new network object for the unit a
// request, with the common request parameters as keywords. When the ad
// disappears the network object is dropped and, 0.2 s later, the dismissal
// is reported.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsMoPub : public KxInterstitialNetworkProvider {
public:
    static constexpr double kDismissDelay = 0.2;

    void interstitialDidDismiss(services::AdNetworkInterstitial& ad) override;

protected:
    std::string family() const override { return "mopub"; }
    std::vector<std::string> identifierKeys() const override { return {"mopub_interstitial_id"}; }
    void prepareRequest(services::AdLoadRequest& request, bool mayShareUserData) override;
};
