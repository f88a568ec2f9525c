#pragma once

// Manage's interstitial ("Manage"): one zone, a new network object a
// request; the parent screen becomes the object's parent when it shows.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsManage : public KxInterstitialNetworkProvider {
protected:
    std::string family() const override { return "manage"; }
    std::vector<std::string> identifierKeys() const override { return {"manage_interstitial_id"}; }
};
