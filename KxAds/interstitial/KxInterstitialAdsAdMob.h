#pragma once

// AdMob's interstitial ("AdMob"): one unit, a new network object a request, tagged child-directed when the controller says so (as every request is).

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsAdMob : public KxInterstitialNetworkProvider {
protected:
    std::string family() const override { return "admob"; }
    std::vector<std::string> identifierKeys() const override { return {"admob_interstitial_id"}; }
    bool needsAdvertisingIdService() const override { return true; }
};
