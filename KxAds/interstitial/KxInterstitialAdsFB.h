#pragma once

// Facebook's interstitial ("Facebook"): one placement; refused unless the
// user's consent answer allows personalised ads (KxAdManager::
// areAgeGateAdsEnabled); the network object is made once and tagged with the
// controller's child-directed answer. A display answers what the network's
// show answered; will-be-shown is reported once the ad is on screen.

#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

class KxInterstitialAdsFB : public KxInterstitialNetworkProvider {
protected:
    std::string family() const override { return "facebook"; }
    std::vector<std::string> identifierKeys() const override { return {"fb_interstitial_id"}; }
    bool needsAdvertisingIdService() const override { return true; }
    bool canRequest() override;
    bool keepsNetworkObject() const override { return true; }
};
