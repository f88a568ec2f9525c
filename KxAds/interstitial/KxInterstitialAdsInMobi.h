#pragma once

// InMobi's interstitial ("InMobi"): the InMobi client is started first (a
// failure refuses the request); one network object for the provider's
// life; the network presents the ad itself over the window's root screen.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsInMobi : public KxInterstitialNetworkProvider {
public:
    bool displayAd() override;

protected:
    std::string family() const override { return "inmobi"; }
    std::vector<std::string> identifierKeys() const override { return {"inmobi_interstitial_id"}; }
    bool canRequest() override;
    bool keepsNetworkObject() const override { return true; }
};
